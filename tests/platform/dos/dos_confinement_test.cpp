// Paths stay on their drive: links are followed only beneath it, alike whether the kernel
// resolves them (openat2) or the component walk does, and while another thread keeps swapping
// a folder of the drive for a link to a folder outside it no open, search or directory change
// ever reaches the outside.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/dos/dos_internal.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

namespace fs = std::filesystem;

enum class Resolver { Kernel, Components };
enum class Target { Absolute, Relative };

// ---------------------------------------------------------------------------------------------
// Links

struct LinkTest : DosTest, ::testing::WithParamInterface<Resolver> {
    void SetUp() override {
        DosTest::SetUp();
        pc::dos_impl::force_component_walk(GetParam() == Resolver::Components);
    }
    void TearDown() override {
        pc::dos_impl::force_component_walk(false);
        DosTest::TearDown();
    }
};

TEST_P(LinkTest, FollowedOnlyWhenRelativeAndBeneathTheDrive) {
    map('C', "c");
    write("c/top.txt", "top");
    write("c/real/sub/inside.txt", "inside");
    mkdir("c/nested");
    write("outside.txt", "secret");
    const struct {
        const char* link;  // beneath c/
        std::string target;
        const char* dos;   // the link's DOS path
        int kind;          // 0: not there for DOS, 1: a directory, 2: a file
        const char* file;  // through a directory, or the file itself: its DOS path
        const char* content;
    } cases[] = {
        {"reldir", "real/sub", "C:\\RELDIR", 1, "C:\\RELDIR\\INSIDE.TXT", "inside"},
        {"relfile", "real/sub/inside.txt", "C:\\RELFILE", 2, "C:\\RELFILE", "inside"},
        {"dotdot", "real/../real/sub", "C:\\DOTDOT", 1, "C:\\DOTDOT\\INSIDE.TXT", "inside"},
        // Out of its own folder, still beneath the drive's.
        {"nested/back", "../real/sub", "C:\\NESTED\\BACK", 1, "C:\\NESTED\\BACK\\INSIDE.TXT",
         "inside"},
        {"chain", "reldir", "C:\\CHAIN", 1, "C:\\CHAIN\\INSIDE.TXT", "inside"},
        {"chainf", "reldir/inside.txt", "C:\\CHAINF", 2, "C:\\CHAINF", "inside"},
        // ".." after a link goes to the parent of its target, as the kernel resolves it.
        {"through", "reldir/../sub", "C:\\THROUGH", 1, "C:\\THROUGH\\INSIDE.TXT", "inside"},
        {"self", ".", "C:\\SELF", 1, "C:\\SELF\\TOP.TXT", "top"},
        {"absin", (dir / "c/real/sub").string(), "C:\\ABSIN", 0, "C:\\ABSIN\\INSIDE.TXT", ""},
        {"absout", "/etc", "C:\\ABSOUT", 0, "C:\\ABSOUT\\PASSWD", ""},
        // Nor is an absolute link taken as if the drive's folder were the root.
        {"absroot", "/real/sub", "C:\\ABSROOT", 0, "C:\\ABSROOT\\INSIDE.TXT", ""},
        {"escape", "../outside.txt", "C:\\ESCAPE", 0, "C:\\ESCAPE", ""},
        {"escdeep", "real/../../outside.txt", "C:\\ESCDEEP", 0, "C:\\ESCDEEP", ""},
        {"loopa", "loopb", "C:\\LOOPA", 0, "C:\\LOOPA", ""},
        {"loopb", "loopa", "C:\\LOOPB", 0, "C:\\LOOPB", ""},
        {"dangling", "nowhere", "C:\\DANGLING", 0, "C:\\DANGLING", ""},
        {"trail", "real/sub/inside.txt/", "C:\\TRAIL", 0, "C:\\TRAIL", ""},
        // ".." above the drive's folder is no way back into it (as RESOLVE_BENEATH, not as a
        // changed root would take it), and leaving it and coming back is leaving.
        {"above", "../top.txt", "C:\\ABOVE", 0, "C:\\ABOVE", ""},
        {"back", "../c/top.txt", "C:\\BACK", 0, "C:\\BACK", ""},
        // As many links in a row as the kernel follows (40), and one more.
        {"chain40", "l40/1", "C:\\CHAIN40", 1, "C:\\CHAIN40\\INSIDE.TXT", "inside"},
        {"chain41", "l41/1", "C:\\CHAIN41", 0, "C:\\CHAIN41\\INSIDE.TXT", ""},
    };
    // lN/k leads to lN/k+1 up to lN/N, which leads to real/sub: N links from lN/1 on.
    for (const int n : {39, 40}) {
        const fs::path chain = dir / "c" / ("l" + std::to_string(n + 1));
        fs::create_directory(chain);
        for (int k = 1; k < n; ++k)
            fs::create_symlink(std::to_string(k + 1), chain / std::to_string(k));
        fs::create_symlink("../real/sub", chain / std::to_string(n));
    }
    for (const auto& c : cases)
        fs::create_symlink(c.target, dir / "c" / c.link);
    start();
    for (const auto& c : cases) {
        const std::string where = std::string(c.dos).substr(0, std::string(c.dos).rfind('\\'));
        const std::string name = std::string(c.dos).substr(where.size() + 1);
        const int attrib = attrib_of(where.c_str(), name);
        EXPECT_EQ(attrib, c.kind == 0 ? -1 : c.kind == 1 ? 0x10 : 0x20) << c.link;
        EXPECT_EQ(pc::dos_chdir(c.dos), c.kind == 1 ? pc::kDosOk : pc::kDosPathNotFound) << c.link;
        uint16_t error = 0;
        const int h = pc::dos_open(c.file, &error);
        char buf[16] = {};
        if (h >= 0) pc::dos_read_line(h, buf, sizeof buf);
        pc::dos_close(h);
        EXPECT_STREQ(buf, c.content) << c.link;
        EXPECT_EQ(pc::dos_host_path(c.file).empty(), c.kind == 0) << c.link;
    }
    // A loop of directories through a link is only as deep as DOS lets a directory be.
    EXPECT_EQ(pc::dos_chdir("C:\\SELF\\SELF\\SELF\\SELF"), pc::kDosOk);
    EXPECT_EQ(cwd(), "C:\\SELF\\SELF\\SELF\\SELF");
    if (GetParam() == Resolver::Kernel && !pc::dos_impl::kernel_beneath())
        std::printf("openat2 is not available here: this run resolved component by component\n");
}

