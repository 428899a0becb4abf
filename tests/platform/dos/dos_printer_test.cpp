// LPT1: its status, the text reaching a printer file or a printer command, and sinks that
// stall or outlive their input without holding up the program.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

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

TEST_F(PrinterTest, APrinterCommandGetsTheTextOnItsInputWithoutAShell) {
    // Split into words on blanks and started directly: ';' is part of a file name here.
    const fs::path out = dir / "out.txt", odd = dir / "x;touch";
    config.printer_command = "tee -a " + out.string() + "  " + odd.string();
    start();
    EXPECT_EQ(pc::bios_printer_status(0), 0x90);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pc::dos_write(pc::kHandlePrinter, kText.data(), kText.size()), kText.size());
    pc::shutdown();  // closes its input; the command ends
    EXPECT_EQ(read(out), kTextUtf8 + kTextUtf8 + kTextUtf8);
    EXPECT_EQ(read(odd), read(out));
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

}  // namespace
