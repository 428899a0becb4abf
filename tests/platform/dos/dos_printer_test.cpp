// LPT1: its status, the text reaching a printer file or a printer command, and sinks that
// stall or outlive their input without holding up the program.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/dos/host_path.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Whether the condition comes true within the time (an upper bound, not a speed goal).
template <class F>
bool within(std::chrono::seconds bound, F condition) {
    for (const auto until = Clock::now() + bound; !condition();) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A child of this process: gone once it has ended and been waited for (a zombie still counts).
bool gone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Any process: gone when it has ended (a zombie that is not ours to wait for counts as ended).
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

// Seconds since start, for bounds.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A write that blocks would hang the test: SIGALRM ends it instead.
struct Watchdog {
    Watchdog() { ::alarm(120); }
    ~Watchdog() { ::alarm(0); }
};

struct PrinterTest : DosTest {
    // An executable shell script in the test folder.
    fs::path script(const std::string& name, const std::string& body) {
        const fs::path path = write(name, "#!/bin/sh\n" + body);
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    // The pid a script wrote into the file, once it is there.
    pid_t pid_in(const fs::path& file) {
        pid_t pid = 0;
        EXPECT_TRUE(within(10s, [&] {
            std::ifstream in(file);
            return static_cast<bool>(in >> pid);
        })) << file;
        return pid;
    }
    static std::size_t print(const std::string& text) {
        return pc::dos_write(pc::kHandlePrinter, text.data(), text.size());
    }
};

// "Grüße" TAB "─OK" CR LF FF in code page 437.
const std::string kText =
    "Gr\x81\xE1"
    "e\t\xC4OK\r\n\f";
const std::string kTextUtf8 = "Grüße\t─OK\r\n\f";

TEST_F(PrinterTest, PrinterStatusFollowsTheSink) {
    mkdir("spool");
    const struct {
        std::string command, file;
        uint8_t status;
    } cases[] = {
        {"", "", 0x08},
        {"", (dir / "spool/lpt1.txt").string(), 0x90},
        {"", (dir / "missing/lpt1.txt").string(), 0x08},
        {"cat", "", 0x90},
        {"  cat  -u ", "", 0x90},
        {"kaldo-no-such-printer", "", 0x08},
        {(dir / "spool").string(), "", 0x08},  // a directory is no command
        {"/bin/sh", "", 0x90},
    };
    for (const auto& c : cases) {
        config.printer_command = c.command;
        config.printer_file = c.file;
        start();
        EXPECT_EQ(pc::bios_printer_status(0), c.status) << c.command << c.file;
        for (const uint8_t port : {1, 2})
            EXPECT_EQ(pc::bios_printer_status(port), 0x08);
    }
    // Nothing to print to: the text is not taken.
    config.printer_command.clear();
    config.printer_file.clear();
    start();
    EXPECT_EQ(pc::dos_write(pc::kHandlePrinter, kText.data(), kText.size()), 0u);
}

TEST_F(PrinterTest, PrintedTextIsAppendedToThePrinterFile) {
    const fs::path file = write("lpt1.txt", "before\n");
    config.printer_file = file.string();
    for (const bool raw : {false, true}) {
        config.printer_raw = raw;
        start();
        ASSERT_EQ(pc::bios_printer_status(0), 0x90);
        EXPECT_EQ(pc::dos_write(pc::kHandlePrinter, kText.data(), kText.size()), kText.size());
        EXPECT_EQ(pc::dos_write(pc::kHandlePrinter, "\x7F\x1B", 2), 2u);  // controls as they are
        pc::shutdown();
    }
    EXPECT_EQ(read(file), "before\n" + kTextUtf8 + "\x7F\x1B" + kText + "\x7F\x1B");
}

// The words as dash gives them (printf '[%s]' LINE), but for what a shell would expand or run:
// that stays as it is.
TEST(CommandLineWordsTest, ACommandLineIsSplitAsAShellSplitsItWithoutExpanding) {
    using Words = std::vector<std::string>;
    const struct {
        const char* line;
        Words words;
    } cases[] = {
        {"lp -d 'My Printer'", {"lp", "-d", "My Printer"}},
        {"lp -d \"My Printer\"", {"lp", "-d", "My Printer"}},
        {"lp -d My\\ Printer", {"lp", "-d", "My Printer"}},
        {"  lp\t\t-d  x \n", {"lp", "-d", "x"}},
        {"a'b'\"c\"d", {"abcd"}},
        {"'' \"\" a''b", {"", "", "ab"}},
        {"'it\\s' \"it's\" it\\'s", {"it\\s", "it's", "it's"}},
        {"'say \"hi\"' \"say 'hi'\"", {"say \"hi\"", "say 'hi'"}},
        // In double quotes a backslash takes $ ` " \ as they are and removes a newline; before
        // any other character it stays.
        {"\"\\$ \\` \\\" \\\\ \\a \\n\"", {"$ ` \" \\ \\a \\n"}},
        {"\"x\\\ny\" x\\\ny", {"xy", "xy"}},
        {"a \\\n b", {"a", "b"}},  // a continued line makes no word
        {"a\\\\b c\\", {"a\\b", "c\\"}},
        // Nothing expanded, no operators, no comments: there is no shell.
        {"lp $HOME ~ * `id` $(id) a;b | # x",
         {"lp", "$HOME", "~", "*", "`id`", "$(id)", "a;b", "|", "#", "x"}},
        {"", {}},
        {" \t\n", {}},
    };
    for (const auto& c : cases) {
        Words words{"left over"};
        EXPECT_TRUE(pc::split_command_line(c.line, words)) << c.line;
        EXPECT_EQ(words, c.words) << c.line;
    }
    for (const char* open : {"lp 'My Printer", "lp \"My Printer", "lp \"a\\\"", "'", "a\"b"}) {
        Words words;
        EXPECT_FALSE(pc::split_command_line(open, words)) << open;
    }
}

TEST_F(PrinterTest, APrinterCommandGetsTheTextOnItsInputWithoutAShell) {
    // Split into words as a shell splits them and started directly: ';' is part of a file
    // name here, and a quoted blank too.
    const fs::path out = dir / "out.txt", odd = dir / "x;touch", spaced = dir / "My Printer";
    config.printer_command =
        "tee -a " + out.string() + "  " + odd.string() + " '" + spaced.string() + "'";
    start();
    EXPECT_EQ(pc::bios_printer_status(0), 0x90);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pc::dos_write(pc::kHandlePrinter, kText.data(), kText.size()), kText.size());
    pc::shutdown();  // closes its input; the command ends
    EXPECT_EQ(read(out), kTextUtf8 + kTextUtf8 + kTextUtf8);
    EXPECT_EQ(read(odd), read(out));
    EXPECT_EQ(read(spaced), read(out));
    EXPECT_FALSE(fs::exists(dir / "touch"));
}

TEST_F(PrinterTest, AFormFeedHandsThePrintoutToTheCommandAtOnce) {
    // A spooler takes a job at the end of its input: each printout is one run of the command.
    const fs::path jobs = dir / "jobs";
    fs::create_directory(jobs);
    const fs::path script = dir / "spool.sh";
    {
        std::ofstream s(script);
        s << "#!/bin/sh\nf=$(mktemp " << jobs.string() << "/job.XXXXXX)\ncat > \"$f\"\n";
    }
    fs::permissions(script, fs::perms::owner_all);
    config.printer_command = script.string();
    start();
    const std::string page = "Seite\n\f";
    ASSERT_EQ(pc::dos_write(pc::kHandlePrinter, page.data(), page.size()), page.size());
    ASSERT_EQ(pc::dos_write(pc::kHandlePrinter, page.data(), page.size()), page.size());
    // The second printout started a new run only after the first had its input closed.
    EXPECT_EQ(pc::bios_printer_status(0), 0x90);
    pc::shutdown();
    int count = 0;
    for (const auto& e : fs::directory_iterator(jobs)) {
        EXPECT_EQ(read(e.path()), page);
        ++count;
    }
    EXPECT_EQ(count, 2);
}

TEST_F(PrinterTest, APrinterCommandThatEndsEarlyDoesNotEndTheProgram) {
    struct sigaction current {};
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &current), 0);
    ASSERT_EQ(current.sa_handler, SIG_DFL);  // so a SIGPIPE would end this test
    const Watchdog watchdog;
    config.printer_command = "true";
    start();
    const std::string chunk(64 * 1024, 'x');
    int refused = 0;
    for (int i = 0; i < 40; ++i) {
        if (print(chunk) == 0) ++refused;
    }
    // More than the buffer holds: once the command has gone the rest of the printout is lost.
    EXPECT_GT(refused, 0);
    EXPECT_EQ(pc::bios_printer_status(0), 0x08);  // while that printout lasts
    print("\f");
    // The failure was told; the next printout starts the command again.
    EXPECT_TRUE(within(10s, [] { return pc::bios_printer_status(0) == 0x90; }));
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST_F(PrinterTest, ASinkThatTakesNothingTimesOutAndLosesTheRestOfThatPrintout) {
    const Watchdog watchdog;
    // The first run never reads its input; the second one takes the text.
    const fs::path out = dir / "out.txt", first = dir / "first.pid";
    config.printer_command =
        script("lpt.sh", "if [ -e " + first.string() + " ]; then exec cat >> " + out.string() +
                             "; fi\necho $$ > " + first.string() + "\nexec sleep 100\n")
            .string();
    start();
    ASSERT_EQ(pc::bios_printer_status(0), 0x90);
    const std::string line = std::string(2047, 'x') + "\n";
    const auto t0 = Clock::now();
    std::size_t taken = 0;
    for (int i = 0; i < 100; ++i)
        taken += print(line);
    EXPECT_EQ(taken, 100 * line.size());  // 200 KB taken without waiting for the sink
    EXPECT_LT(seconds_since(t0), 10);
    const pid_t stalled = pid_in(first);
    EXPECT_TRUE(within(10s, [] { return pc::bios_printer_status(0) == 0x11; }));
    // The rest of the printout up to its form feed is lost, and the command is ended.
    EXPECT_EQ(print("lost\n"), 0u);
    EXPECT_EQ(print("\f"), 0u);
    EXPECT_TRUE(within(10s, [&] { return gone(stalled); }));
    EXPECT_EQ(pc::bios_printer_status(0), 0x90);  // the time-out has been told: try again
    EXPECT_EQ(print("Seite 2\n\f"), 9u);
    pc::shutdown();
    const std::string printed = read(out);
    EXPECT_TRUE(printed == "Seite 2\n\f") << printed.size() << " bytes printed";
}

