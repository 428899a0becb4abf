// Diskette images as drives: what DOS finds and reads on images written by mkfs.fat and mtools,
// a missing, replaced or foreign image through the critical-error handler, and programs on
// an image (self-extractors read from it, host programs run from a private copy, targets on
// it refused as write-protected, their folders of killed runs removed).
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <new>

#include "platform/dos/dos_program.h"
#include "platform/pc/cp437.h"
#include "tests/platform/dos/dos_fixture.h"
#include "tests/platform/dos/sfx_archive.h"

// The largest single request to operator new while watched: a program held whole in memory
// would be one block of its size. (GCC sees the replaced pair as malloc and delete.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
std::atomic<bool> g_watch_new{false};
std::atomic<std::size_t> g_largest_new{0};

void* operator new(std::size_t size) {
    if (g_watch_new.load() && size > g_largest_new.load()) g_largest_new.store(size);
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// DOS date and time words, worked out by hand from the calendar.
constexpr uint16_t dos_date(int y, int m, int d) {
    return static_cast<uint16_t>(((y - 1980) << 9) | (m << 5) | d);
}
constexpr uint16_t dos_time(int h, int m, int s) {
    return static_cast<uint16_t>((h << 11) | (m << 5) | (s / 2));
}

std::vector<uint16_t> g_codes;  // the int 24h error codes the handler was given
pc::CritAnswer g_answer{pc::kCritFail, 0};
void (*g_on_error)() = nullptr;  // what the user does before answering (puts a diskette in)
fs::path g_dir;                  // the test's folder, for g_on_error

pc::CritAnswer handler(uint16_t, uint16_t code) {
    g_codes.push_back(code);
    if (g_on_error) g_on_error();
    return g_answer;
}

struct ImageDriveTest : DosTest {
    void SetUp() override {
        DosTest::SetUp();
        if (std::system("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
            GTEST_SKIP() << "dosfstools or mtools missing (tools/setup --tests)";
        g_codes.clear();
        g_answer = {pc::kCritFail, 0};
        g_on_error = nullptr;
        mkdir("stage");
    }

    // Runs a shell command in dir/stage with the tools' clock in UTC; fails the test when it
    // fails.
    void sh(const std::string& command) {
        const std::string line = "cd '" + (dir / "stage").string() +
                                 "' && export TZ=UTC MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null && (" +
                                 command + ") >>tools.log 2>&1";
        ASSERT_EQ(std::system(line.c_str()), 0) << command << "\n" << read(dir / "stage/tools.log");
    }
    // A file in the stage, dated in UTC.
    void stage(const std::string& name, const std::string& content,
               const std::string& stamp = "1994-03-15 14:30:20") {
        write("stage/" + name, content);
        sh("touch -d '" + stamp + "' '" + name + "'");
    }
    // A floppy image in dir holding the files of the stage given (mcopy's arguments).
    fs::path floppy(const std::string& image, const std::string& files, const char* label) {
        sh(std::string("mkfs.fat -C -F 12 -n ") + label + " ../" + image + " 1440" +
           (files.empty() ? "" : " && mcopy -m -i ../" + image + " " + files + " ::/"));
        return dir / image;
    }
    void map_image(char drive, const std::string& image) {
        config.drives[drive - 'A'] = (dir / image).string();
    }
};

// One image that has it all: a label, nested folders, a long name, hidden and read-only
// files, dates, a file over several clusters, and a root filled to its 224 entries.
TEST_F(ImageDriveTest, FindAndTheTextReaderSeeTheImageAsStored) {
    std::string text;
    for (int i = 0; i < 120; ++i)
        text += "Zeile " + std::to_string(i) + " des Textes über mehrere Cluster\r\n";
    stage("readme.txt", text, "2001-12-31 23:59:58");
    stage("Langer Dateiname.txt", "lang\r\nZ\x1A\r\nnach dem Ende\r\n");
    stage("hidden.sys", "h");
    stage("word5.drv", std::string(1500, 'W'));
    // 1 label + TREIBER + README.TXT + 3 for the long name + HIDDEN.SYS + 217 = 224.
    std::string fill;
    Names filled;
    for (int i = 0; i < 217; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d.DAT", i);
        stage(name, std::to_string(i));
        fill += std::string(" ") + name;
        filled.emplace_back(name);
    }
    floppy("disk.img", "", "KALDODRV");
    sh("mmd -i ../disk.img ::/TREIBER ::/TREIBER/WORD5 && "
       "mcopy -m -i ../disk.img readme.txt 'Langer Dateiname.txt' hidden.sys" +
       fill +
       " ::/ && mcopy -m -i ../disk.img word5.drv ::/TREIBER/WORD5/ && "
       "mattrib -i ../disk.img +h +s ::/HIDDEN.SYS && mattrib -i ../disk.img +r ::/README.TXT");
    map_image('A', "disk.img");
    config.start = "A:\\";
    start();

    Names all{"TREIBER", "README.TXT", "LANGER~1.TXT", "HIDDEN.SYS"};
    all.insert(all.end(), filled.begin(), filled.end());
    EXPECT_EQ(find_all("A:\\*.*", 0x37), all);
    // Without the bits asked for, hidden files and folders stay out; the label only for 08h.
    Names plain{"README.TXT", "LANGER~1.TXT"};
    plain.insert(plain.end(), filled.begin(), filled.end());
    EXPECT_EQ(find_all("A:\\*.*", 0), plain);
    EXPECT_EQ(find_all("*.*", pc::kAttrVolume), Names{"KALDODRV"});
    EXPECT_EQ(find_all("A:\\F21?.DAT", 0), (Names{"F210.DAT", "F211.DAT", "F212.DAT", "F213.DAT",
                                                  "F214.DAT", "F215.DAT", "F216.DAT"}));
    EXPECT_EQ(find_all("A:\\TREIBER\\*.*", 0x10), (Names{".", "..", "WORD5"}));

    pc::DosFind f;
    ASSERT_EQ(pc::dos_find_first("A:\\README.TXT", 0x37, &f), pc::kDosOk);
    EXPECT_EQ(f.attrib, pc::kAttrArchive | pc::kAttrReadOnly);
    EXPECT_EQ(f.size, text.size());
    EXPECT_EQ(f.date, dos_date(2001, 12, 31));
    EXPECT_EQ(f.time, dos_time(23, 59, 58));
    EXPECT_EQ(attrib_of("A:", "HIDDEN.SYS"), pc::kAttrArchive | pc::kAttrHidden | pc::kAttrSystem);
    ASSERT_EQ(pc::dos_find_first("A:\\TREIBER\\WORD5\\WORD5.DRV", 0, &f), pc::kDosOk);
    EXPECT_EQ(f.size, 1500u);
    EXPECT_EQ(f.date, dos_date(1994, 3, 15));
    EXPECT_EQ(f.time, dos_time(14, 30, 20));

    // The text reader, in text mode (CR LF as LF, the end at a Ctrl+Z), across the clusters.
    Names want;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t lf = text.find('\n', at);
        want.push_back(text.substr(at, lf - 1 - at) + "\n");
        at = lf + 1;
    }
    EXPECT_EQ(lines("A:\\README.TXT", 256), want);
    EXPECT_EQ(lines("A:\\LANGER~1.TXT", 256), (Names{"lang\n", "Z"}));
    EXPECT_EQ(lines("A:\\TREIBER\\WORD5\\WORD5.DRV", 2000), Names{std::string(1500, 'W')});

    // Directories as DOS walks them.
    EXPECT_EQ(pc::dos_chdir("A:\\TREIBER\\WORD5"), pc::kDosOk);
    EXPECT_EQ(cwd(1), "A:\\TREIBER\\WORD5");
    EXPECT_EQ(find_all("..\\*.*", 0x10), (Names{".", "..", "WORD5"}));
    EXPECT_EQ(pc::dos_chdir("\\NOPE"), pc::kDosPathNotFound);
    EXPECT_EQ(pc::dos_chdir("A:\\README.TXT"), pc::kDosPathNotFound);
    EXPECT_EQ(cwd(1), "A:\\TREIBER\\WORD5");

    // What is no file to open, and a drive that has no host paths.
    uint16_t error = 0;
    EXPECT_EQ(pc::dos_open("A:\\TREIBER", &error), -1);
    EXPECT_EQ(error, pc::kDosAccessDenied);
    EXPECT_EQ(pc::dos_open("A:\\KALDODRV", &error), -1);
    EXPECT_EQ(error, pc::kDosFileNotFound);
    EXPECT_EQ(pc::dos_open("A:\\NICHT.DA", &error), -1);
    EXPECT_EQ(error, pc::kDosFileNotFound);
    EXPECT_EQ(pc::dos_host_path("A:\\TREIBER"), "");
    EXPECT_EQ(pc::dos_host_path("A:\\NEU", true), "");
    EXPECT_TRUE(g_codes.empty());
}

TEST_F(ImageDriveTest, TheStartDirectoryMayLieOnAnImage) {
    floppy("disk.img", "", "KALDO");
    sh("mmd -i ../disk.img ::/TREIBER");
    map_image('A', "disk.img");
    map('C', "c");
    mkdir("c");
    std::string message;
    config.start = "A:\\TREIBER";
    EXPECT_TRUE(pc::dos_check_start(config, message)) << message;
    start();
    EXPECT_EQ(cwd(), "A:\\TREIBER");
    pc::shutdown();
    config.start = "A:\\NOPE";
    EXPECT_FALSE(pc::dos_check_start(config, message));
    EXPECT_EQ(message, "--start 'A:\\NOPE': no such directory");
    // Without its image the drive is not ready yet, not wrong.
    map_image('A', "none.img");
    EXPECT_TRUE(pc::dos_check_start(config, message));
}

// A missing image is a drive without a diskette; a file that holds no FAT volume is a
// diskette DOS cannot read; another image put in its place is another diskette.
TEST_F(ImageDriveTest, MissingForeignAndReplacedImages) {
    // EINS.TXT spans clusters where ZWEI.TXT has one: a FAT kept from the other diskette
    // would cut it short.
    stage("EINS.TXT", std::string(1500, '1'));
    stage("ZWEI.TXT", "2");
    floppy("one.img", "EINS.TXT", "EINS");
    floppy("two.img", "ZWEI.TXT", "ZWEI");
    write("noise.img", std::string(1474560, '\x5A'));
    map_image('A', "a.img");
    config.start = "A:\\";
    start();

    // No handler: the call fails as DOS's own answer would, 19 + the code.
    uint16_t error = 0;
    EXPECT_EQ(find_all("A:\\*.*", 0, &error), Names{});
    EXPECT_EQ(error, pc::kDosNotReady);
    fs::copy_file(dir / "noise.img", dir / "a.img");
    find_all("A:\\*.*", 0, &error);
    EXPECT_EQ(error, pc::kDosUnknownMedia);

    // With the handler: code 2 for the missing image, 7 for the foreign one; Fail gives 83.
    pc::dos_set_vector24(handler);
    fs::remove(dir / "a.img");
    find_all("A:\\*.*", 0, &error);
    EXPECT_EQ(error, pc::kDosFailOnInt24);
    fs::copy_file(dir / "noise.img", dir / "a.img");
    find_all("A:\\*.*", 0, &error);
    EXPECT_EQ(g_codes, (std::vector<uint16_t>{2, 7}));

    // Retry after the diskette went in.
    fs::remove(dir / "a.img");
    g_codes.clear();
    g_answer = {pc::kCritRetry, 0};
    g_dir = dir;
    g_on_error = [] { fs::copy_file(g_dir / "one.img", g_dir / "a.img"); };
    EXPECT_EQ(find_all("A:\\*.*", 0), Names{"EINS.TXT"});
    EXPECT_EQ(g_codes, std::vector<uint16_t>{2});
    g_on_error = nullptr;

    // Another file put under the name, and the same file written over in place.
    fs::rename(dir / "two.img", dir / "a.img");
    EXPECT_EQ(find_all("A:\\*.*", 0), Names{"ZWEI.TXT"});
    { std::ofstream(dir / "a.img", std::ios::binary | std::ios::trunc) << read(dir / "one.img"); }
    EXPECT_EQ(find_all("A:\\*.*", 0), Names{"EINS.TXT"});
    EXPECT_EQ(lines("A:\\EINS.TXT", 2000), Names{std::string(1500, '1')});
    EXPECT_EQ(g_codes, std::vector<uint16_t>{2});
}

// A DOS stub followed by a ZIP of the files given, offsets fixed as for a self-extractor.
TEST_F(ImageDriveTest, ProgramsOnAnImageRunAndTargetsOnItAreWriteProtected) {
    if (std::system("command -v zip >/dev/null") != 0) GTEST_SKIP() << "zip missing";
    stage("WORD5.DRV", std::string(3000, 'D'));
    stage("LIES.TXT", "Lies mich\r\n", "1999-07-04 10:20:30");
    std::string stub(512, '\0');
    stub[0] = 'M';
    stub[1] = 'Z';
    write("stage/X.EXE", stub);
    sh("zip -q -X z.zip WORD5.DRV LIES.TXT && cat z.zip >> X.EXE && zip -q -A X.EXE");
    // A host program that tells where it runs from, with what mode (its own and the run
    // folder's), and where it works.
    write("stage/RUN.COM",
          "#!/bin/sh\n{ echo \"$0\"; stat -c %a \"$0\" \"${0%/*/*}\"; pwd; } > \"$1/where\"\n");
    sh("chmod 755 RUN.COM");
    floppy("a.img", "X.EXE RUN.COM", "PROGRAMME");
    floppy("c.img", "", "PLATTE");
    const std::string c_before = read(dir / "c.img");
    map_image('A', "a.img");
    map_image('C', "c.img");
    map('D', "d");
    mkdir("d");
    config.start = "A:\\";
    const fs::path cache = mkdir("cache");
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    start();

    // Into a folder: unpacked from the bytes on the image, with the archive's dates.
    EXPECT_EQ(
        run_rows("A:\\X.EXE D:\\T", 3),
        (Names{" Inflating: WORD5.DRV", "Extracting: LIES.TXT", "        2 Datei(en) entpackt"}));
    EXPECT_EQ(read(dir / "d/T/WORD5.DRV"), std::string(3000, 'D'));
    EXPECT_EQ(read(dir / "d/T/LIES.TXT"), "Lies mich\r\n");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "d/T/LIES.TXT").c_str(), &st), 0);
    struct stat staged {};
    ASSERT_EQ(::stat((dir / "stage/LIES.TXT").c_str(), &staged), 0);
    EXPECT_EQ(st.st_mtime, staged.st_mtime);

    // Onto an image, named or by being current: refused, nothing written.
    EXPECT_EQ(run_rows("A:\\X.EXE C:\\T", 1),
              Names{"Schreibschutzfehler beim Schreiben auf Laufwerk C"});
    EXPECT_EQ(run_rows("X", 1), Names{"Schreibschutzfehler beim Schreiben auf Laufwerk A"});
    EXPECT_EQ(run_rows("A:\\RUN C:\\", 1),
              Names{"Schreibschutzfehler beim Schreiben auf Laufwerk C"});
    EXPECT_EQ(read(dir / "c.img"), c_before);

    // A host program: from a private copy, in the directory the program was started in, and
    // the copy gone when it has ended, with the cache folders made for it.
    run_rows("A:\\RUN D:\\", 1);
    const std::string where = read(dir / "d/where");
    const std::string folder = (cache / "kaldo-install/run/").string();
    ASSERT_EQ(where.rfind(folder, 0), 0u) << where;
    const std::size_t nl = where.find('\n');
    EXPECT_EQ(where.substr(nl - 8, 8), "/RUN.COM");
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(where.substr(nl + 1), "700\n700\n" + std::string(here) + "\n");
    EXPECT_TRUE(fs::is_empty(cache));
    ::unsetenv("XDG_CACHE_HOME");
}