INSTANTIATE_TEST_SUITE_P(Resolvers, LinkTest,
                         ::testing::Values(Resolver::Kernel, Resolver::Components),
                         [](const auto& param_info) {
                             return param_info.param == Resolver::Kernel ? "Openat2" : "Components";
                         });

// ---------------------------------------------------------------------------------------------
// The race

struct Outcome {
    int inside = 0, refused = 0, escaped = 0;
};

struct RaceTest : DosTest, ::testing::WithParamInterface<std::tuple<Resolver, Target>> {
    static constexpr int kTries = 5000;
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper;

    void SetUp() override {
        DosTest::SetUp();
        pc::dos_impl::force_component_walk(std::get<0>(GetParam()) == Resolver::Components);
        map('C', "c");
        write("c/sub/f.txt", "inside");
        write("c/sub/inside.txt", "x");
        mkdir("c/sub/idir");
        write("out/f.txt", "OUTSIDE");
        write("out/outside.txt", "x");
        mkdir("out/odir");
        // The link waits outside the drive; swapping moves it into c/sub's place and back.
        const fs::path target =
            std::get<1>(GetParam()) == Target::Absolute ? dir / "out" : fs::path("../out");
        fs::create_directory_symlink(target, dir / "swap");
        ASSERT_TRUE(fs::is_symlink(dir / "swap"));
        start();
        const std::string a = (dir / "c/sub").string(), b = (dir / "swap").string();
        swapper = std::thread([this, a, b] {
            while (!stop.load()) {
                if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
                    ++swaps;
            }
        });
    }
    void TearDown() override {
        stop = true;
        if (swapper.joinable()) swapper.join();
        pc::dos_impl::force_component_walk(false);
        DosTest::TearDown();
    }
    void report(const char* what, const Outcome& o) {
        std::printf("%s: %d inside, %d refused, %d escaped of %d (%ld swaps)\n", what, o.inside,
                    o.refused, o.escaped, kTries, swaps.load());
        EXPECT_EQ(o.escaped, 0) << what;
        // Both states were met, so the race really ran.
        EXPECT_GT(o.inside, 0) << what;
        EXPECT_GT(o.refused, 0) << what;
    }
};

TEST_P(RaceTest, NoAccessReachesTheOutsideFolder) {
    Outcome open;
    for (int i = 0; i < kTries; ++i) {
        const int h = pc::dos_open("C:\\SUB\\F.TXT", nullptr);
        if (h < 0) {
            ++open.refused;
            continue;
        }
        char buf[16] = {};
        pc::dos_read_line(h, buf, sizeof buf);
        pc::dos_close(h);
        ++(std::strcmp(buf, "inside") == 0 ? open.inside : open.escaped);
    }
    report("dos_open", open);

    Outcome find;
    for (int i = 0; i < kTries; ++i) {
        const std::vector<std::string> names = find_all("C:\\SUB\\*.*", 0x10);
        const auto has = [&](const char* n) {
            return std::find(names.begin(), names.end(), n) != names.end();
        };
        if (has("OUTSIDE.TXT") || has("ODIR"))
            ++find.escaped;
        else if (has("INSIDE.TXT"))
            ++find.inside;
        else
            ++find.refused;
    }
    report("find", find);

    Outcome chdir;
    for (int i = 0; i < kTries; ++i) {
        if (pc::dos_chdir("C:\\SUB\\ODIR") == pc::kDosOk)
            ++chdir.escaped;
        else if (pc::dos_chdir("C:\\SUB\\IDIR") == pc::kDosOk)
            ++chdir.inside;
        else
            ++chdir.refused;
    }
    report("chdir", chdir);
    EXPECT_NE(cwd(), "C:\\SUB\\ODIR");
    if (std::get<0>(GetParam()) == Resolver::Kernel && !pc::dos_impl::kernel_beneath())
        std::printf("openat2 is not available here: this run resolved component by component\n");
}

INSTANTIATE_TEST_SUITE_P(
    Resolvers, RaceTest,
    ::testing::Combine(::testing::Values(Resolver::Kernel, Resolver::Components),
                       ::testing::Values(Target::Absolute, Target::Relative)),
    [](const auto& param_info) {
        return std::string(std::get<0>(param_info.param) == Resolver::Kernel ? "Openat2"
                                                                             : "Components") +
               (std::get<1>(param_info.param) == Target::Absolute ? "AbsoluteLink"
                                                                  : "RelativeLink");
    });

}  // namespace
