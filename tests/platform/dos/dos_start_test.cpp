// The start drive and directory: derived from the working directory, and --start checked
// before a machine is built.
#include <unistd.h>

#include <climits>

#include "tests/platform/dos/dos_fixture.h"

namespace {

namespace fs = std::filesystem;

struct StartTest : DosTest {
    char saved[PATH_MAX] = {};
    void SetUp() override {
        DosTest::SetUp();
        ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    }
    void TearDown() override {
        ASSERT_EQ(::chdir(saved), 0);
        DosTest::TearDown();
    }
};

TEST_F(StartTest, WithoutAStartTheDriveComesFromTheWorkingDirectory) {
    struct Drive {
        char letter;
        const char* folder;  // beneath the case's own folder
        bool exists;
    };
    const struct {
        const char* label;
        std::vector<Drive> drives;
        const char* working;  // beneath the case's own folder
        char drive;
        const char* directory;  // as dos_get_cwd gives it
    } cases[] = {
        {"inside C:", {{'A', "a", true}, {'C', "c", true}}, "c/sub", 'C', "C:\\SUB"},
        {"outside, A: there", {{'A', "a", true}, {'C', "c", true}}, "elsewhere", 'A', "A:\\"},
        {"outside, A: not mapped", {{'C', "c", true}, {'D', "d", true}}, "elsewhere", 'C', "C:\\"},
        {"outside, A: without its folder",
         {{'A', "a", false}, {'C', "c", true}},
         "elsewhere",
         'C',
         "C:\\"},
        {"outside, only B: and D: there",
         {{'A', "a", false}, {'B', "b", true}, {'C', "c", false}, {'D', "d", true}},
         "elsewhere",
         'B',
         "B:\\"},
        // No folder at all: the first mapped drive, which is not ready.
        {"no folder, A: mapped",
         {{'A', "a", false}, {'C', "c", false}},
         "elsewhere",
         'A',
         "error 21"},
        {"no folder, A: not mapped",
         {{'D', "d", false}, {'E', "e", false}},
         "elsewhere",
         'D',
         "error 21"},
        {"nothing mapped", {}, "elsewhere", 'A', "error 15"},
        // Nested drive folders: the innermost drive holding the working directory.
        {"nested, inner",
         {{'C', "c", true}, {'D', "c/inner", true}},
         "c/inner/deep",
         'D',
         "D:\\DEEP"},
        {"nested, outer", {{'C', "c", true}, {'D', "c/inner", true}}, "c/sub", 'C', "C:\\SUB"},
        {"nested, the inner named first",
         {{'C', "c/inner", true}, {'D', "c", true}},
         "c/inner/deep",
         'C',
         "C:\\DEEP"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string base = "case" + std::to_string(n++) + "/";
        config = pc::Config{};
        for (const Drive& d : c.drives) {
            map(d.letter, base + d.folder);
            if (d.exists) mkdir(base + d.folder);
        }
        mkdir(base + c.working);
        ASSERT_EQ(::chdir((dir / (base + c.working)).c_str()), 0);
        start();
        EXPECT_EQ(pc::dos_current_drive(), c.drive - 'A') << c.label;
        EXPECT_EQ(cwd(), c.directory) << c.label;
        // The program goes back to its start directory at its end.
        const std::string directory = cwd();
        if (directory.rfind("error", 0) != 0) {
            EXPECT_EQ(pc::dos_chdir(directory.c_str()), pc::kDosOk) << c.label;
        }
    }
}

TEST_F(StartTest, TheStartDirectoryHoldsAtMost64Characters) {
    map('C', "c");
    // C:\ and six levels of eight characters: 56; a seventh of 7 makes 64, of 8 makes 65.
    std::string rel = "c", dos = "C:";
    for (int i = 1; i <= 6; ++i) {
        rel += "/LEVEL00" + std::to_string(i);
        dos += "\\LEVEL00" + std::to_string(i);
    }
    mkdir(rel + "/SEVENTH");
    mkdir(rel + "/EIGHTH_8");
    ASSERT_EQ((dos + "\\SEVENTH").size(), 64u);
    config.start.clear();
    ASSERT_EQ(::chdir((dir / rel / "SEVENTH").c_str()), 0);
    start();
    EXPECT_EQ(cwd(), dos + "\\SEVENTH");
    ASSERT_EQ(::chdir((dir / rel / "EIGHTH_8").c_str()), 0);
    start();
    EXPECT_EQ(cwd(), "C:\\");  // too long for DOS: the drive's root
    // The same limit for --start.
    config.start = dos + "\\SEVENTH";
    start();
    EXPECT_EQ(cwd(), dos + "\\SEVENTH");
    config.start = dos + "\\EIGHTH_8";
    start();
    EXPECT_EQ(cwd(), "C:\\");
}

TEST_F(DosTest, StartIsCheckedBeforeAMachineIsBuilt) {
    map('A', "floppy");  // no diskette
    map('C', "c");
    mkdir("c/treiber");
    mkdir("c/Program Files");
    write("c/readme.txt", "x");
    std::string deep = "C:";
    std::string rel = "c";
    for (int i = 1; i <= 6; ++i) {
        deep += "\\LEVEL00" + std::to_string(i);
        rel += "/LEVEL00" + std::to_string(i);
    }
    mkdir(rel + "/SEVENTH");
    mkdir(rel + "/EIGHTH_8");
    const std::string long_missing = "C:\\" + std::string(8, 'X') + "\\" + std::string(8, 'Y') +
                                     "\\" + std::string(8, 'Z') + "\\" + std::string(8, 'W') +
                                     "\\" + std::string(8, 'V') + "\\" + std::string(8, 'U') +
                                     "\\" + std::string(8, 'T');
    const struct {
        std::string start;
        const char* refusal;  // nullptr: accepted
    } cases[] = {
        {"", nullptr},
        {"C:\\", nullptr},
        {"C:", nullptr},
        {"c:\\treiber", nullptr},
        {"C:\\TREIBER\\", nullptr},
        {"C:/TREIBER", nullptr},
        {"C:TREIBER", nullptr},                    // from the root, where a drive starts
        {"C:\\Program Files", nullptr},            // the host name finds it, as DOS names do
        {"C:\\TREIBER\\..\\TREIBER\\.", nullptr},  // as DOS takes it apart
        {deep + "\\SEVENTH", nullptr},             // 64 characters
        {"A:\\", nullptr},                         // a floppy drive without a diskette
        {"A:\\TREIBER", nullptr},
        {"C:\\NOPE", "no such directory"},
        {"C:\\README.TXT", "no such directory"},  // a file
        {"C:\\TREIBER\\NOPE", "no such directory"},
        {deep + "\\EIGHTH_8", "longer than the 64 characters"},
        {long_missing, "longer than the 64 characters"},
        {"A:\\" + long_missing.substr(3), "longer than the 64 characters"},
        {"Q:\\", "drive Q: is not mapped"},
        {"q:\\TREIBER", "drive q: is not mapped"},
        {"TREIBER", "not a DOS directory"},
        {"\\TREIBER", "not a DOS directory"},
        {"/home/user", "not a DOS directory"},
        {"1:\\", "not a DOS directory"},
        {"C:\\TREI*", "not a DOS directory"},
        {"C:\\A<B", "not a DOS directory"},
        {"C:\\日本", "not a DOS directory"},  // no code page 437 characters for them
    };
    for (const auto& c : cases) {
        config.start = c.start;
        std::string message = "untouched";
        const bool ok = pc::dos_check_start(config, message);
        EXPECT_EQ(ok, c.refusal == nullptr) << c.start << ": " << message;
        if (c.refusal) {
            EXPECT_NE(message.find(c.refusal), std::string::npos) << c.start << ": " << message;
            EXPECT_EQ(message.rfind("--start '" + c.start + "'", 0), 0u) << message;
        } else {
            EXPECT_EQ(message, "untouched") << c.start;
        }
    }
    // A start that passes is where the machine starts.
    config.start = "C:\\Program Files";
    start();
    EXPECT_EQ(cwd(), "C:\\PROGRA~1");
}

}  // namespace
