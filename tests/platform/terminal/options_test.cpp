// The Linux command line: what each option sets, the bad command lines that end with 2, the
// default drives and printer from the environment, and the printer checked at start.
#include "platform/terminal/options.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What one run of the parser leaves behind: its return value, the options it filled in and the
// message that goes with a refusal. result has no initial value, so it can be read only after
// parse() has set it.
struct Parsed {
    int result;
    pc::Options options;
    std::string message;
};

// Runs the parser as main would, with the program name put in front of args. The list is taken by
// value because it is changed here and because argv needs writable characters, which the caller's
// literals are not.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "kaldo-install");
    std::vector<char*> argv;
    // The pointers are taken only after the insert, which can move the strings and leave older
    // pointers dangling. The loop goes by reference for the same reason: pointers into a copy
    // would be dead after each round.
    for (auto& a : args)
        argv.push_back(a.data());
    // Ends argv with a null pointer as the C runtime does. The count passed on leaves it out: for
    // {"--mono"} the count is 2 and argv has 3 entries.
    argv.push_back(nullptr);
    Parsed p;
    p.result = pc::parse_options(static_cast<int>(args.size()), argv.data(), p.options, p.message);
    return p;
}

TEST(OptionsTest, EachOptionSetsWhatItSays) {
    const Parsed p = parse({"--drive", "a=/tmp/disk", "--drive=C=/tmp/c", "--start", "c:\\TREIBER",
                            "--printer-file", "/tmp/lpt1", "--printer-raw", "--mono", "--colors",
                            "256", "--no-mouse", "--sound", "off"});
    ASSERT_EQ(p.result, 0) << p.message;
    EXPECT_TRUE(p.options.drives_given);
    EXPECT_EQ(p.options.machine.drives[0], "/tmp/disk");
    EXPECT_EQ(p.options.machine.drives[2], "/tmp/c");
    EXPECT_TRUE(p.options.machine.drives[1].empty());
    EXPECT_EQ(p.options.machine.start, "C:\\TREIBER");
    EXPECT_EQ(p.options.machine.printer_file, "/tmp/lpt1");
    EXPECT_TRUE(p.options.machine.printer_raw);
    EXPECT_TRUE(p.options.machine.mono);
    EXPECT_FALSE(p.options.machine.mouse);
    EXPECT_EQ(p.options.colors, pc::ColorMode::Palette256);
    EXPECT_EQ(p.options.sound, pc::SoundMode::Off);

    const Parsed q =
        parse({"--printer", "lp -d kaldo", "--colors", "truecolor", "--sound", "tone"});
    ASSERT_EQ(q.result, 0) << q.message;
    EXPECT_EQ(q.options.machine.printer_command, "lp -d kaldo");
    EXPECT_EQ(q.options.colors, pc::ColorMode::Truecolor);
    EXPECT_EQ(q.options.sound, pc::SoundMode::Tone);
    EXPECT_FALSE(q.options.drives_given);
    EXPECT_EQ(q.options.charset, pc::CharsetChoice::Auto);
    const std::pair<const char*, pc::CharsetChoice> charsets[] = {
        {"utf-8", pc::CharsetChoice::Utf8},
        {"latin1", pc::CharsetChoice::Latin1},
        {"ascii", pc::CharsetChoice::Ascii},
        {"auto", pc::CharsetChoice::Auto},
    };
    for (const auto& [word, charset] : charsets) {
        // The last one given counts.
        const Parsed c = parse({"--charset", "ascii", std::string("--charset=") + word});
        ASSERT_EQ(c.result, 0) << c.message;
        EXPECT_EQ(c.options.charset, charset) << word;
    }
    // Below a mapped B: the PC has an A: too, a floppy drive without a diskette: a start there
    // is allowed; without B: it is not.
    EXPECT_EQ(parse({"--drive", "B=/tmp", "--start", "A:\\"}).result, 0);
    EXPECT_EQ(parse({"--drive", "C=/tmp", "--start", "A:\\"}).result, 2);
    EXPECT_TRUE(parse({"--help"}).options.help);
    EXPECT_TRUE(parse({"-h"}).options.help);
    EXPECT_TRUE(parse({"--version"}).options.version);
    EXPECT_FALSE(parse({"--version"}).options.help);
}

