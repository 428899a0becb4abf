// DOS self-extractors run through dos_system: the archive after the stub is unpacked into the
// target with the lines such programs print. The ZIP ones are made by the zip tool or, for
// names and sizes it would not store, by the writer in sfx_archive.h; LHA ones by a small
// writer of stored entries there (no LHA writer is packaged).
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>

#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_resolve.h"
#include "platform/dos/dos_sfx.h"
#include "platform/dos/dos_sfx_parts.h"
#include "platform/dos/fd.h"
#include "platform/pc/cp437.h"
#include "platform/unpack/unpack_frames.h"
#include "tests/platform/dos/dos_fixture.h"
#include "tests/platform/dos/sfx_archive.h"
#include "tests/test_text.h"

namespace {

namespace fs = std::filesystem;
using sfx_test::lha;
using sfx_test::noise;
using sfx_test::stub;
using sfx_test::zip_exe;
using sfx_test::ZipEntry;

struct SelfExtractorTest : DosTest {
    fs::path a, c, stage;

    void SetUp() override {
        DosTest::SetUp();
        a = mkdir("a/X");
        c = mkdir("c");
        stage = mkdir("stage");
        map('A', "a");
        map('C', "c");
    }
    // Files for the zip tool, by their names in the archive.
    void stage_file(const std::string& name, const std::string& data) {
        fs::create_directories((stage / name).parent_path());
        std::ofstream(stage / name, std::ios::binary) << data;
    }
    // A:\X\X.EXE: the stub and a ZIP of the names given (zip's own options first), offsets
    // fixed as for a self-extractor.
    std::string make_zip_exe(const std::string& names) {
        const fs::path exe = a / "X.EXE";
        std::ofstream(exe, std::ios::binary) << stub();
        const std::string cmd = "cd '" + stage.string() + "' && zip -q -X z.zip " + names +
                                " && cat z.zip >> '" + exe.string() + "' && zip -q -A '" +
                                exe.string() + "'";
        EXPECT_EQ(::system(cmd.c_str()), 0) << cmd;
        return read(exe);
    }
    void put_exe(const std::string& bytes) {
        std::ofstream(a / "X.EXE", std::ios::binary | std::ios::trunc) << bytes;
    }
    void blank_screen() {
        std::fill_n(pc::video_memory(pc::display_segment()), pc::kRows * pc::kCols,
                    static_cast<uint16_t>(0x0720));
    }
    // The names in a folder of the host.
    static std::set<std::string> listing(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.insert(e.path().filename().string());
        return names;
    }
};

using Lines = std::vector<std::string>;
using Names = std::set<std::string>;

const std::string kOld = "OLD INSTALLED VERSION";

TEST_F(SelfExtractorTest, AZipIsUnpackedIntoTheTargetWithALinePerFile) {
    const std::string drv(3000, 'D');  // deflated
    std::string bin;
    for (int i = 0; i < 256; ++i)
        bin += static_cast<char>(i);
    stage_file("WORD5.DRV", drv);
    stage_file("SUB/PRN.BIN", bin);
    make_zip_exe("-0 SUB/PRN.BIN && zip -q -X -9 z.zip WORD5.DRV");
    // An old file is replaced, and a link planted under a name is not written through.
    mkdir("c/T");
    mkdir("outside");
    write("outside/victim", "keep");
    fs::create_symlink(dir / "outside/victim", c / "T/WORD5.DRV");
    start();
    EXPECT_EQ(run_rows("A:\\X\\X.EXE  C:\\T", 4),
              (Lines{"Extracting: SUB/PRN.BIN", " Inflating: WORD5.DRV",
                     "        2 Datei(en) entpackt", ""}));
    EXPECT_FALSE(fs::is_symlink(c / "T/WORD5.DRV"));
    EXPECT_EQ(read(c / "T/WORD5.DRV"), drv);
    EXPECT_EQ(read(c / "T/SUB/PRN.BIN"), bin);
    EXPECT_EQ(read(dir / "outside/victim"), "keep");
    // Without an argument: the current directory, here C:\.
    EXPECT_EQ(run_rows("A:\\X\\X.EXE", 3)[2], "        2 Datei(en) entpackt");
    EXPECT_EQ(read(c / "WORD5.DRV"), drv);
}

// The host side learns whether every entry was written: 0, or 1 when the unpacking ended with
// its message; a program that carries no archive is not a self-extractor that ran.
TEST_F(SelfExtractorTest, ItsEndIsKeptForTheHost) {
    start();
    struct Case {
        std::string exe;
        int64_t free_space;
        bool started;
        int status;
    } cases[] = {
        {zip_exe({{"A.DRV", std::string(4000, 'a')}}), -1, true, 0},
        {zip_exe({{"A.DRV", std::string(4000, 'a')}}), 0, true, 1},  // the disk full
        {stub(), -1, false, -1},
    };
    for (const Case& k : cases) {
        put_exe(k.exe);
        pc::dos_impl::set_free_space_for_tests(k.free_space);
        blank_screen();
        EXPECT_EQ(pc::dos_system("A:\\X\\X.EXE  C:\\T"), 0);
        const pc::ProgramResult r = pc::dos_last_program();
        EXPECT_EQ(r.kind, pc::ProgramResult::Kind::SelfExtractor);
        EXPECT_EQ(r.started, k.started) << k.free_space;
        EXPECT_EQ(r.status, k.status) << k.free_space;
    }
    pc::dos_impl::set_free_space_for_tests(-1);
}

TEST_F(SelfExtractorTest, EntriesThatWouldLeaveTheTargetAreSkipped) {
    // Names the zip tool would not store are patched in afterwards (the names are not in the
    // checksums): "ZZ/" becomes "../", "X" + the test folder becomes the absolute test folder.
    const std::string abs = (dir / "outside/ABS").string();
    stage_file("ZZ/EVIL", "evil");
    stage_file("X" + abs.substr(1), "abs");
    stage_file("OK.TXT", "ok");
    fs::create_symlink("/etc/passwd", stage / "LINK");
    mkdir("outside");
    std::string exe = make_zip_exe("-y ZZ/EVIL 'X" + abs.substr(1) + "' LINK OK.TXT");
    for (const auto& [from, to] : {std::pair{std::string("ZZ/EVIL"), std::string("../EVIL")},
                                   std::pair{"X" + abs.substr(1), abs}}) {
        for (std::size_t i = exe.find(from); i != std::string::npos; i = exe.find(from, i))
            exe.replace(i, from.size(), to);
    }
    put_exe(exe);
    start();
    // The long line wraps at the screen's edge: the rows are compared as one text.
    std::string text;
    for (const std::string& r : run_rows("A:\\X\\X.EXE C:\\T", 6))
        text += r + '|';
    const std::string why = " (außerhalb des Zielverzeichnisses)|";
    EXPECT_EQ(text, "Übersprungen: ../EVIL" + why + "Übersprungen: " + abs +
                        why.substr(0, why.size() - 3) + "|s)|" + "Übersprungen: LINK" + why +
                        "Extracting: OK.TXT|        1 Datei(en) entpackt|");
    EXPECT_FALSE(fs::exists(c / "EVIL"));
    EXPECT_FALSE(fs::exists(abs));
    EXPECT_FALSE(fs::exists(fs::symlink_status(c / "T/LINK")));
    EXPECT_EQ(read(c / "T/OK.TXT"), "ok");
}

TEST_F(SelfExtractorTest, ADamagedArchiveEndsWithAMessage) {
    stage_file("A.DRV", std::string(4000, 'a'));
    stage_file("B.DRV", std::string(4000, 'b'));
    const std::string good = make_zip_exe("A.DRV B.DRV");
    const std::size_t second = good.find("PK\x03\x04", good.find("PK\x03\x04") + 4);
    std::string bad_data = good;
    bad_data[second + 30 + 5 + 3] ^= 0x55;  // in B.DRV's deflated bytes
    const struct {
        const char* what;
        std::string exe;
        Lines lines;
    } cases[] = {
        {"bad data",
         bad_data,
         {" Inflating: A.DRV", " Inflating: B.DRV",
          "Archiv ist beschädigt - Entpacken von B.DRV abgebrochen", ""}},
        {"cut short",
         good.substr(0, good.size() - 30),
         {"Archiv ist beschädigt - Entpacken abgebrochen", "", "", ""}},
    };
    start();
    for (const auto& k : cases) {
        put_exe(k.exe);
        fs::remove_all(c / "T");
        uint16_t* page = pc::video_memory(pc::display_segment());
        std::fill_n(page, pc::kRows * pc::kCols, static_cast<uint16_t>(0x0720));
        EXPECT_EQ(run_rows("A:\\X\\X.EXE C:\\T", 4), k.lines) << k.what;
        EXPECT_FALSE(fs::exists(c / "T/B.DRV")) << k.what;  // no half a file
    }
}

// Entries already written stay, as DOS self-extractors left them; the file the failing entry
// was to replace is as it was, and nothing else is left beside it.
TEST_F(SelfExtractorTest, AFailedEntryLeavesTheInstalledFileAsItWas) {
    stage_file("A.DRV", std::string(4000, 'a'));
    stage_file("B.DRV", std::string(4000, 'b'));
    std::string damaged = make_zip_exe("A.DRV B.DRV");
    damaged[damaged.find("PK\x03\x04", damaged.find("PK\x03\x04") + 4) + 30 + 5 + 3] ^= 0x55;
    const std::string encrypted = make_zip_exe("A.DRV && zip -q -X -e -P geheim z.zip B.DRV");
    // The header tells of less than the data gives.
    const std::string longer = zip_exe({{"A.DRV", std::string(4000, 'a')},
                                        {"B.DRV", std::string(9000, 'b'), true, 0, false, 100}});
    // A stored byte changed: only the checksum at the end tells.
    std::string changed =
        zip_exe({{"A.DRV", std::string(4000, 'a')}, {"B.DRV", std::string(4000, 'b'), false}});
    changed[changed.rfind(std::string(4000, 'b')) + 100] = 'c';
    const struct {
        const char* what;
        std::string exe;
        std::string line, why;
    } cases[] = {
        {"damaged", damaged, " Inflating: B.DRV", "Archiv ist beschädigt"},
        {"a wrong checksum", changed, "Extracting: B.DRV", "Archiv ist beschädigt"},
        {"encrypted", encrypted, " Inflating: B.DRV", "Datei ist verschlüsselt"},
        {"longer than told", longer, " Inflating: B.DRV", "Archiv ist beschädigt"},
    };
    start();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        fs::remove_all(c / "T");
        write("c/T/B.DRV", kOld);
        put_exe(k.exe);
        blank_screen();
        EXPECT_EQ(
            run_rows("A:\\X\\X.EXE C:\\T", 4),
            (Lines{" Inflating: A.DRV", k.line, k.why + " - Entpacken von B.DRV abgebrochen", ""}));
        EXPECT_EQ(read(c / "T/B.DRV"), kOld);
        EXPECT_EQ(read(c / "T/A.DRV"), std::string(4000, 'a'));
        EXPECT_EQ(listing(c / "T"), (Names{"A.DRV", "B.DRV"}));
    }
}