// A run of a host program from the image, in a process of its own that waits to be ended;
// the path of its copy, which it has written.
struct CopyRun {
    pid_t pid = -1;
    std::string copy;
    explicit CopyRun(const char* program) {
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(pipe_fds[0]);
            auto found = pc::dos_impl::find_program(program);
            const std::string path = found ? found->runnable() : "";
            if (::write(pipe_fds[1], path.data(), path.size()) < 0) ::_exit(1);
            ::close(pipe_fds[1]);
            ::pause();
            ::_exit(0);
        }
        ::close(pipe_fds[1]);
        char buf[4096];
        ssize_t n;
        while ((n = ::read(pipe_fds[0], buf, sizeof buf)) > 0)
            copy.append(buf, static_cast<std::size_t>(n));
        ::close(pipe_fds[0]);
    }
    void end(int signal) {
        if (pid <= 0) return;
        ::kill(pid, signal);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~CopyRun() { end(SIGKILL); }
};

TEST_F(ImageDriveTest, AHostProgramIsCopiedAsItIsReadAndKilledRunsLeaveNoFolder) {
    std::string big(1200 * 1024, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('A' + i * 7 % 26);
    big.replace(0, 10, "#!/bin/sh\n");
    stage("BIG.COM", big);
    stage("RUN.COM", "#!/bin/sh\n");
    floppy("a.img", "BIG.COM RUN.COM", "PROGRAMME");
    map_image('A', "a.img");
    config.start = "A:\\";
    const fs::path cache = mkdir("cache");
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    start();

    // Copied as it is read: no block the size of the program, however large it is.
    g_largest_new = 0;
    g_watch_new = true;
    auto program = pc::dos_impl::find_program("A:\\BIG.COM");
    const std::string copy = program ? program->runnable() : "";
    g_watch_new = false;
    ASSERT_FALSE(copy.empty());
    EXPECT_LT(g_largest_new.load(), std::size_t{256} << 10);
    EXPECT_EQ(read(copy), big);
    program.reset();
    EXPECT_FALSE(fs::exists(copy));

    // Runs that end by a signal keep their copies; the next run removes those of the runs
    // that have gone, never one of a run still going (another installer at the same time).
    CopyRun killed("A:\\RUN.COM"), hung_up("A:\\RUN.COM"), live("A:\\RUN.COM");
    for (const CopyRun* r : {&killed, &hung_up, &live})
        ASSERT_TRUE(fs::exists(r->copy)) << r->copy;
    killed.end(SIGKILL);
    hung_up.end(SIGHUP);
    EXPECT_TRUE(fs::exists(killed.copy));
    auto next = pc::dos_impl::find_program("A:\\RUN.COM");
    ASSERT_NE(next, nullptr);
    const std::string own = next->runnable();
    EXPECT_TRUE(fs::exists(own));
    EXPECT_FALSE(fs::exists(fs::path(killed.copy).parent_path()));
    EXPECT_FALSE(fs::exists(fs::path(hung_up.copy).parent_path()));
    EXPECT_TRUE(fs::exists(live.copy));
    live.end(SIGKILL);
    next.reset();
    EXPECT_FALSE(fs::exists(own));
    // Ended since, that run's folder goes at the next start as any other.
    CopyRun after("A:\\RUN.COM");
    after.end(SIGTERM);
    EXPECT_FALSE(fs::exists(fs::path(live.copy).parent_path()));
    EXPECT_TRUE(fs::exists(after.copy));
    ::unsetenv("XDG_CACHE_HOME");
}

// The cache folders a run made for its copy go when it ends and they are empty; what was
// there before, and what another run or the user keeps there, stays.
TEST_F(ImageDriveTest, TheCacheFoldersMadeForACopyGoWhenItEnds) {
    stage("RUN.COM", "#!/bin/sh\n");
    floppy("a.img", "RUN.COM", "PROGRAMME");
    map_image('A', "a.img");
    config.start = "A:\\";
    const fs::path home = mkdir("home"), kept = mkdir("kept/.cache/anderes");
    mkdir("user/.cache/kaldo-install/eigenes");
    const fs::path empty = mkdir("empty/.cache");
    const struct {
        const char* what;
        std::optional<std::string> cache, home;
        fs::path top;    // the outermost folder made for the copy
        fs::path stays;  // what is left afterwards
    } cases[] = {
        {"XDG_CACHE_HOME made, with a folder above it", (dir / "made/cache").string(), std::nullopt,
         dir / "made", dir},
        {"~/.cache made", std::nullopt, home.string(), home / ".cache", home},
        {"~/.cache there before", std::nullopt, (dir / "kept").string(),
         dir / "kept/.cache/kaldo-install", kept},
        {"an empty ~/.cache there before", std::nullopt, (dir / "empty").string(),
         empty / "kaldo-install", empty},
        {"kaldo-install/ holds something else", std::nullopt, (dir / "user").string(),
         dir / "user/.cache/kaldo-install/run", dir / "user/.cache/kaldo-install/eigenes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const EnvSetting xdg("XDG_CACHE_HOME", c.cache), home_var("HOME", c.home);
        start();
        auto program = pc::dos_impl::find_program("A:\\RUN.COM");
        ASSERT_NE(program, nullptr);
        const std::string copy = program->runnable();
        ASSERT_FALSE(copy.empty());
        EXPECT_EQ(copy.rfind(c.top.string() + "/", 0), 0u) << copy;
        program.reset();
        EXPECT_FALSE(fs::exists(c.top));
        EXPECT_TRUE(fs::is_directory(c.stays));
    }

    // Two at once: the first to end leaves run/ to the other, the last takes it away.
    const EnvSetting xdg("XDG_CACHE_HOME", (dir / "two").string());
    start();
    auto first = pc::dos_impl::find_program("A:\\RUN.COM");
    auto second = pc::dos_impl::find_program("A:\\RUN.COM");
    ASSERT_TRUE(first && second);
    ASSERT_FALSE(first->runnable().empty());
    const std::string other = second->runnable();
    first.reset();
    EXPECT_TRUE(fs::exists(other));
    second.reset();
    EXPECT_FALSE(fs::exists(dir / "two"));
}

// A self-extractor on an image is read as it unpacks: no block the size of the program.
TEST_F(ImageDriveTest, ASelfExtractorOnAnImageIsReadAsItUnpacks) {
    const std::string big = sfx_test::noise(1200 * 1024);
    write("stage/X.EXE", sfx_test::zip_exe({{"GROSS.BIN", big, false}}));
    floppy("a.img", "X.EXE", "PROGRAMME");
    map_image('A', "a.img");
    map('D', "d");
    mkdir("d");
    config.start = "A:\\";
    start();
    g_largest_new = 0;
    g_watch_new = true;
    EXPECT_EQ(run_rows("A:\\X.EXE D:\\T", 2),
              (Names{"Extracting: GROSS.BIN", "        1 Datei(en) entpackt"}));
    g_watch_new = false;
    EXPECT_LT(g_largest_new.load(), std::size_t{256} << 10);
    EXPECT_EQ(read(dir / "d/T/GROSS.BIN"), big);
}

TEST_F(ImageDriveTest, NoCopyIsMadeUnderAHomeThatDoesNotExist) {
    stage("RUN.COM", "#!/bin/sh\n");
    floppy("a.img", "RUN.COM", "PROGRAMME");
    map_image('A', "a.img");
    config.start = "A:\\";
    const char* home = std::getenv("HOME");
    const std::string saved = home ? home : "";
    ::unsetenv("XDG_CACHE_HOME");
    ::setenv("HOME", (dir / "gone").c_str(), 1);
    start();
    auto program = pc::dos_impl::find_program("A:\\RUN.COM");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->runnable(), "");
    EXPECT_FALSE(fs::exists(dir / "gone"));
    if (home)
        ::setenv("HOME", saved.c_str(), 1);
    else
        ::unsetenv("HOME");
}

}  // namespace