TEST(OptionsTest, BadCommandLinesGiveTwoWithAReason) {
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"-x"},
        {"--drive"},                                 // value missing
        {"--drive", "1=/tmp"},                       // not a letter
        {"--drive", "AB=/tmp"},                      // not one letter
        {"--drive", "A/tmp"},                        // no '='
        {"--drive", "A="},                           // no folder
        {"--drive", "a=/tmp", "--drive", "A=/x"},    // the same drive twice
        {"--start", "C:TREIBER"},                    // not L:\PATH
        {"--start", "1:\\X"},                        // not a letter
        {"--drive", "A=/tmp", "--start", "C:\\"},    // drive not mapped
        {"--start", "D:\\"},                         // not in the default map
        {"--printer", "lp", "--printer-file", "f"},  // two sinks
        {"--printer", ""},                           // no command
        {"--printer", " \t "},
        {"--printer", "'' -d x"},
        {"--printer", "lp -d 'My Printer"},  // a quote not closed
        {"--printer", "lp -d \"My Printer"},
        {"--printer-file", ""},
        {"--colors", "8"},
        {"--charset", "utf8"},  // only the names the help gives
        {"--charset", "ISO-8859-1"},
        {"--charset"},
        {"--sound", "loud"},
        {"-hx"},    // -h is the only short option
        {"extra"},  // no arguments
    };
    for (const auto& args : bad) {
        const Parsed p = parse(args);
        EXPECT_EQ(p.result, 2) << args[0];
        EXPECT_FALSE(p.message.empty()) << args[0];
    }
}