TEST_F(PrinterTest, APrinterFileThatTakesNothingTimesOutToo) {
    const Watchdog watchdog;
    // A named pipe: without a reader it cannot be used; with one that never reads it stalls.
    const fs::path fifo = dir / "lpt1";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    config.printer_file = fifo.string();
    start();
    EXPECT_EQ(pc::bios_printer_status(0), 0x08);
    pc::shutdown();
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    start();
    ASSERT_EQ(pc::bios_printer_status(0), 0x90);
    const std::string text(200 * 1024, 'x');
    const auto t0 = Clock::now();
    EXPECT_EQ(print(text), text.size());
    EXPECT_LT(seconds_since(t0), 10);
    EXPECT_TRUE(within(10s, [] { return pc::bios_printer_status(0) == 0x11; }));
    EXPECT_EQ(print("\f"), 0u);
    const auto t1 = Clock::now();
    pc::shutdown();
    EXPECT_LT(seconds_since(t1), 10);
    ::close(reader);
}

TEST_F(PrinterTest, APrintoutThatFailedMakesTheNextOneFindThePrinterNotReady) {
    const Watchdog watchdog;
    const fs::path pid_file = dir / "lpt.pid", child_file = dir / "child.pid";
    const std::string record = "echo $$ > " + pid_file.string() + "\n";
    const struct {
        const char* what;
        std::string body;
        uint8_t after;  // the status of the printout after it
        bool child;     // the script leaves a child of its own
    } cases[] = {
        {"takes it and ends well", record + "cat > /dev/null\n", 0x90, false},
        {"ends with a failure", record + "cat > /dev/null\nexit 3\n", 0x08, false},
        {"dies by a signal", record + "cat > /dev/null\nkill -KILL $$\n", 0x08, false},
        {"never reads", record + "exec sleep 100\n", 0x08, false},
        {"outlives its input",
         record + "cat > /dev/null\nsleep 100 & echo $! > " + child_file.string() + "\nwait\n",
         0x08, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(pid_file);
        fs::remove(child_file);
        config.printer_command = script("lpt.sh", c.body).string();
        start();
        ASSERT_EQ(pc::bios_printer_status(0), 0x90);
        print("Seite\n\f");
        const pid_t pid = pid_in(pid_file);
        const pid_t child = c.child ? pid_in(child_file) : 0;
        // Within the bound the command has ended (or was ended) and been waited for.
        EXPECT_TRUE(within(10s, [&] { return gone(pid); }));
        if (c.child) {
            EXPECT_TRUE(within(10s, [&] { return ended(child); }));
        }
        EXPECT_EQ(pc::bios_printer_status(0), c.after);
        EXPECT_EQ(pc::bios_printer_status(0), 0x90);  // told once; it may try again
        pc::shutdown();
    }
}

TEST_F(PrinterTest, AFailedPrintoutIsToldEvenWhenTheNextOneWentWell) {
    const Watchdog watchdog;
    // The first run fails, the second one ends well.
    const fs::path runs = dir / "runs";
    config.printer_command =
        script("lpt.sh", "echo $$ >> " + runs.string() + "\ncat > /dev/null\n[ $(wc -l < " +
                             runs.string() + ") -gt 1 ]\n")
            .string();
    start();
    ASSERT_EQ(pc::bios_printer_status(0), 0x90);
    print("1\f2\f");
    EXPECT_TRUE(within(10s, [&] {
        std::ifstream in(runs);
        pid_t a = 0, b = 0;
        return in >> a >> b && gone(a) && gone(b);
    }));
    EXPECT_EQ(pc::bios_printer_status(0), 0x08);
    EXPECT_EQ(pc::bios_printer_status(0), 0x90);
}

TEST_F(PrinterTest, TheShutdownEndsAPrinterCommandWithinItsBound) {
    const Watchdog watchdog;
    const fs::path pid_file = dir / "lpt.pid";
    const std::string record = "echo $$ >> " + pid_file.string() + "\n";  // one line a run
    const struct {
        const char* what;
        std::string body, text;
    } cases[] = {
        {"never reads, text waiting", record + "exec sleep 100\n", std::string(200000, 'x')},
        {"outlives its input", record + "cat > /dev/null\nexec sleep 100\n", "Seite\n\f"},
        {"a printout without its form feed", record + "cat > /dev/null\n", "Seite\n"},
        {"takes its text slowly",
         record + "while :; do dd bs=8k count=1 2>/dev/null; sleep 1; done\n",
         std::string(200000, 'x')},
        // The shutdown's few seconds are for all of them, not for each.
        {"printouts waiting behind one that outlives its input",
         record + "cat > /dev/null\nexec sleep 100\n", "1\f2\f3\f4\f5\f6\f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(pid_file);
        config.printer_command = script("lpt.sh", c.body).string();
        start();
        EXPECT_EQ(print(c.text), c.text.size());
        const pid_t pid = pid_in(pid_file);
        const auto t0 = Clock::now();
        pc::shutdown();
        EXPECT_LT(seconds_since(t0), 10);
        EXPECT_TRUE(gone(pid));  // ended and waited for by the shutdown itself
        // Printouts still waiting when the time is over are not started only to be ended.
        const std::string runs = read(pid_file);
        EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), 1) << runs;
    }
}

