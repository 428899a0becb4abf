#include "platform/dos/spawn.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

extern char** environ;

namespace pc {

namespace {

// --- the processes of child programs ---------------------------------------------------------
// Read and changed by signal handlers too: lock-free atomics and plain system calls only.

constexpr int kTreeSlots = 8;      // child programs tracked at once (one runs at a time)
constexpr long kGraceMs = 200;     // from SIGTERM to SIGKILL
constexpr long kBoundMs = 1000;    // the whole ending, also when something does not die
constexpr long kRoundMs = 5;       // between two looks
constexpr int kTermedSlots = 256;  // who has had SIGTERM already (more get it again)

std::atomic<pid_t> g_trees[kTreeSlots];  // the sessions (= the programs' pids); 0 is free
std::atomic<pid_t> g_termed[kTermedSlots];
std::atomic<int> g_termed_count{0};
std::atomic<long long> g_since{0};       // when this ending's SIGTERM went (ms); 0: none yet
std::atomic<int> g_subreaper_found{-1};  // the subreaper setting found at start, once read
static_assert(std::atomic<pid_t>::is_always_lock_free);
static_assert(std::atomic<long long>::is_always_lock_free);

long long now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void sleep_ms(long ms) {
    timespec t{0, ms * 1000000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

void set_subreaper(bool on) {
    if (g_subreaper_found.load() < 0) {
        int found = 0;
        ::prctl(PR_GET_CHILD_SUBREAPER, &found, 0, 0, 0);
        g_subreaper_found.store(found != 0 ? 1 : 0);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, on ? 1UL : static_cast<unsigned long>(g_subreaper_found.load()),
            0, 0, 0);
}

void track(pid_t pid) {
    for (std::atomic<pid_t>& slot : g_trees) {
        pid_t free = 0;
        if (slot.compare_exchange_strong(free, pid)) return;
    }
}

// Off the list (0: none); the subreaper goes with the last one.
void forget(pid_t pid) {
    bool any = false;
    for (std::atomic<pid_t>& slot : g_trees) {
        pid_t mine = pid;
        if (pid != 0) slot.compare_exchange_strong(mine, 0);
        any = any || slot.load() != 0;
    }
    if (!any) set_subreaper(false);
}

// True when pid had SIGTERM in this ending already; else it is noted as having it now.
bool termed(pid_t pid) {
    const int n = std::min(g_termed_count.load(), kTermedSlots);
    for (int i = 0; i < n; ++i) {
        if (g_termed[i].load() == pid) return true;
    }
    const int at = g_termed_count.fetch_add(1);
    if (at < kTermedSlots) g_termed[at].store(pid);
    return false;
}

struct Proc {
    pid_t pid = 0, ppid = 0, pgrp = 0, sid = 0;
    bool zombie = false;
};

// A decimal number at p, p moved past it and one blank.
long number(const char*& p, const char* end) {
    long v = 0;
    while (p < end && *p >= '0' && *p <= '9' && v < 1L << 40)
        v = v * 10 + (*p++ - '0');
    if (p < end && *p == ' ') ++p;
    return v;
}

// /proc/NAME/stat: "pid (name) S ppid pgrp session ..."; the name may hold anything, so the
// fields are read after its last ')'.
bool read_proc(int proc, const char* name, Proc& out) {
    char path[32];
    std::size_t len = 0;
    while (name[len] != 0 && len < 16) {
        path[len] = name[len];
        ++len;
    }
    for (const char c : {'/', 's', 't', 'a', 't', '\0'})
        path[len++] = c;
    const int fd = ::openat(proc, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) < 0 && errno == EINTR) {
    }
    ::close(fd);
    if (n <= 0) return false;
    const char* const end = buf + n;
    const char* p = buf;
    out.pid = static_cast<pid_t>(number(p, end));
    p = end;
    while (p > buf && p[-1] != ')')
        --p;
    if (p == buf || end - p < 4) return false;
    ++p;  // the blank
    out.zombie = *p == 'Z' || *p == 'X';
    p += 2;
    out.ppid = static_cast<pid_t>(number(p, end));
    out.pgrp = static_cast<pid_t>(number(p, end));
    out.sid = static_cast<pid_t>(number(p, end));
    return out.pid > 0;
}

template <typename F>
void each_process(F f) {
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) return;
    alignas(dirent64) char buf[2048];
    for (;;) {
        const ssize_t n = ::getdents64(proc, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t off = 0; off < n;) {
            const auto* d = reinterpret_cast<const dirent64*>(buf + off);
            off += d->d_reclen;
            Proc p;
            if (d->d_name[0] >= '1' && d->d_name[0] <= '9' && read_proc(proc, d->d_name, p)) f(p);
        }
    }
    ::close(proc);
}

// The child programs being ended, and what tells their processes from ours.
struct Trees {
    pid_t sid[kTreeSlots] = {};
    int n = 0;
    pid_t self = ::getpid(), own_sid = ::getsid(0);