TEST(OptionsTest, HelpListsEveryOption) {
    const std::string help = pc::usage_text("/usr/bin/kaldo-install");
    EXPECT_EQ(help.rfind("Usage: kaldo-install ", 0), 0u);
    for (const char* option : {"--drive L=DIR|IMAGE", "--start L:\\PATH", "--printer COMMAND",
                               "--printer-file FILE", "--printer-raw", "--mono",
                               "--colors 16|256|truecolor", "--charset utf-8|latin1|ascii|auto",
                               "--no-mouse", "--sound bell|tone|off", "--help", "--version"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(OptionsTest, HelpFitsEightyColumns) {
    const std::string help = pc::usage_text("kaldo-install");
    std::size_t start = 0;
    for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = help.substr(start, end - start);
        std::size_t columns = 0;
        for (const char ch : line)
            columns += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;  // one per UTF-8 glyph
        EXPECT_LE(columns, 80u) << line;
        EXPECT_EQ(line.find('\t'), std::string::npos) << line;
    }
    EXPECT_EQ(help.back(), '\n');
    // A drive of one's own needs a folder for the drivers: the help says how to make one. It
    // ends, as GNU's do, with where to report bugs.
    EXPECT_NE(help.find("\n  mkdir -p ~/treiber/TREIBER\n  kaldo-install --drive A=treiber.img "
                        "--drive C=$HOME/treiber\n"),
              std::string::npos);
    EXPECT_TRUE(std::regex_search(help, std::regex("\n\nReport bugs to: [^ @]+@[^ @]+\n$")));
    for (const char* section :
         {"\nEnvironment:\n", "\nExit status:\n", "\nWithout --drive",
          "  A:  ", "  C:  ", "COLORTERM", "TERM ", "NO_COLOR", "SHELL", "XDG_CACHE_HOME",
          "XDG_DATA_HOME", "  0 ", "  1 ", "  2 ", "  130  Ctrl+C", "  255 "})
        EXPECT_NE(help.find(section), std::string::npos) << section;
}

TEST(OptionsTest, VersionNamesTheProgramItsCopyrightAndLicence) {
    const std::string v = pc::version_text();
    // The number itself is the build's, checked against CMakeLists.txt by the shell test.
    EXPECT_TRUE(std::regex_match(v.substr(0, v.find('\n')),
                                 std::regex(R"(kaldo-install [0-9]+\.[0-9]+(\.[0-9]+)*)")))
        << v;
    // GNU's form, with the years.
    EXPECT_TRUE(std::regex_search(
        v,
        std::regex("\nCopyright \\(C\\) 20[0-9]{2}(-20[0-9]{2})? the KALDO installer authors\n")))
        << v;
    EXPECT_NE(v.find("\nLicense MIT"), std::string::npos);
    EXPECT_NE(v.find("NO WARRANTY"), std::string::npos);
}

TEST(OptionsTest, ASecondCallStartsAfresh) {
    // The first command line stops inside a group of letters; getopt must not go on there.
    std::vector<std::string> first = {"kaldo-install", "-xq"};
    // Built by hand instead of with parse(), so that the strings outlive both calls: a position
    // getopt kept inside "-xq" would still point at live memory when the second call starts.
    std::vector<char*> argv = {first[0].data(), first[1].data(), nullptr};
    pc::Options options;
    std::string message;
    EXPECT_EQ(pc::parse_options(2, argv.data(), options, message), 2);
    // Only the first unknown letter is named; the q behind it is what a scan that was not reset
    // would take up next.
    EXPECT_EQ(message, "unknown option: -x");
    const Parsed second = parse({"--mono"});
    EXPECT_EQ(second.result, 0) << second.message;
    EXPECT_TRUE(second.options.machine.mono);
}

// A temporary folder, and the environment variables a test sets, put back afterwards.
struct OptionsDefaultsTest : ::testing::Test {
    // Made anew for each test by SetUp and removed with all its contents by TearDown.
    fs::path dir;
    // One entry for each call of set(), in call order, with the value from before that call;
    // nullopt stands for a variable that was not set. A name can appear several times.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;

    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/kaldo-options.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // Newest first, so that the oldest entry for a name is applied last. If HOME was unset and
        // then set to "a" and "b", the entries are unset and "a"; going backwards restores "a" and
        // then unsets it.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
        fs::remove_all(dir);
    }
    // nullptr unsets it.
    void set(const char* name, const std::optional<std::string>& value) {
        // The old value is copied into a string before the change, because setenv and unsetenv may
        // invalidate the pointer getenv returned.
        const char* old = std::getenv(name);
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // Writes a file below dir, making missing parent folders, and returns its full path. The
    // permissions are set after writing, so even a read-only file gets its content.
    fs::path file(const std::string& rel, const std::string& content, fs::perms perms) {
        fs::create_directories((dir / rel).parent_path());
        std::ofstream(dir / rel) << content;
        fs::permissions(dir / rel, perms);
        return dir / rel;
    }
};

TEST_F(OptionsDefaultsTest, TheDefaultCFollowsTheBaseDirectoryRules) {
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    const std::string home = (dir / "home").string(), xdg = (dir / "xdg").string();
    // getpwuid returns static storage that a later call may overwrite, so the home folder is
    // copied out before the code under test runs.
    const std::string from_passwd = std::string(pw->pw_dir) + "/.local/share/kaldo-install/C";
    // nullopt unsets the variable and "" sets it to nothing; both must lead to the same folder.
    // Only path text is compared, so the home and xdg folders need not exist.
    const struct {
        std::optional<std::string> xdg, home;
        std::string c;
    } cases[] = {
        {xdg, home, xdg + "/kaldo-install/C"},
        {"relative/xdg", home, home + "/.local/share/kaldo-install/C"},  // only absolute counts
        {"", home, home + "/.local/share/kaldo-install/C"},
        {std::nullopt, home, home + "/.local/share/kaldo-install/C"},
        {std::nullopt, std::nullopt, from_passwd},  // no /tmp: the password database
        {std::nullopt, "", from_passwd},
        {"", "relative/home", from_passwd},
    };
    for (const auto& c : cases) {
        set("XDG_DATA_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(pc::default_c_folder(), c.c)
            << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
    }
    // Nothing usable at all: no folder, which the start refuses.
    EXPECT_EQ(pc::data_home(nullptr, nullptr, ""), "");
    // A relative path counts no more than a missing one, even in the last place.
    EXPECT_EQ(pc::data_home("relative", "", "relative"), "");
}

TEST_F(OptionsDefaultsTest, TheDefaultDrivesAreTheDisketteAndAFolderMadeOnFirstUse) {
    ASSERT_EQ(::chdir(dir.c_str()), 0);  // a relative XDG_DATA_HOME would land here
    set("XDG_DATA_HOME", "share");
    set("HOME", (dir / "home").string());
    fs::create_directories(dir / "home");  // the account's: below it the folders are made
    pc::Options options;
    std::string message;
    ASSERT_EQ(pc::apply_default_drives(options, "kaldo-install", message), 0) << message;
    const fs::path c = dir / "home/.local/share/kaldo-install/C";
    EXPECT_EQ(options.machine.drives[2], c.string());
    EXPECT_TRUE(fs::is_directory(c / "TREIBER"));
    EXPECT_FALSE(fs::exists(dir / "share"));
    EXPECT_EQ(fs::canonical(options.machine.drives[0]),
              fs::canonical(fs::path(KALDO_SOURCE_DIR) / "share/diskette"));
    for (int d = 0; d < pc::kDriveCount; ++d) {
        if (d != 0 && d != 2) {
            EXPECT_TRUE(options.machine.drives[d].empty()) << d;
        }
    }

    // A C: that is there is the user's: left as it is.
    const fs::path own = dir / "own/kaldo-install/C";
    fs::create_directories(own);
    set("XDG_DATA_HOME", (dir / "own").string());
    pc::Options again;
    ASSERT_EQ(pc::apply_default_drives(again, "kaldo-install", message), 0) << message;
    EXPECT_EQ(again.machine.drives[2], own.string());
    EXPECT_FALSE(fs::exists(own / "TREIBER"));

    // With --drive there is no default map and nothing is made.
    set("XDG_DATA_HOME", (dir / "unused").string());
    Parsed given = parse({"--drive", "A=/tmp"});
    ASSERT_EQ(pc::apply_default_drives(given.options, "kaldo-install", message), 0);
    EXPECT_TRUE(given.options.machine.drives[2].empty());
    EXPECT_FALSE(fs::exists(dir / "unused"));
    ASSERT_EQ(::chdir("/"), 0);
}

TEST_F(OptionsDefaultsTest, TheFoldersMadeForCArePrivateAndAFailureIsTold) {
    set("XDG_DATA_HOME", (dir / "data").string());
    pc::Options options;
    std::string message;
    ASSERT_EQ(pc::apply_default_drives(options, "kaldo-install", message), 0) << message;
    // The comparison is exact: a single group or other bit on one of these levels fails it.
    for (const char* made : {"data", "data/kaldo-install", "data/kaldo-install/C/TREIBER"}) {
        EXPECT_EQ(fs::status(dir / made).permissions(), fs::perms::owner_all) << made;
    }

    // A file where a folder has to be: refused with the folder that could not be made.
    file("blocked", "", fs::perms::owner_read | fs::perms::owner_write);
    set("XDG_DATA_HOME", (dir / "blocked").string());
    pc::Options refused;
    EXPECT_EQ(pc::apply_default_drives(refused, "kaldo-install", message), 2);
    // The colon right after the path shows that the message names the blocked level itself and not
    // a folder deeper down.
    EXPECT_NE(message.find((dir / "blocked").string() + ":"), std::string::npos) << message;
    EXPECT_NE(message.find("--drive C=DIR"), std::string::npos) << message;
}

TEST_F(OptionsDefaultsTest, AHomeThatDoesNotExistIsRefusedAndNeverMade) {
    file("plain", "", fs::perms::owner_read | fs::perms::owner_write);
    const struct {
        std::optional<std::string> xdg;
        std::string home;     // in dir
        const char* refused;  // why, or nullptr
    } cases[] = {
        {std::nullopt, "gone", " does not exist"},
        {"relative", "gone/deeper", " does not exist"},  // a relative XDG_DATA_HOME does not count
        {std::nullopt, "plain", " is not a folder"},
        // XDG_DATA_HOME names the data folder itself: made, and the missing home left alone.
        {(dir / "xdg").string(), "gone", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.home + " " + c.xdg.value_or("(unset)"));
        set("XDG_DATA_HOME", c.xdg);
        set("HOME", (dir / c.home).string());
        pc::Options options;
        std::string message;
        EXPECT_EQ(pc::apply_default_drives(options, "kaldo-install", message), c.refused ? 2 : 0)
            << message;
        if (c.refused) {
            EXPECT_EQ(message, "no home folder for drive C: (" + (dir / c.home).string() +
                                   c.refused + "); give one with --drive C=DIR");
        } else {
            EXPECT_TRUE(fs::is_directory(dir / "xdg/kaldo-install/C/TREIBER"));
        }
        EXPECT_FALSE(fs::exists(dir / "gone"));
        EXPECT_TRUE(fs::is_regular_file(dir / "plain"));
    }
}

TEST_F(OptionsDefaultsTest, TheDisketteIsFoundBesideTheProgram) {
    // An installed tree (bin/ beside share/kaldo-install/), a source tree with its build
    // folder (build/ beside share/), both at once, and neither.
    const struct {
        const char* made;  // the diskette folder that exists, "" for none
        const char* found;
    } cases[] = {
        {"installed/share/kaldo-install/diskette", "installed/share/kaldo-install/diskette"},
        {"tree/share/diskette", "tree/share/diskette"},
        {"", "none/share/kaldo-install/diskette"},
    };
    for (const auto& c : cases) {
        // The first path component, for example "installed" from
        // "installed/share/kaldo-install/diskette".
        const std::string root = std::string(c.found).substr(0, std::string(c.found).find('/'));
        // bin has to exist even where no diskette does, because a path through "bin/.." resolves
        // only when bin is there.
        fs::create_directories(dir / root / "bin");
        if (*c.made) fs::create_directories(dir / c.made);
        const std::string found = pc::diskette_folder((dir / root / "bin").string());
        // Normalised as text, since the folder in the last case does not exist and canonical would
        // throw. When nothing is found, the installed place is still the answer.
        EXPECT_EQ(fs::path(found).lexically_normal(), (dir / c.found).lexically_normal()) << root;
    }
    // An installed diskette wins over one of a tree at the same place.
    fs::create_directories(dir / "installed/share/diskette");
    EXPECT_EQ(fs::path(pc::diskette_folder((dir / "installed/bin").string())).lexically_normal(),
              (dir / "installed/share/kaldo-install/diskette").lexically_normal());
}

TEST_F(OptionsDefaultsTest, TheDefaultPrinterIsLpWhenItIsOnThePath) {
    set("XDG_DATA_HOME", dir.string());
    const fs::perms exec = fs::perms::owner_all, plain = fs::perms::owner_read;
    const std::string bin = file("bin/lp", "#!/bin/sh\ncat > /dev/null\n", exec).parent_path();
    const std::string plain_lp = file("plain/lp", "", plain).parent_path();
    // A folder usually carries execute bits too, so a check of permissions alone would take this
    // one for a program.
    fs::create_directories(dir / "folder/lp");
    // path becomes PATH, and command is what must be set afterwards, with "" for no printer
    // command. The second row shows that the search goes on past a folder that does not exist.
    const struct {
        std::optional<std::string> path;
        std::vector<std::string> args;
        std::string command;
    } cases[] = {
        {bin, {}, "lp"},
        {"/nonexistent:" + bin, {}, "lp"},
        {"/nonexistent", {}, ""},
        {plain_lp, {}, ""},                        // not executable
        {(dir / "folder").string(), {}, ""},       // a folder named lp
        {bin, {"--printer", "cat -u"}, "cat -u"},  // given
        {bin, {"--printer-file", "lpt1.txt"}, ""},
        {bin, {"--drive", "C=/tmp"}, "lp"},  // whatever the drives
    };
    for (const auto& c : cases) {
        set("PATH", c.path);
        Parsed p = parse(c.args);
        ASSERT_EQ(p.result, 0) << p.message;
        std::string message;
        ASSERT_EQ(pc::apply_default_drives(p.options, "kaldo-install", message), 0) << message;
        EXPECT_EQ(p.options.machine.printer_command, c.command)
            << c.path.value_or("(unset)") << " " << (c.args.empty() ? "" : c.args[0]);
    }
}

TEST_F(OptionsDefaultsTest, ThePrinterIsCheckedAtStart) {
    const fs::path script = file("lpt.sh", "#!/bin/sh\ncat > /dev/null\n", fs::perms::owner_all);
    const fs::path spaced =
        file("my bin/lpt.sh", "#!/bin/sh\ncat > /dev/null\n", fs::perms::owner_all);
    const fs::path text = file("notes.txt", "", fs::perms::owner_read | fs::perms::owner_write);
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = (dir / "missing/lpt1.txt").string();
    const auto cannot_open = [](const std::string& f, int e) {
        return "cannot open the printer file " + f + ": " + std::strerror(e);
    };
    const struct {
        std::vector<std::string> args;
        int result;
        std::string message;
    } cases[] = {
        {{}, 0, ""},
        {{"--printer", "sh -c true"}, 0, ""},
        {{"--printer", script.string() + " -d kaldo"}, 0, ""},
        {{"--printer", "'" + spaced.string() + "' -d 'My Printer'"}, 0, ""},
        {{"--printer", spaced.string()},
         2,
         "printer command not found: " + (dir / "my").string()},  // unquoted: two words
        {{"--printer", "kaldo-no-such-printer -d x"},
         2,
         "printer command not found: kaldo-no-such-printer"},
        {{"--printer", (dir / "nope").string()},
         2,
         "printer command not found: " + (dir / "nope").string()},
        {{"--printer", text.string()},
         2,
         "printer command is not an executable file: " + text.string()},
        {{"--printer", dir.string()},
         2,
         "printer command is not an executable file: " + dir.string()},
        {{"--printer-file", (dir / "new.txt").string()}, 0, ""},
        {{"--printer-file", text.string()}, 0, ""},
        {{"--printer-file", missing}, 2, cannot_open(missing, ENOENT)},
        {{"--printer-file", dir.string()}, 2, cannot_open(dir.string(), EISDIR)},
        {{"--printer-file", fifo.string()}, 2, cannot_open(fifo.string(), ENXIO)},  // no reader
    };
    for (const auto& c : cases) {
        Parsed p = parse(c.args);
        ASSERT_EQ(p.result, 0) << p.message;
        std::string message;
        EXPECT_EQ(pc::check_printer(p.options, message), c.result) << message;
        EXPECT_EQ(message, c.message);
    }
    EXPECT_TRUE(fs::is_regular_file(dir / "new.txt"));  // created at the check
}

}  // namespace

namespace {

// NO_COLOR set and not empty: mono as with --mono; --colors wins over it, never over --mono.
TEST(NoColorTest, MonoUnlessColoursAreAskedFor) {
    // no_color is handed over as an argument, with nullptr for unset, so these cases leave the
    // real environment alone and need no fixture.
    struct Case {
        const char* no_color;
        std::vector<std::string> args;
        bool mono;
    } cases[] = {
        {nullptr, {}, false},
        {"", {}, false},
        {"1", {}, true},
        {"0", {}, true},  // any value but the empty one
        {"1", {"--colors", "256"}, false},
        {"1", {"--colors", "16"}, false},
        {"1", {"--mono", "--colors", "truecolor"}, true},
        {nullptr, {"--mono"}, true},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        ASSERT_EQ(p.result, 0) << p.message;
        // Runs after parsing, because the outcome depends on whether --colors or --mono was on the
        // command line.
        pc::apply_no_color(p.options, c.no_color);
        EXPECT_EQ(p.options.machine.mono, c.mono)
            << (c.no_color ? c.no_color : "unset") << " with " << c.args.size() << " arguments";
    }
}

}  // namespace