TEST_F(PrinterTest, APrinterFileThatCanNoLongerBeWrittenIsNotReady) {
    const Watchdog watchdog;
    // Taken away between two printouts: the folder removed, or the file replaced by a folder.
    for (const bool ordner : {false, true}) {
        SCOPED_TRACE(ordner ? "replaced by a folder" : "its folder removed");
        const fs::path spool = mkdir("spool"), file = spool / "lpt1.txt";
        config.printer_file = file.string();
        start();
        ASSERT_EQ(pc::bios_printer_status(0), 0x90);
        EXPECT_EQ(print("Seite 1\n\f"), 9u);
        ASSERT_TRUE(within(10s, [&] { return read(file) == "Seite 1\n\f"; }));
        fs::remove_all(ordner ? file : spool);
        if (ordner) fs::create_directory(file);
        EXPECT_EQ(pc::bios_printer_status(0), 0x08);
        // Back again: ready, and the next printout reaches the new file.
        fs::remove_all(spool);
        fs::create_directory(spool);
        EXPECT_EQ(pc::bios_printer_status(0), 0x90);
        EXPECT_EQ(print("Seite 2\n\f"), 9u);
        pc::shutdown();
        EXPECT_EQ(read(file), "Seite 2\n\f");
        fs::remove_all(spool);
    }
    // A device that takes nothing: the printout fails, the next one finds it not ready.
    config.printer_file = "/dev/full";
    start();
    ASSERT_EQ(pc::bios_printer_status(0), 0x90);
    print("Seite\n\f");
    EXPECT_TRUE(within(10s, [] { return pc::printer_failures() == 1; }));
    EXPECT_EQ(pc::bios_printer_status(0), 0x08);
    EXPECT_EQ(pc::bios_printer_status(0), 0x90);
}

