#include "platform/dos/spawn.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace pc {

namespace {

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void become(const SpawnRequest& r, int report, long open_max) {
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
    // Blocked across the fork: no handler of ours may run in the child.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    const pid_t pid = ::fork();
    if (pid == 0) become(r, report[1], open_max);
    if (pid > 0 && r.mode != SpawnMode::Pty) {
        // Also here, so that neither side races the other to it.
        ::setpgid(pid, pid);
        if (r.mode == SpawnMode::Foreground) ::tcsetpgrp(r.tty, pid);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(report[1]);
    if (pid < 0) {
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
    return {-1, exec_error != 0 ? exec_error : ENOEXEC};
}

}  // namespace pc
