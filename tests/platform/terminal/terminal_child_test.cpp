// A child program on the terminal host when the host is ended by a signal: the host
// (childtest_prog) runs on a pseudo-terminal of its own, starts a program that leaves processes
// deaf to SIGHUP and SIGTERM behind, and is then ended; nothing of that program may outlive it.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/processes.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string test_program() {
    const char* build = std::getenv("KALDO_BUILD_DIR");
    if (build != nullptr) return std::string(build) + "/childtest_prog";
    return fs::read_symlink("/proc/self/exe").parent_path() / "childtest_prog";
}

using kaldo_test::gone;
using kaldo_test::pids_in;

// This process takes whatever the host leaves behind when it ends (instead of init, which may
// not be there to reap), so that a survivor is seen as one and a zombie does not linger.
struct Subreaper {
    Subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1UL, 0, 0, 0); }
    ~Subreaper() {
        reap();
        ::prctl(PR_SET_CHILD_SUBREAPER, 0UL, 0, 0, 0);
    }
    static void reap() {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
};

struct TerminalChildTest : ::testing::Test {
    fs::path dir, pids;
    pid_t host = -1;
    int master = -1;
    std::string screen;  // what the host has written

    void SetUp() override {
        char tmpl[] = "/tmp/kaldo-termchild.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        pids = dir / "pids";
        fs::create_directories(dir / "c");
    }
    void TearDown() override {
        if (master >= 0) ::close(master);
        if (host > 0) {
            ::kill(host, SIGKILL);
            ::waitpid(host, nullptr, 0);
        }
        for (const pid_t pid : pids_in(pids))
            ::kill(pid, SIGKILL);  // survivors, should there be any
        Subreaper::reap();
        fs::remove_all(dir);
    }

    void script(const std::string& name, const std::string& body) {
        const fs::path p = dir / "c" / name;
        std::ofstream(p) << "#!/bin/sh\n" << body;
        fs::permissions(p, fs::perms(0755));
    }

    // The host on a terminal of its own, with CHILDTEST_LINE as the line Ctrl+R runs.
    void start(const std::string& line) {
        const std::string prog = test_program(), drive = "C=" + (dir / "c").string();
        winsize ws{};
        ws.ws_col = 80;
        ws.ws_row = 25;
        host = ::forkpty(&master, nullptr, nullptr, &ws);
        ASSERT_GE(host, 0);
        if (host == 0) {
            ::setenv("CHILDTEST_LINE", line.c_str(), 1);
            ::setenv("KALDO_PIDS", pids.c_str(), 1);
            ::setenv("HOME", dir.c_str(), 1);
            const char* argv[] = {prog.c_str(), "--drive", drive.c_str(),
                                  "--start",    "C:\\",    nullptr};
            ::execv(prog.c_str(), const_cast<char**>(argv));
            ::_exit(127);
        }
    }
    // Reads what the host writes (so that it never waits for the terminal) for a moment.
    void drain() {
        pollfd p{master, POLLIN, 0};
        char buf[4096];
        ssize_t n = 0;
        if (master >= 0 && ::poll(&p, 1, 20) > 0 && (n = ::read(master, buf, sizeof buf)) > 0)
            screen.append(buf, static_cast<std::size_t>(n));
        else
            std::this_thread::sleep_for(10ms);
    }
    template <class F>
    bool drain_until(std::chrono::seconds bound, F condition) {
        for (const auto until = Clock::now() + bound; !condition(); drain()) {
            if (Clock::now() > until) return false;
        }
        return true;
    }
    void type(const std::string& bytes) {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
};

TEST_F(TerminalChildTest, NothingOfAChildProgramOutlivesTheHostEndedByASignal) {
    // What it leaves ignores SIGHUP and SIGTERM, and so does the program itself.
    script("BLEIB", "echo $$ >> \"$KALDO_PIDS\"\nexec sleep 1000\n");
    script("LASS.EXE",
           "b=\"$(dirname \"$0\")/BLEIB\"\n"
           "trap '' HUP TERM\n"
           "\"$b\" &\n"
           "nohup \"$b\" >/dev/null 2>&1 &\n"
           "setsid \"$b\" &\n"
           "setsid sh -c '\"$0\" & exec \"$0\"' \"$b\" &\n"
           "until [ \"$(wc -l < \"$KALDO_PIDS\")\" -ge 5 ]; do sleep 0.02; done 2>/dev/null\n"
           "exec \"$b\"\n");
    const struct {
        const char* what;
        int sig;
        bool hang_up;  // the terminal closes rather than a signal being sent
    } cases[] = {
        {"SIGTERM", SIGTERM, false},
        {"SIGHUP", SIGHUP, false},
        {"the terminal closes", SIGHUP, true},
    };
    const Subreaper subreaper;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(pids);
        start("C:\\LASS.EXE");
        // Its screen up, Ctrl+R starts the program; all six are there once the file says so.
        screen.clear();
        ASSERT_TRUE(drain_until(10s, [&] { return screen.find("childtest") != screen.npos; }));
        type("\x12");
        ASSERT_TRUE(drain_until(10s, [&] { return pids_in(pids).size() >= 6; }));
        const std::vector<pid_t> left = pids_in(pids);
        if (c.hang_up) {
            ::close(master);
            master = -1;
        } else {
            ::kill(host, c.sig);
        }
        int status = 0;
        const auto t0 = Clock::now();
        EXPECT_TRUE(drain_until(10s, [&] { return ::waitpid(host, &status, WNOHANG) == host; }));
        EXPECT_LT(Clock::now() - t0, 5s);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        host = -1;
        EXPECT_EQ(screen.find("Sanitizer"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("runtime error"), std::string::npos) << screen;
        // Gone at once, not when something else gets round to them.
        for (int i = 0; i < 50; ++i) {
            Subreaper::reap();
            bool all = true;
            for (const pid_t pid : left)
                all = all && gone(pid);
            if (all) break;
            std::this_thread::sleep_for(10ms);
        }
        for (const pid_t pid : left)
            EXPECT_TRUE(gone(pid)) << pid;
        if (master >= 0) ::close(master);
        master = -1;
        for (const pid_t pid : left)
            ::kill(pid, SIGKILL);
        Subreaper::reap();
    }
}

// The DOS shell is the user's: a job started there on purpose outlives the shell and the
// host, also when the host is ended by a signal.
TEST_F(TerminalChildTest, TheUsersNohupJobFromTheDosShellStays) {
    const Subreaper subreaper;
    ::setenv("SHELL", "/bin/sh", 1);
    start("command");
    ::unsetenv("SHELL");
    ASSERT_TRUE(drain_until(10s, [&] { return screen.find("childtest") != screen.npos; }));
    type("\x12");
    std::this_thread::sleep_for(500ms);
    type("nohup sleep 1000 >/dev/null 2>&1 & echo $! > " + pids.string() + "; exit\r");
    ASSERT_TRUE(drain_until(10s, [&] { return screen.find("RUN 0") != screen.npos; }));
    ASSERT_EQ(pids_in(pids).size(), 1u) << screen;
    ::kill(host, SIGTERM);
    int status = 0;
    EXPECT_TRUE(drain_until(10s, [&] { return ::waitpid(host, &status, WNOHANG) == host; }));
    host = -1;
    std::this_thread::sleep_for(300ms);
    Subreaper::reap();
    EXPECT_FALSE(gone(pids_in(pids)[0]));
}

}  // namespace
