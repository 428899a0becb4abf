// Folders as DOS reads them: the folder cache sees every change, and a folder that cannot be
// read cannot be entered.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <functional>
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