TEST_F(PrinterTest, FailedPrintoutsAreCountedForTheEndOfTheProgram) {
    const Watchdog watchdog;
    const fs::path runs = dir / "runs";
    // The second and third runs fail.
    config.printer_command =
        script("lpt.sh", "cat > /dev/null\necho x >> " + runs.string() + "\nn=$(wc -l < " +
                             runs.string() + ")\n[ $n -eq 1 ] || [ $n -gt 3 ]\n")
            .string();
    start();
    EXPECT_EQ(pc::printer_failures(), 0);
    print("1\f2\f3\f4\f");
    EXPECT_TRUE(within(10s, [&] { return read(runs) == "x\nx\nx\nx\n"; }));
    pc::shutdown();  // the count outlives the machine: the host reports it after the end
    EXPECT_EQ(pc::printer_failures(), 2);
    start();  // a new machine counts afresh
    EXPECT_EQ(pc::printer_failures(), 0);
}

// lp on its own prints to CUPS's default destination: without one, LPT1 is not ready, so that
// F8 gives the printer notice instead of a printout that is lost. lp and lpstat here are
// scripts on a PATH of the test's own.
TEST_F(PrinterTest, LpWithoutADefaultDestinationIsNotReady) {
    const Watchdog watchdog;
    const fs::path bin = mkdir("bin"), runs = dir / "lpstat.runs", took = dir / "lp.took";
    for (const char* tool : {"cat", "sleep"})
        fs::create_symlink(pc::find_program(tool), bin / tool);
    script("bin/lp", "cat > " + took.string() + "\n");
    const EnvSetting path("PATH", bin.string()), locale("LC_ALL", "de_DE.UTF-8");
    const std::string record = "echo \"$@\" >> " + runs.string() + "\n";
    const struct {
        const char* what;
        std::optional<std::string> lpstat;  // its body; none: no lpstat
        uint8_t status;
        std::string reason;
    } cases[] = {
        // Its words are read in the C locale.
        {"no destination",
         "[ \"$LC_ALL\" = C ] && echo 'no system default destination' || echo 'kein Ziel'\n", 0x08,
         "lpstat -d: no system default destination"},
        {"LPDEST names none",
         "echo 'LPDEST environment variable names default destination that does not exist.'\n",
         0x08,
         "lpstat -d: LPDEST environment variable names default destination that does not exist."},
        {"a destination", "echo 'system default destination: Buero'\n", 0x90, ""},
        {"other words", "echo 'lpstat: Bad file descriptor' >&2\nexit 1\n", 0x90, ""},
        {"no answer in time", "echo $$ > " + (dir / "lpstat.pid").string() + "\nexec sleep 100\n",
         0x90, ""},
        {"no lpstat", std::nullopt, 0x90, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(bin / "lpstat");
        fs::remove(runs);
        if (c.lpstat) script("bin/lpstat", record + *c.lpstat);
        config.printer_command = "lp";
        start();
        EXPECT_FALSE(fs::exists(runs));  // not at start
        const auto t0 = Clock::now();
        EXPECT_EQ(pc::bios_printer_status(0), c.status);
        EXPECT_LT(seconds_since(t0), 10);
        EXPECT_EQ(pc::printer_unready_reason(), c.reason);
        if (c.lpstat) {
            EXPECT_EQ(read(runs), "-d\n");
        }
        if (fs::exists(dir / "lpstat.pid")) {
            EXPECT_TRUE(gone(pid_in(dir / "lpstat.pid")));  // ended and waited for
            fs::remove(dir / "lpstat.pid");
        }
        pc::shutdown();
    }
    EXPECT_FALSE(fs::exists(took));

    // Asked again while there is none: a destination set up meanwhile is taken; once there is
    // one, lpstat is not asked again.
    script("bin/lpstat", record + "[ -e " + (dir / "set").string() +
                             " ] && echo 'system default destination: Buero' || echo 'no "
                             "system default destination'\n");
    fs::remove(runs);
    start();
    EXPECT_EQ(pc::bios_printer_status(0), 0x08);
    EXPECT_EQ(pc::bios_printer_status(0), 0x08);
    write("set", "");
    EXPECT_EQ(pc::bios_printer_status(0), 0x90);
    EXPECT_EQ(pc::printer_unready_reason(), "");
    EXPECT_EQ(pc::bios_printer_status(0), 0x90);
    EXPECT_EQ(read(runs), "-d\n-d\n-d\n");
    EXPECT_EQ(print("Seite\n\f"), 7u);
    pc::shutdown();
    EXPECT_EQ(read(took), "Seite\n\f");

    // Any other printer command is not asked about.
    fs::remove(runs);
    for (const char* command : {"lp -d Buero", "cat"}) {
        config.printer_command = command;
        start();
        EXPECT_EQ(pc::bios_printer_status(0), 0x90) << command;
        pc::shutdown();
    }
    EXPECT_FALSE(fs::exists(runs));
}

// The end of the program says why a printout failed: the command's own words on its error
// output (kept up to a bound, and taken as it writes them, so that it never waits for room
// there), else how it ended.
TEST_F(PrinterTest, AFailedPrintoutKeepsItsReason) {
    const Watchdog watchdog;
    const fs::path out = dir / "out.txt";
    const struct {
        const char* what;
        std::string body;
        std::string reason;  // with "SCRIPT" for the script's path
    } cases[] = {
        {"says why", "cat > /dev/null\necho 'lp: Error - No default destination.' >&2\nexit 1\n",
         "lp: Error - No default destination."},
        {"says it in lines, with controls",
         "cat > /dev/null\nprintf ' eins \\n\\n\\tzwei\\033[2J\\r\\n' >&2\nexit 1\n",
         "eins; zwei [2J"},
        {"says nothing", "cat > /dev/null\nexit 3\n", "SCRIPT ended with exit status 3"},
        {"dies", "cat > /dev/null\nkill -KILL $$\n",
         "SCRIPT was ended by signal 9 (" + std::string(strsignal(SIGKILL)) + ")"},
        {"never reads", "exec sleep 100\n", "SCRIPT took nothing for 3 seconds"},
        {"runs on", "cat > /dev/null\nexec sleep 100\n",
         "SCRIPT ran on for 3 seconds after its printout and was ended"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = script("lpt.sh", c.body).string();
        config.printer_command = path;
        start();
        ASSERT_EQ(pc::bios_printer_status(0), 0x90);
        print(std::string(100000, 'x') + "\f");
        EXPECT_TRUE(within(20s, [] { return pc::printer_failures() == 1; }));
        std::string reason = c.reason;
        if (const auto at = reason.find("SCRIPT"); at != std::string::npos)
            reason.replace(at, 6, path);
        EXPECT_EQ(pc::printer_failure_reason(), reason);
        pc::shutdown();
        EXPECT_EQ(pc::printer_failure_reason(), reason);  // kept for the end of the program
    }

    // A megabyte on its error output before it reads: the printout goes through.
    config.printer_command =
        script("lpt.sh", "head -c 1000000 /dev/zero | tr '\\0' e >&2\ncat > " + out.string() + "\n")
            .string();
    start();
    EXPECT_EQ(print("Seite\n\f"), 7u);
    EXPECT_TRUE(within(20s, [&] { return read(out) == "Seite\n\f"; }));
    pc::shutdown();
    EXPECT_EQ(pc::printer_failures(), 0);
    // When it fails after that, a few KB of it are the reason.
    config.printer_command =
        script("lpt.sh", "cat > /dev/null\nhead -c 1000000 /dev/zero | tr '\\0' e >&2\nexit 1\n")
            .string();
    start();
    print("Seite\n\f");
    EXPECT_TRUE(within(20s, [] { return pc::printer_failures() == 1; }));
    const std::string reason = pc::printer_failure_reason();
    EXPECT_EQ(reason, std::string(4096, 'e') + " ...");
    pc::shutdown();

    // A file: what writing it said.
    config.printer_command.clear();
    config.printer_file = "/dev/full";
    start();
    print("Seite\n\f");
    EXPECT_TRUE(within(10s, [] { return pc::printer_failures() == 1; }));
    EXPECT_EQ(pc::printer_failure_reason(),
              "cannot write to /dev/full: " + std::string(std::strerror(ENOSPC)));
}

}  // namespace