// A signal ends the program while an entry is written (a closed terminal, a kill): the old
// file is whole under its name. An anonymous new file goes with the process; a named one (a
// file system without O_TMPFILE) goes at the next unpack into the folder.
TEST_F(SelfExtractorTest, ASignalDuringALargeEntryLeavesTheOldFileAndNoTemporary) {
    const std::string big = noise(4 << 20);
    put_exe(zip_exe({{"BIG.BIN", big, false}}));
    start();
    for (const int sig : {SIGHUP, SIGTERM}) {
        for (const bool named : {false, true}) {
            SCOPED_TRACE(std::to_string(sig) + (named ? " named" : " anonymous"));
            write("c/T/BIG.BIN", kOld);
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // In the middle of the entry the child says so and waits to be killed.
                pc::dos_impl::force_named_temporaries(named);
                host.child_call([&] {
                    [[maybe_unused]] const ssize_t n = ::write(ready[1], "x", 1);
                    for (;;)
                        ::pause();
                });
                pc::dos_system("A:\\X\\X.EXE C:\\T");
                ::_exit(1);
            }
            ::close(ready[1]);
            char c1 = 0;
            ASSERT_EQ(::read(ready[0], &c1, 1), 1);
            ::close(ready[0]);
            // The new file is half written by now: a name beside the old one, or none.
            std::string partial;
            for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
                std::error_code ec;
                const std::string to = fs::read_symlink(e.path(), ec).string();
                if (to.rfind((c / "T").string(), 0) == 0) partial = to;
            }
            EXPECT_NE(partial.find(named ? "/.kaldo-tmp." : "(deleted)"), std::string::npos)
                << partial;
            ASSERT_EQ(::kill(pid, sig), 0);
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
            EXPECT_EQ(read(c / "T/BIG.BIN"), kOld);
            EXPECT_EQ(listing(c / "T").size(), named ? 2u : 1u);
        }
    }
    // The next unpack into the folder: the file whole, what the killed runs left gone.
    blank_screen();
    EXPECT_EQ(run_rows("A:\\X\\X.EXE C:\\T", 2),
              (Lines{"Extracting: BIG.BIN", "        1 Datei(en) entpackt"}));
    EXPECT_EQ(read(c / "T/BIG.BIN"), big);
    EXPECT_EQ(listing(c / "T"), Names{"BIG.BIN"});
}