    bool leader(pid_t pid) const {
        for (int i = 0; i < n; ++i) {
            if (sid[i] == pid) return true;
        }
        return false;
    }
    // Of a child program: in its session or process group, or an orphan that came back to us
    // from a session of its own. Nothing of our own session ever is.
    bool member(const Proc& p) const {
        if (p.pid == self || p.sid == own_sid) return false;
        for (int i = 0; i < n; ++i) {
            if (p.sid == sid[i] || p.pgrp == sid[i]) return true;
        }
        return p.ppid == self;
    }
};

Trees tracked() {
    Trees t;
    for (const std::atomic<pid_t>& slot : g_trees) {
        const pid_t s = slot.load();
        if (s > 0) t.sid[t.n++] = s;
    }
    return t;
}

// One look at every process: SIGTERM to the members not told yet, or SIGKILL to all of them
// once the grace is over; the zombies of ours reaped, the programs themselves only at the
// end. The number of members still there.
int sweep(const Trees& t, bool kill_now) {
    int left = 0;
    each_process([&](const Proc& p) {
        if (!t.member(p)) return;
        if (p.zombie) {
            if (t.leader(p.pid)) return;
            if (p.ppid == t.self) {
                ::waitpid(p.pid, nullptr, WNOHANG);
                return;
            }
            ++left;  // its parent goes too, and hands it to us
            return;
        }
        ++left;
        if (kill_now) {
            ::kill(p.pid, SIGKILL);
        } else if (!termed(p.pid)) {
            ::kill(p.pid, SIGTERM);
            ::kill(p.pid, SIGCONT);  // a stopped one acts on it now
        }
    });
    return left;
}

void begin_ending() {
    long long none = 0;
    g_since.compare_exchange_strong(none, now_ms());
}

void end_trees(const Trees& t) {
    if (t.n == 0) return;
    begin_ending();
    const long long since = g_since.load();
    for (;;) {
        const long long elapsed = now_ms() - since;
        if (sweep(t, elapsed >= kGraceMs) == 0 || elapsed >= kBoundMs) break;
        sleep_ms(kRoundMs);
    }
    for (int i = 0; i < t.n; ++i) {
        const pid_t leader = t.sid[i];
        for (long waited = 0; ::waitpid(leader, nullptr, WNOHANG) == 0; waited += kRoundMs) {
            if (waited >= kGraceMs) break;  // does not die even of SIGKILL: left to init
            ::kill(leader, SIGKILL);
            sleep_ms(kRoundMs);
        }
        forget(leader);
    }
    g_termed_count.store(0);
    g_since.store(0);
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void become(const SpawnRequest& r, int report, long open_max, pid_t parent) {
    switch (r.mode) {
        case SpawnMode::Pty:
            ::setsid();
            break;
        case SpawnMode::Foreground:
            ::setpgid(0, 0);
            ::tcsetpgrp(r.tty, ::getpid());  // SIGTTOU is blocked here
            break;
        case SpawnMode::Detached:
            ::setpgid(0, 0);
            break;
        case SpawnMode::Helper:
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);  // gone before the line above
            break;
    }
    // Nothing below 3 may be overwritten before it has been copied where it belongs.
    if (report < 3) report = ::fcntl(report, F_DUPFD_CLOEXEC, 3);
    int from[3] = {r.in, r.out, r.err};
    for (int& fd : from) {
        if (fd < 0) fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (fd >= 0 && fd < 3) fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    }
    for (int i = 0; i < 3; ++i)
        ::dup2(from[i], i);
    if (r.mode == SpawnMode::Pty) ::ioctl(0, TIOCSCTTY, 0);
    // Nothing else of ours reaches the program: every other descriptor closes at exec.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < open_max; ++fd)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s)
        ::sigaction(s, &dfl, nullptr);
    if (!r.dir.empty() && ::chdir(r.dir.c_str()) != 0) {
        // the folder has gone: the program starts where we are
    }
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    ::execve(r.path.c_str(), r.argv, r.envp != nullptr ? r.envp : environ);
    const int e = errno;
    [[maybe_unused]] const ssize_t n = ::write(report, &e, sizeof e);
    ::_exit(127);
}

}  // namespace

SpawnResult spawn(const SpawnRequest& r) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return {};
    const long open_max = std::clamp(::sysconf(_SC_OPEN_MAX), 256L, 65536L);
    const bool program = r.mode == SpawnMode::Pty;
    const bool own_group = r.mode == SpawnMode::Foreground || r.mode == SpawnMode::Detached;
    const pid_t parent = ::getpid();
    if (program) set_subreaper(true);  // before anything of it can be orphaned
    // Blocked across the fork: no handler of ours may run in the child, and none before a
    // child program is on the list.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    const pid_t pid = ::fork();
    if (pid == 0) become(r, report[1], open_max, parent);
    if (pid > 0 && program) track(pid);
    if (pid > 0 && own_group) {
        // Also here, so that neither side races the other to it.
        ::setpgid(pid, pid);
        if (r.mode == SpawnMode::Foreground) ::tcsetpgrp(r.tty, pid);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(report[1]);
    if (pid < 0) {
        if (program) forget(0);
        ::close(report[0]);
        return {};
    }
    int exec_error = 0;
    ssize_t n;
    while ((n = ::read(report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (n <= 0) return {pid, 0};
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (program) forget(pid);
    return {-1, exec_error != 0 ? exec_error : ENOEXEC};
}

void end_child_tree(pid_t pid) {
    Trees t;
    t.sid[t.n++] = pid;
    end_trees(t);
}

void terminate_child_trees() {
    const Trees t = tracked();
    if (t.n == 0) return;
    begin_ending();
    sweep(t, false);
}

void finish_child_trees() {
    end_trees(tracked());
}

}  // namespace pc
