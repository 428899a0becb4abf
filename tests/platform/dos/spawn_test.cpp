#include "platform/dos/spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/host_path.h"

namespace {

namespace fs = std::filesystem;

struct Args {
    explicit Args(std::vector<std::string> w) : words(std::move(w)) {
        for (auto& s : words)
            ptrs.push_back(s.data());
        ptrs.push_back(nullptr);
    }
    std::vector<std::string> words;
    std::vector<char*> ptrs;
};

// A process that waits to be looked at, then ended by the test.
struct Sleeper {
    explicit Sleeper(pc::SpawnRequest r) : args({"sleep", "30"}) {
        r.path = pc::find_program("sleep");
        r.argv = args.ptrs.data();
        result = pc::spawn(r);
    }
    ~Sleeper() {
        if (result.pid <= 0) return;
        ::kill(result.pid, SIGKILL);
        ::waitpid(result.pid, nullptr, 0);
    }
    Args args;
    pc::SpawnResult result;
};

std::string proc_line(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + ":", 0) == 0) return line.substr(key.size() + 1);
    return "?";
}

class SpawnTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/spawn_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

TEST_F(SpawnTest, AFailedExecIsReportedWithItsReasonAndLeavesNoProcess) {
    const std::string plain = dir + "/plain", script = dir + "/script";
    std::ofstream(plain) << "text\n";
    std::ofstream(script) << "#!/no/such/interpreter\n";
    ::chmod(script.c_str(), 0755);
    struct Case {
        std::string path;
        int error;
    } cases[] = {{dir + "/missing", ENOENT}, {plain, EACCES}, {dir, EACCES}, {script, ENOENT}};
    for (const Case& c : cases) {
        for (const pc::SpawnMode mode : {pc::SpawnMode::Pty, pc::SpawnMode::Detached}) {
            Args args({c.path});
            pc::SpawnRequest r;
            r.mode = mode;
            r.path = c.path;
            r.argv = args.ptrs.data();
            const pc::SpawnResult result = pc::spawn(r);
            EXPECT_EQ(result.pid, -1) << c.path;
            EXPECT_EQ(result.exec_error, c.error) << c.path;
            errno = 0;
            EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child was left: " << c.path;
            EXPECT_EQ(errno, ECHILD);
        }
    }
}

TEST_F(SpawnTest, OnlyTheThreeGivenDescriptorsReachTheProgramWithDefaultSignals) {
    const int stray = ::open("/dev/null", O_RDONLY);  // not close-on-exec
    ASSERT_GE(stray, 3);
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    struct sigaction old_usr1 {
    }, old_pipe{};
    ::sigaction(SIGUSR1, &ign, &old_usr1);
    ::sigaction(SIGPIPE, &ign, &old_pipe);
    sigset_t term, old_mask;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, &old_mask);
    for (const pc::SpawnMode mode : {pc::SpawnMode::Pty, pc::SpawnMode::Detached}) {
        pc::SpawnRequest r;
        r.mode = mode;
        Sleeper s(r);
        ASSERT_GT(s.result.pid, 0);
        EXPECT_EQ(proc_line(s.result.pid, "SigIgn"), "\t0000000000000000");
        EXPECT_EQ(proc_line(s.result.pid, "SigBlk"), "\t0000000000000000");
    }
    // ls opens the folder it lists as the lowest free descriptor: 3 when it got 0, 1 and 2 only.
    for (const pc::SpawnMode mode : {pc::SpawnMode::Pty, pc::SpawnMode::Detached}) {
        int p[2];
        ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
        Args args({"ls", "-1", "/proc/self/fd"});
        pc::SpawnRequest r;
        r.mode = mode;
        r.path = pc::find_program("ls");
        r.argv = args.ptrs.data();
        r.out = p[1];
        const pc::SpawnResult result = pc::spawn(r);
        ::close(p[1]);
        ASSERT_GT(result.pid, 0);
        std::string listing;
        char buf[256];
        for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;)
            listing.append(buf, static_cast<std::size_t>(n));
        ::close(p[0]);
        ::waitpid(result.pid, nullptr, 0);
        EXPECT_EQ(listing, "0\n1\n2\n3\n");
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ::sigaction(SIGUSR1, &old_usr1, nullptr);
    ::sigaction(SIGPIPE, &old_pipe, nullptr);
    ::close(stray);
}