// While a long entry is written, the host has its turns: the entry's line is on the screen
// before its data, and a key typed meanwhile waits in the keyboard buffer, as on a PC.
TEST_F(SelfExtractorTest, TheScreenAndTheKeysAreServedDuringALongEntry) {
    put_exe(zip_exe({{"KLEIN.TXT", "klein"}, {"BIG.BIN", noise(4 << 20), false}}));
    start();
    Lines during;
    bool written = true;
    host.child_call([&] {
            for (int y = 0; y < 3; ++y)
                during.push_back(host.row(y).substr(0, 20));
            written = fs::exists(c / "T/BIG.BIN");
        })
        .child_key("F1");
    EXPECT_EQ(
        run_rows("A:\\X\\X.EXE C:\\T", 3),
        (Lines{" Inflating: KLEIN.TXT", "Extracting: BIG.BIN", "        2 Datei(en) entpackt"}));
    EXPECT_EQ(during,
              (Lines{" Inflating: KLEIN.TX", "Extracting: BIG.BIN ", std::string(20, ' ')}));
    EXPECT_FALSE(written);
    uint16_t key = 0;
    ASSERT_TRUE(pc::bios_key_peek(&key));
    EXPECT_EQ(key, 0x3B00);  // F1
}

// What the headers say must fit before anything is written: a thousand times the program's
// size, and the free space of the disk less a reserve. Nothing is left of a refused archive,
// not even the folder made for it.
TEST_F(SelfExtractorTest, ArchivesOverTheBoundsAreRefusedBeforeAnythingIsWritten) {
    const std::string bomb = zip_exe({{"BOMB.BIN", "", true, uint64_t{2} << 30}});
    ASSERT_GT(uint64_t{2} << 30, 1000 * bomb.size());
    const std::string aborted = " - Entpacken abgebrochen";
    const struct {
        const char* what;
        std::string exe;
        int64_t free;
        std::string line;
    } cases[] = {
        {"a bomb", bomb, -1, "Archiv zu stark gepackt (über 1:1000)" + aborted},
        {"a ZIP over the free space",
         zip_exe({{"A.BIN", noise(300'000), false}, {"B.BIN", noise(300'000), false}}), 1'500'000,
         "Nicht genügend Speicherplatz auf dem Datenträger" + aborted},
        {"an LHA over the free space", stub() + lha({{"A.BIN", noise(600'000)}}), 1'500'000,
         "Nicht genügend Speicherplatz auf dem Datenträger" + aborted},
    };
    write("c/T/A.BIN", kOld);
    start();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        put_exe(k.exe);
        pc::dos_impl::set_free_space_for_tests(k.free);
        for (const char* target : {"C:\\T", "C:\\NEU\\SUB"}) {
            blank_screen();
            EXPECT_EQ(run_rows((std::string("A:\\X\\X.EXE ") + target).c_str(), 2),
                      (Lines{k.line, ""}));
        }
        EXPECT_EQ(listing(c), (Names{"T"}));
        EXPECT_EQ(listing(c / "T"), (Names{"A.BIN"}));
        EXPECT_EQ(read(c / "T/A.BIN"), kOld);
    }
    // Within the bounds the same archive unpacks.
    pc::dos_impl::set_free_space_for_tests(1'700'000);
    blank_screen();
    EXPECT_EQ(run_rows("A:\\X\\X.EXE C:\\T", 1)[0], "Extracting: A.BIN");
    EXPECT_EQ(read(c / "T/A.BIN"), noise(600'000));
    pc::dos_impl::set_free_space_for_tests(-1);
}

// The target folder is made and opened beneath the drive's folder: swapped for a link that
// leads off the drive between the look at it and the open, it is not written through.
TEST_F(SelfExtractorTest, ATargetSwappedForALinkAtTheOpenIsNotWrittenThrough) {
    put_exe(zip_exe({{"DRV.BIN", "neu", false}}));
    const fs::path outside = mkdir("outside");
    start();
    for (const bool walk : {false, true}) {
        for (const bool there : {true, false}) {
            SCOPED_TRACE(std::string(walk ? "component walk" : "openat2") +
                         (there ? ", existing" : ", made"));
            pc::dos_impl::force_component_walk(walk);
            if (there) mkdir("c/T");
            pc::dos_impl::set_make_path_hook([&](const std::string& path) {
                if (path != "T") return;
                fs::rename(c / "T", c / "WEG");
                fs::create_symlink(outside, c / "T");
            });
            blank_screen();
            EXPECT_EQ(run_rows("A:\\X\\X.EXE C:\\T", 1), Lines{"Pfad nicht gefunden - C:\\T"});
            pc::dos_impl::set_make_path_hook(nullptr);
            EXPECT_TRUE(fs::is_empty(outside));
            fs::remove(c / "T");
            fs::remove_all(c / "WEG");
        }
    }
    pc::dos_impl::force_component_walk(false);
}

// Each byte of a name shows as its glyph: control bytes neither move the cursor nor ring, a
// name flagged UTF-8 that is not shows its bytes, and a skipped name shows too. On the host the
// files keep the names' bytes (the one that is not UTF-8 read as code page 437, as DOS wrote
// it).
TEST_F(SelfExtractorTest, NamesAreShownAsStoredEachByteAsItsGlyph) {
    put_exe(zip_exe({
        {"A\b\b\bEVIL.TXT", "1", false},
        {"GR\x81N\rOK", "2", false},
        {"ZEILE\nNEU", "3", false},
        {"BAD\xE1\x81NAME", "4", false, 0, true},
        {"../\x1B[2J\x07", "5", false},
    }));
    start();
    EXPECT_EQ(
        run_rows("A:\\X\\X.EXE C:\\T", 6),
        (Lines{"Extracting: A◘◘◘EVIL.TXT", "Extracting: GRüN♪OK", "Extracting: ZEILE◙NEU",
               "Extracting: BADßüNAME", "Übersprungen: ../←[2J• (außerhalb des Zielverzeichnisses)",
               "        4 Datei(en) entpackt"}));
    EXPECT_EQ(listing(c / "T"), (Names{"A\b\b\bEVIL.TXT", "GRüN\rOK", "ZEILE\nNEU", "BADßüNAME"}));
    EXPECT_EQ(pc::tone_log().size(), 0u);
    // A glyph in the last cell of the page: the page scrolls as after any character, and the
    // glyph goes up with its row.
    pc::bios_set_cursor_pos(0, 24, 78);
    pc::dos_impl::write_glyphs("\x0D\x0A");
    EXPECT_EQ(host.row(23).substr(host.row(23).size() - 6), "♪◙");
    const pc::Cursor at = pc::cursor(0);
    EXPECT_EQ(at.row * 100 + at.col, 2400);
}

TEST_F(SelfExtractorTest, AStoredLhaIsUnpacked) {
    std::string bin;
    for (int i = 0; i < 300; ++i)
        bin += static_cast<char>(i * 7);
    put_exe(stub() + lha({{"WP51.DRV", "Treiber\r\n"}, {"SUB\\FONT.BIN", bin}}));
    start();
    EXPECT_EQ(run_rows("A:\\X\\X.EXE C:\\T", 3),
              (Lines{"Extracting: WP51.DRV", "Extracting: SUB/FONT.BIN",
                     "        2 Datei(en) entpackt"}));
    EXPECT_EQ(read(c / "T/WP51.DRV"), "Treiber\r\n");
    EXPECT_EQ(read(c / "T/SUB/FONT.BIN"), bin);
}

// Names as DOS wrote them, in code page 437 (no UTF-8 flag): 81h is ü, E1h is ß.
TEST_F(SelfExtractorTest, NamesWithoutTheUtf8FlagAreCodePage437) {
    stage_file("GRXN.TXT", "gruen");
    stage_file("GRXSS.TXT", "gross");
    std::string exe = make_zip_exe("-0 GRXN.TXT GRXSS.TXT");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"GRXN", "GR\x81N"},
                                   std::pair<std::string, std::string>{"GRXSS", "GRO\xE1S"}}) {
        for (std::size_t i = exe.find(from); i != std::string::npos; i = exe.find(from, i))
            exe.replace(i, from.size(), to);
    }
    put_exe(exe);
    start();
    EXPECT_EQ(
        run_rows("A:\\X\\X.EXE C:\\Z", 3),
        (Lines{"Extracting: GRüN.TXT", "Extracting: GROßS.TXT", "        2 Datei(en) entpackt"}));
    EXPECT_EQ(read(c / "Z/GRüN.TXT"), "gruen");
    EXPECT_EQ(read(c / "Z/GROßS.TXT"), "gross");

    put_exe(stub() + lha({{"F\x81R.DRV", "fuer"}}));
    std::fill_n(pc::video_memory(pc::display_segment()), pc::kRows * pc::kCols,
                static_cast<uint16_t>(0x0720));
    EXPECT_EQ(run_rows("A:\\X\\X.EXE C:\\L", 1), Lines{"Extracting: FüR.DRV"});
    EXPECT_EQ(read(c / "L/FüR.DRV"), "fuer");
}

TEST_F(SelfExtractorTest, AnyOtherDosProgramIsRefused) {
    put_exe(stub() + "nothing but code");
    start();
    EXPECT_EQ(run_rows("A:\\X\\X.EXE C:\\T", 2),
              (Lines{"Dieses DOS-Programm kann hier nicht ausgeführt werden", ""}));
    EXPECT_FALSE(fs::exists(c / "T"));
}

// The listing: each entry as the unpacking would take it, by its DOS path beneath the target;
// nothing is written for it, not even a line.
TEST_F(SelfExtractorTest, AListingGivesEachEntryAndWritesNothing) {
    using Skip = pc::dos_impl::SfxListed::Skip;
    stage_file("SUB/PRN.BIN", "12345");
    stage_file("ZZ/EVIL", "evil");
    stage_file("GRXN.TXT", std::string(4000, 'g'));
    fs::create_symlink("/etc/passwd", stage / "LINK");
    std::string zipped = make_zip_exe("-0 -r -y SUB ZZ/EVIL LINK GRXN.TXT");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"ZZ/EVIL", "../EVIL"},
                                   std::pair<std::string, std::string>{"GRXN", "GR\x81N"}}) {
        for (std::size_t i = zipped.find(from); i != std::string::npos; i = zipped.find(from, i))
            zipped.replace(i, from.size(), to);
    }
    std::string bin(300, 'b');
    const std::string bomb = zip_exe({{"BOMB.BIN", "", true, uint64_t{2} << 30}});
    fs::remove(stage / "z.zip");
    const std::string encrypted =
        make_zip_exe("-0 SUB/PRN.BIN && zip -q -X -e -P geheim z.zip GRXN.TXT");
    const struct {
        const char* what;
        std::string exe;
        pc::dos_impl::Unpack result;
        Lines entries;  // path, size (a link's is none), what it is
    } cases[] = {
        {"a ZIP",
         zipped,
         pc::dos_impl::Unpack::kDone,
         {"SUB 0 folder", "SUB\\PRN.BIN 5 file", "..\\EVIL 4 outside", "LINK 0 link",
          "GR\x81N.TXT 4000 file"}},
        {"an LHA",
         stub() + lha({{"WP51.DRV", "Treiber"}, {"SUB\\FONT.BIN", bin}}),
         pc::dos_impl::Unpack::kDone,
         {"WP51.DRV 7 file", "SUB\\FONT.BIN 300 file"}},
        {"a bomb", bomb, pc::dos_impl::Unpack::kFailed, {"BOMB.BIN 2147483648 file"}},
        {"encrypted",
         encrypted,
         pc::dos_impl::Unpack::kFailed,
         {"SUB\\PRN.BIN 5 file", "GRXN.TXT 4000 file"}},
        {"cut short", zipped.substr(0, zipped.size() - 30), pc::dos_impl::Unpack::kFailed, {}},
        {"no archive", stub() + "code", pc::dos_impl::Unpack::kNoArchive, {}},
    };
    start();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        put_exe(k.exe);
        blank_screen();
        pc::dos_impl::Fd fd(::open((a / "X.EXE").c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd);
        const auto file = pc::dos_impl::folder_file(std::move(fd));
        std::vector<pc::dos_impl::SfxListed> out;
        EXPECT_EQ(pc::dos_impl::list_self_extractor(*file, out), k.result);
        Lines entries;
        for (const auto& e : out) {
            const char* kind = e.skip == Skip::kOutside   ? "outside"
                               : e.skip == Skip::kLink    ? "link"
                               : e.skip == Skip::kSpecial ? "special"
                               : e.folder                 ? "folder"
                                                          : "file";
            entries.push_back(e.path + " " + std::to_string(e.size) + " " + kind);
            EXPECT_TRUE(e.sized) << e.path;
        }
        EXPECT_EQ(entries, k.entries);
        EXPECT_EQ(host.row(0), std::string(80, ' '));
        EXPECT_EQ(listing(c), Names{});
    }
}

