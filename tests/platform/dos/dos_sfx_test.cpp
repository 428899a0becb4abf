// DOS self-extractors run through dos_system: the archive after the stub is unpacked into the
// target with the lines such programs print. The ZIP ones are made by the zip tool; LHA ones by
// a small writer of stored entries here (no LHA writer is packaged).
#include <stdlib.h>

#include <cstdint>

#include "platform/pc/cp437.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

namespace fs = std::filesystem;

// A DOS stub: an MZ header of one 512-byte page whose program only ends itself.
std::string stub() {
    std::string s(512, '\0');
    const uint8_t header[] = {'M',  'Z',  0x00, 0x02, 0x01, 0x00, 0x00, 0x00, 0x02,
                              0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01};
    s.replace(0, sizeof header, reinterpret_cast<const char*>(header), sizeof header);
    s.replace(32, 4, "\xB8\x00\x4C\xCD", 4);  // mov ax,4C00h; int 21h
    s[36] = '\x21';
    return s;
}

uint16_t crc16(const std::string& data) {
    uint16_t crc = 0;
    for (const char c : data) {
        crc ^= static_cast<uint8_t>(c);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

void le(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(v >> (8 * i) & 0xFF);
}

// An LHA archive of stored (-lh0-) entries with level-0 headers.
std::string lha(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string out;
    for (const auto& [name, data] : files) {
        std::string h = "-lh0-";
        le(h, static_cast<uint32_t>(data.size()), 4);
        le(h, static_cast<uint32_t>(data.size()), 4);
        le(h, 0x5A214C21, 4);  // a DOS date and time
        h += '\x20';           // archive attribute
        h += '\0';             // level 0
        h += static_cast<char>(name.size());
        h += name;
        le(h, crc16(data), 2);
        uint8_t sum = 0;
        for (const char c : h)
            sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
        out += static_cast<char>(h.size());
        out += static_cast<char>(sum);
        out += h + data;
    }
    return out + '\0';
}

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
};

using Lines = std::vector<std::string>;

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

}  // namespace
