// Folders as DOS reads them: the folder cache sees every change, a folder that cannot be read
// cannot be entered, every kind of entry with or without the file system's entry types, and
// folders that go or close while DOS uses them.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "platform/dos/dos_internal.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using pc::dos_impl::folder_reads;

Names sorted(Names v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The folders read by one call.
std::size_t reads_of(const std::function<void()>& call) {
    const std::size_t before = folder_reads();
    call();
    return folder_reads() - before;
}

std::string first_line(const char* path) {
    const int h = pc::dos_open(path, nullptr);
    char buf[32] = {};
    if (h >= 0) pc::dos_read_line(h, buf, sizeof buf);
    pc::dos_close(h);
    return buf;
}

TEST_F(DosTest, TheFolderCacheSeesEveryChange) {
    map('C', "c");
    map('D', "c/inner");
    write("c/add/one.txt", "one");
    write("c/ren/old.txt", "renamed");
    write("c/del/gone.txt", "gone");
    write("c/sizes/grow.txt", "x");
    mkdir("c/links");
    fs::create_directory_symlink("../target", dir / "c/links/lnk");  // dangling for now
    mkdir("c/inner");
    fs::create_directory_symlink("../add", dir / "c/inner/up");  // on C:, not beneath D:
    start();
    const auto find_add = [] { find_all("C:\\ADD\\*.*", 0x10); };

    // Changed within the last two seconds: read at every use (the root and ADD).
    EXPECT_EQ(reads_of(find_add), 2u);
    EXPECT_EQ(reads_of(find_add), 2u);

    // Settled: read once more, then taken from the cache.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(reads_of(find_add), 2u);
    EXPECT_EQ(reads_of(find_add), 0u);
    EXPECT_EQ(reads_of([] { first_line("C:\\ADD\\ONE.TXT"); }), 0u);
    for (const char* folder : {"C:\\REN\\*.*", "C:\\DEL\\*.*", "C:\\SIZES\\*.*", "C:\\LINKS\\*.*",
                               "C:\\INNER\\*.*", "D:\\*.*"})
        find_all(folder, 0x10);
    EXPECT_EQ(reads_of([] { find_all("C:\\REN\\*.*", 0x10); }), 0u);

    // A file added, renamed, removed: seen at once.
    write("c/add/two.txt", "two");
    EXPECT_EQ(sorted(find_all("C:\\ADD\\*.*", 0)), (Names{"ONE.TXT", "TWO.TXT"}));
    EXPECT_EQ(first_line("C:\\ADD\\TWO.TXT"), "two");
    // ADD changed just now: it is read again at each use, the settled root is not.
    EXPECT_EQ(reads_of(find_add), 1u);
    EXPECT_EQ(reads_of(find_add), 1u);

    fs::rename(dir / "c/ren/old.txt", dir / "c/ren/new.txt");
    EXPECT_EQ(find_all("C:\\REN\\*.*", 0), Names{"NEW.TXT"});
    EXPECT_EQ(first_line("C:\\REN\\NEW.TXT"), "renamed");
    EXPECT_EQ(first_line("C:\\REN\\OLD.TXT"), "");

    fs::remove(dir / "c/del/gone.txt");
    uint16_t error = 0;
    EXPECT_EQ(find_all("C:\\DEL\\*.*", 0, &error), Names{});
    EXPECT_EQ(error, pc::kDosFileNotFound);
    EXPECT_EQ(pc::dos_open("C:\\DEL\\GONE.TXT", &error), -1);
    EXPECT_EQ(error, pc::kDosFileNotFound);

    // A file's size and mode change without its folder changing: find tells them as they are.
    std::ofstream(dir / "c/sizes/grow.txt", std::ios::app) << "yz";
    ::chmod((dir / "c/sizes/grow.txt").c_str(), 0444);
    pc::DosFind f;
    ASSERT_EQ(pc::dos_find_first("C:\\SIZES\\GROW.TXT", 0, &f), pc::kDosOk);
    EXPECT_EQ(f.size, 3u);
    EXPECT_EQ(f.attrib, 0x21);

    // A link's target comes and goes while the link's folder stays as it was.
    EXPECT_EQ(find_all("C:\\LINKS\\*.*", 0x10), (Names{".", ".."}));
    mkdir("c/target");
    EXPECT_EQ(find_all("C:\\LINKS\\*.*", 0x10), (Names{".", "..", "LNK"}));
    EXPECT_EQ(pc::dos_chdir("C:\\LINKS\\LNK"), pc::kDosOk);
    fs::remove(dir / "c/target");
    EXPECT_EQ(find_all("C:\\LINKS\\*.*", 0x10), (Names{".", ".."}));

    // One folder on two drives: its link stays on C: but would leave D:.
    EXPECT_EQ(find_all("C:\\INNER\\*.*", 0x10), (Names{".", "..", "UP"}));
    EXPECT_EQ(find_all("D:\\*.*", 0x10), Names{});
    EXPECT_EQ(find_all("C:\\INNER\\*.*", 0x10), (Names{".", "..", "UP"}));
}

// Runs call on a thread of its own without the capabilities that let root past permission
// bits, so that they count as for any user (capabilities belong to a thread on Linux).
void without_override(const std::function<void()>& call) {
    std::thread t([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        ASSERT_EQ(::syscall(SYS_capget, &header, data), 0);
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            data[cap / 32].effective &= ~(1u << (cap % 32));
        ASSERT_EQ(::syscall(SYS_capset, &header, data), 0);
        call();
    });
    t.join();
}

TEST_F(DosTest, AFolderThatCannotBeReadCannotBeEntered) {
    map('C', "c");
    const struct {
        const char* name;
        fs::perms mode;
        bool usable;
    } cases[] = {
        {"NONE", fs::perms::none, false},
        {"SEARCH", fs::perms(0111), false},  // entries can be reached, not listed
        {"READ", fs::perms(0444), false},    // names can be listed, entries not reached
        {"OPEN", fs::perms(0555), true},
    };
    for (const auto& c : cases)
        write(std::string("c/") + c.name + "/f.txt", c.name);
    for (const auto& c : cases)
        fs::permissions(dir / "c" / c.name, c.mode);
    start();
    // Whatever happens inside, the parent still shows them.
    EXPECT_EQ(sorted(find_all("C:\\*.*", 0x10)), sorted({"NONE", "OPEN", "READ", "SEARCH"}));

    const auto check = [&](const auto& c, bool usable) {
        const std::string folder = std::string("C:\\") + c.name;
        // DOS knows no unreadable directories: 3Bh has "path not found" only.
        EXPECT_EQ(pc::dos_chdir(folder.c_str()), usable ? pc::kDosOk : pc::kDosPathNotFound)
            << c.name;
        EXPECT_EQ(cwd(), usable ? folder : "C:\\") << c.name;
        uint16_t error = 0;
        EXPECT_EQ(find_all((folder + "\\*.*").c_str(), 0, &error).size(), usable ? 1u : 0u)
            << c.name;
        EXPECT_EQ(error, usable ? pc::kDosOk : pc::kDosPathNotFound) << c.name;
        EXPECT_EQ(first_line((folder + "\\F.TXT").c_str()), usable ? c.name : "") << c.name;
        ASSERT_EQ(pc::dos_chdir("C:\\"), pc::kDosOk);
    };
    without_override([&] {
        for (const auto& c : cases)
            check(c, c.usable);
    });
    // With the process's own rights the host's answer decides: as root every folder is
    // readable, and DOS enters it.
    for (const auto& c : cases) {
        const bool allowed =
            ::faccessat(AT_FDCWD, (dir / "c" / c.name).c_str(), R_OK | X_OK, AT_EACCESS) == 0;
        check(c, allowed);
    }
    for (const auto& c : cases)
        fs::permissions(dir / "c" / c.name, fs::perms(0755));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Entry types

// Folders read with the entry types the file system gives, and as on one that gives none,
// where each entry is looked at: the same entries with the same attributes.
struct EntryTypesTest : DosTest, ::testing::WithParamInterface<bool> {
    void SetUp() override {
        DosTest::SetUp();
        pc::dos_impl::ignore_entry_types(GetParam());
    }
    void TearDown() override {
        pc::dos_impl::ignore_entry_types(false);
        DosTest::TearDown();
    }
};

TEST_P(EntryTypesTest, EachKindOfEntryAsDosSeesIt) {
    map('C', "c");
    mkdir("c/dir");
    mkdir("c/.hid");
    write("c/file.txt", "12345");
    write("c/.rc", "x");
    ::chmod(write("c/ro.txt", "xy").c_str(), 0444);
    write("outside.txt", "secret");
    mkdir("outdir");
    fs::create_directory_symlink("dir", dir / "c/lnkdir");
    fs::create_symlink("file.txt", dir / "c/lnkfile");
    fs::create_symlink("../outside.txt", dir / "c/outfile");
    fs::create_directory_symlink("../outdir", dir / "c/outlnk");
    fs::create_symlink("nowhere", dir / "c/dangling");
    ASSERT_EQ(::mkfifo((dir / "c/pipe").c_str(), 0644), 0);
    start();
    struct Seen {
        int attrib;
        uint32_t size;
        bool operator==(const Seen&) const = default;
    };
    std::map<std::string, Seen> seen;
    pc::DosFind f;
    for (uint16_t e = pc::dos_find_first("C:\\*.*", 0x16, &f); e == pc::kDosOk;
         e = pc::dos_find_next(&f))
        seen[f.name] = {f.attrib, f.size};
    // Links leading off the drive or nowhere, and a pipe, are not there for DOS.
    const std::map<std::string, Seen> expected = {
        {"DIR", {0x10, 0}},    {"HID~1", {0x12, 0}},  {"FILE.TXT", {0x20, 5}}, {"RC~1", {0x22, 1}},
        {"RO.TXT", {0x21, 2}}, {"LNKDIR", {0x10, 0}}, {"LNKFILE", {0x20, 5}},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(pc::dos_chdir("C:\\LNKDIR"), pc::kDosOk);
    EXPECT_EQ(pc::dos_chdir("C:\\OUTLNK"), pc::kDosPathNotFound);
    EXPECT_EQ(pc::dos_chdir("C:\\FILE.TXT"), pc::kDosPathNotFound);
    EXPECT_EQ(first_line("C:\\LNKFILE"), "12345");
    uint16_t error = 0;
    EXPECT_EQ(pc::dos_open("C:\\PIPE", &error), -1);
    EXPECT_EQ(error, pc::kDosFileNotFound);
}

INSTANTIATE_TEST_SUITE_P(Listing, EntryTypesTest, ::testing::Bool(), [](const auto& param_info) {
    return std::string(param_info.param ? "StatEachEntry" : "EntryTypes");
});

// ---------------------------------------------------------------------------------------------
// Folders that go or close while DOS uses them

struct Call {
    uint16_t device_word, error_code;
};
std::vector<Call> g_calls;
pc::CritAnswer g_answer{pc::kCritFail, 0x1F};
std::function<void()> g_in_handler;

pc::CritAnswer handler(uint16_t device_word, uint16_t error_code) {
    g_calls.push_back({device_word, error_code});
    if (g_in_handler) g_in_handler();
    return g_answer;
}

struct VanishTest : DosTest {
    void SetUp() override {
        DosTest::SetUp();
        g_calls.clear();
        g_in_handler = nullptr;
        g_answer = {pc::kCritFail, 0x1F};
        map('A', "floppy");
        map('C', "c");
        for (const char* f :
             {"floppy/one.txt", "floppy/two.txt", "floppy/three.txt", "c/sub/one.txt",
              "c/sub/two.txt", "c/sub/deep/x.txt", "c/other/one.txt"})
            write(f, "x");
        start();
        pc::dos_set_vector24(handler);
    }
    void TearDown() override {
        g_in_handler = nullptr;
        DosTest::TearDown();
    }
};

TEST_F(VanishTest, AFolderRemovedWhileSearchedOrWalkedIsNotFound) {
    // Between find first and find next: what is left of it is no more.
    pc::DosFind f;
    ASSERT_EQ(pc::dos_find_first("C:\\SUB\\*.*", 0x10, &f), pc::kDosOk);
    EXPECT_STREQ(f.name, ".");
    fs::remove_all(dir / "c/sub");
    EXPECT_EQ(pc::dos_find_next(&f), pc::kDosNoMoreFiles);
    EXPECT_EQ(pc::dos_find_next(&f), pc::kDosNoMoreFiles);
    EXPECT_EQ(pc::dos_find_first("C:\\SUB\\*.*", 0x10, &f), pc::kDosPathNotFound);
    EXPECT_TRUE(g_calls.empty()) << "the drive itself is there";

    // One file of a search removed: the search goes on without it.
    ASSERT_EQ(pc::dos_find_first("C:\\OTHER\\*.*", 0x10, &f), pc::kDosOk);
    write("c/other/two.txt", "x");
    ASSERT_EQ(pc::dos_find_first("C:\\OTHER\\*.*", 0, &f), pc::kDosOk);
    const std::string gone = f.name == std::string("ONE.TXT") ? "two.txt" : "one.txt";
    fs::remove(dir / "c/other" / gone);
    EXPECT_EQ(pc::dos_find_next(&f), pc::kDosNoMoreFiles);
    EXPECT_TRUE(g_calls.empty());

    // Between a listing and the change into a folder it showed, and beneath the current
    // directory.
    mkdir("c/later/deep");
    EXPECT_EQ(sorted(find_all("C:\\*.*", 0x10)), (Names{"LATER", "OTHER"}));
    ASSERT_EQ(pc::dos_chdir("C:\\LATER\\DEEP"), pc::kDosOk);
    fs::remove_all(dir / "c/later");
    EXPECT_EQ(pc::dos_chdir("C:\\LATER"), pc::kDosPathNotFound);
    EXPECT_EQ(pc::dos_chdir(".."), pc::kDosPathNotFound);
    EXPECT_EQ(pc::dos_find_first("*.*", 0x10, &f), pc::kDosPathNotFound);
    EXPECT_EQ(pc::dos_open("X.TXT", nullptr), -1);
    EXPECT_EQ(pc::dos_chdir("C:\\OTHER"), pc::kDosOk);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(VanishTest, TheDrivesFolderRemovedWhileSearchedIsNotReady) {
    pc::DosFind f;
    ASSERT_EQ(pc::dos_find_first("A:\\*.*", 0, &f), pc::kDosOk);
    fs::remove_all(dir / "floppy");
    EXPECT_EQ(pc::dos_find_next(&f), 0x1F);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].device_word, 0x0000);  // a read on A:
    EXPECT_EQ(g_calls[0].error_code, 2);        // drive not ready
    pc::dos_set_vector24(nullptr);
    EXPECT_EQ(pc::dos_find_next(&f), pc::kDosNotReady);

    // A diskette put in while the handler waits: the search's folder is gone with the old
    // one, a new search reads the new.
    write("floppy/three.txt", "x");
    write("floppy/four.txt", "x");
    ASSERT_EQ(pc::dos_find_first("A:\\*.*", 0, &f), pc::kDosOk);
    fs::remove_all(dir / "floppy");
    pc::dos_set_vector24(handler);
    g_calls.clear();
    g_answer = {pc::kCritRetry, 0};
    g_in_handler = [this] { write("floppy/new.txt", "x"); };
    EXPECT_EQ(pc::dos_find_next(&f), pc::kDosNoMoreFiles);
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(find_all("A:\\*.*", 0), Names{"NEW.TXT"});
}

TEST_F(VanishTest, AFolderThatBecomesUnreadableIsAnErrorNeverACrash) {
    const fs::path sub = dir / "c/sub", root = dir / "c";
    const auto readable = [](const fs::path& p) {
        return ::faccessat(AT_FDCWD, p.c_str(), R_OK | X_OK, AT_EACCESS) == 0;
    };
    // Run for any user, and with the process's own rights (as root nothing is closed).
    for (const bool own_rights : {false, true}) {
        SCOPED_TRACE(own_rights ? "own rights" : "without override");
        const auto run = [&](const std::function<void()>& call) {
            if (own_rights)
                call();
            else
                without_override(call);
        };
        pc::DosFind f;
        bool open = true;
        // Between find first and find next, and between a listing and the change into it.
        ASSERT_EQ(pc::dos_find_first("C:\\SUB\\*.*", 0, &f), pc::kDosOk);
        EXPECT_EQ(sorted(find_all("C:\\*.*", 0x10)), (Names{"OTHER", "SUB"}));
        fs::permissions(sub, fs::perms::none);
        run([&] {
            open = own_rights && readable(sub);
            EXPECT_EQ(pc::dos_find_next(&f), open ? pc::kDosOk : pc::kDosNoMoreFiles);
            EXPECT_EQ(pc::dos_chdir("C:\\SUB"), open ? pc::kDosOk : pc::kDosPathNotFound);
            EXPECT_EQ(pc::dos_chdir("C:\\"), pc::kDosOk);
        });
        fs::permissions(sub, fs::perms(0755));
        EXPECT_TRUE(g_calls.empty());

        // The drive's own folder: not ready.
        ASSERT_EQ(pc::dos_find_first("C:\\*.*", 0x10, &f), pc::kDosOk);
        fs::permissions(root, fs::perms::none);
        run([&] {
            open = own_rights && readable(root);
            EXPECT_EQ(pc::dos_find_next(&f), open ? pc::kDosOk : 0x1F);
            EXPECT_EQ(pc::dos_chdir("C:\\SUB"), open ? pc::kDosOk : 0x1F);
        });
        fs::permissions(root, fs::perms(0755));
        EXPECT_EQ(g_calls.size(), open ? 0u : 2u);
        for (const Call& c : g_calls)
            EXPECT_EQ(c.device_word, 0x0002);
        g_calls.clear();
        ASSERT_EQ(pc::dos_chdir("C:\\"), pc::kDosOk);
    }
}