// The decoder is a process of its own: one that cannot be started, ends or hangs up early,
// goes quiet or sends what is no frame leaves the archive unread with a message, nothing half
// written and no process behind.
TEST_F(SelfExtractorTest, ADecoderThatFailsEndsTheUnpackingWithAMessage) {
    namespace un = kaldo_unpack;
    const auto frame = [](char type, const std::string& body = {}) {
        std::string f(1, type);
        un::put(f, body.size(), 4);
        return f + body;
    };
    const auto entry = [&](const std::string& name, uint64_t size) {
        std::string b{static_cast<char>(un::kRegular), static_cast<char>(un::kSized),
                      static_cast<char>(un::kUtf8Name)};
        un::put(b, size, 8);
        un::put(b, 0, 8);  // undated
        un::put(b, 0, 4);
        return frame(un::kEntry, b + name);
    };
    const auto data = [&](uint64_t at, const std::string& bytes) {
        std::string b;
        un::put(b, at, 8);
        return frame(un::kData, b + bytes);
    };
    const std::string survey = entry("A.DRV", 8) + frame(un::kSurveyed);
    const std::string in_entry = survey + entry("A.DRV", 8) + data(0, "NEU");
    const std::string before = "Archiv ist beschädigt - Entpacken abgebrochen";
    const std::string during = "Archiv ist beschädigt - Entpacken von A.DRV abgebrochen";
    // One byte over the bound, though a whole entry otherwise.
    const std::string too_long = entry(std::string(un::kMaxName + 1, 'A'), 8);
    const struct {
        const char* what;
        std::string frames, then;  // what the decoder sends, what it does next
        Lines lines;
    } cases[] = {
        {"cannot be started",
         "",
         "",
         {"Entpacker kann nicht gestartet werden - Entpacken abgebrochen"}},
        {"ends at once", "", "exit 0", {before}},
        {"sends no frame", "hello, world", "", {before}},
        {"sends a frame too long", too_long + frame(un::kSurveyed) + too_long, "", {before}},
        {"goes quiet", survey.substr(0, 10), "exec /bin/sleep 30", {before}},
        {"hangs up in an entry", in_entry, "", {"Extracting: A.DRV", during}},
        {"is killed in an entry", in_entry, "kill -9 $$", {"Extracting: A.DRV", during}},
        {"goes quiet in an entry", in_entry, "exec /bin/sleep 30", {"Extracting: A.DRV", during}},
        {"sends more than told",
         survey + entry("A.DRV", 8) + data(0, "123456789"),
         "",
         {"Extracting: A.DRV", during}},
    };
    write("c/T/A.DRV", kOld);
    put_exe(zip_exe({{"A.DRV", "12345678"}}));
    start();
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const fs::path decoder = dir / ("decoder" + std::to_string(++n));
        if (k.then != "" || k.frames != "") {
            write("frames" + std::to_string(n), k.frames);
            write(decoder.filename().string(), "#!/bin/sh\n/bin/cat '" +
                                                   (dir / ("frames" + std::to_string(n))).string() +
                                                   "'\n" + k.then + "\n");
            fs::permissions(decoder, fs::perms::owner_all);
        }
        pc::dos_impl::set_decoder_for_tests(decoder.string(), 300);
        blank_screen();
        Lines want = k.lines;
        want.resize(3);
        EXPECT_EQ(run_rows("A:\\X\\X.EXE C:\\T", 3), want);
        EXPECT_EQ(pc::dos_last_program().status, 1);
        EXPECT_EQ(read(c / "T/A.DRV"), kOld);
        EXPECT_EQ(listing(c / "T"), Names{"A.DRV"});
        // Ended and reaped, whatever it did.
        errno = 0;
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
    pc::dos_impl::set_decoder_for_tests("", 0);
}

// Only the decoder links libarchive: the installer starts without it and what it loads.
TEST(SelfExtractorDecoder, OnlyTheDecoderLinksLibarchive) {
    const fs::path build = fs::canonical("/proc/self/exe").parent_path();
    const auto needed = [&](const char* program) {
        return test_text::command_output("readelf -dW '" + (build / program).string() +
                                         "' 2>/dev/null | grep -F '(NEEDED)'");
    };
    const std::string installer = needed("kaldo-install"), decoder = needed("kaldo-unpack");
    if (installer.empty() && decoder.empty()) GTEST_SKIP() << "no readelf, or nothing built";
    EXPECT_NE(installer.find("libc.so"), std::string::npos) << installer;
    EXPECT_EQ(installer.find("libarchive"), std::string::npos) << installer;
    EXPECT_NE(decoder.find("libarchive.so"), std::string::npos) << decoder;
}

}  // namespace