TEST_F(SpawnTest, DetachedRunsInAGroupOfItsOwnReadingThePipeItIsGiven) {
    int p[2];
    ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
    const std::string out = dir + "/out";
    Args args({"sh", "-c", "cat > '" + out + "'"});
    pc::SpawnRequest r;
    r.mode = pc::SpawnMode::Detached;
    r.path = pc::find_program("sh");
    r.argv = args.ptrs.data();
    r.in = p[0];
    const pc::SpawnResult result = pc::spawn(r);
    ::close(p[0]);
    ASSERT_GT(result.pid, 0);
    EXPECT_EQ(::getpgid(result.pid), result.pid);
    EXPECT_EQ(::getsid(result.pid), ::getsid(0));
    ASSERT_EQ(::write(p[1], "Seite 1\f", 8), 8);
    ::close(p[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(result.pid, &status, 0), result.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "Seite 1\f");
}

TEST_F(SpawnTest, PtyMakesASessionWithThePseudoTerminalAsItsControllingTerminal) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(slave, &st), 0);
    pc::SpawnRequest r;
    r.mode = pc::SpawnMode::Pty;
    r.in = r.out = r.err = slave;
    r.dir = dir;
    {
        Sleeper s(r);
        ASSERT_GT(s.result.pid, 0);
        EXPECT_EQ(::getsid(s.result.pid), s.result.pid);
        // Field 7 of /proc/PID/stat: the controlling terminal, encoded as the kernel does.
        std::ifstream in("/proc/" + std::to_string(s.result.pid) + "/stat");
        std::string line;
        std::getline(in, line);
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string state;
        long ppid = 0, pgrp = 0, session = 0, tty_nr = 0;
        fields >> state >> ppid >> pgrp >> session >> tty_nr;
        const unsigned maj = major(st.st_rdev), min = minor(st.st_rdev);
        EXPECT_EQ(tty_nr, long((min & 0xff) | (maj << 8) | ((min & ~0xffu) << 12)));
        EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(s.result.pid) + "/cwd"), dir);
    }
    ::close(slave);
    ::close(master);
}

TEST_F(SpawnTest, AWorkingFolderThatHasGoneLeavesTheProgramWhereWeAre) {
    pc::SpawnRequest r;
    r.dir = dir + "/gone";
    Sleeper s(r);
    ASSERT_GT(s.result.pid, 0);
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(s.result.pid) + "/cwd"),
              fs::current_path());
}

// The terminal must be the controlling terminal of the caller: a process of the test's own
// makes a pseudo-terminal its terminal first, then starts the job and says what it saw.
TEST_F(SpawnTest, ForegroundMakesTheJobTheTerminalsForegroundGroup) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave_name = ::ptsname(master);
    const pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        ::setsid();
        const int tty = ::open(slave_name.c_str(), O_RDWR | O_CLOEXEC);  // becomes ours
        if (tty < 0 || ::tcgetpgrp(tty) != ::getpgrp()) ::_exit(10);
        pc::SpawnRequest r;
        r.mode = pc::SpawnMode::Foreground;
        r.tty = r.in = r.out = r.err = tty;
        Args args({"sleep", "30"});
        r.path = pc::find_program("sleep");
        r.argv = args.ptrs.data();
        const pc::SpawnResult job = pc::spawn(r);
        if (job.pid <= 0) ::_exit(11);
        const bool own_group = ::getpgid(job.pid) == job.pid;
        const bool foreground = ::tcgetpgrp(tty) == job.pid;
        ::kill(job.pid, SIGKILL);
        ::waitpid(job.pid, nullptr, 0);
        ::_exit(own_group ? (foreground ? 0 : 13) : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(caller, &status, 0), caller);
    ::close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no terminal, 11: not started, 12: no group of its "
                                         "own, 13: not in the foreground";
}

}  // namespace
