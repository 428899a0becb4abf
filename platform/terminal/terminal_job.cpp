#include "platform/terminal/terminal_job.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pc::term {

std::string make_startup_folder() {
    // A POSIX shell expands the path in ENV: TMPDIR must not bring $ or ` into it.
    const char* tmp = std::getenv("TMPDIR");
    const bool usable = tmp != nullptr && tmp[0] == '/' && std::strpbrk(tmp, "$`\\\"") == nullptr;
    std::string name = std::string(usable ? tmp : "/tmp") + "/kaldo-shell-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) return {};
    return name;
}

bool write_startup_files(const std::string& folder, const StartupFiles& files) {
    if (folder.empty()) return false;
    for (const auto& [name, text] : files) {
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        if (!ok) return false;
    }
    return true;
}

void remove_startup_folder(const std::string& folder, const StartupFiles& files) {
    if (folder.empty()) return;
    for (const auto& f : files)
        unlink((folder + "/" + f.first).c_str());
    rmdir(folder.c_str());
}

int run_foreground_job(int tty, int real_stderr, const std::string& path, char** argv, char** envp,
                       const std::string& dir) {
    const int err = isatty(real_stderr) ? real_stderr : tty;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        setpgid(0, 0);
        tcsetpgrp(tty, getpid());  // SIGTTOU is blocked here
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int s = 1; s < NSIG; ++s)
            sigaction(s, &dfl, nullptr);
        dup2(tty, 0);
        dup2(tty, 1);
        dup2(err, 2);
        if (!dir.empty() && chdir(dir.c_str()) != 0) {
            // the folder has gone: the shell starts where the program is
        }
        sigset_t none;
        sigemptyset(&none);
        pthread_sigmask(SIG_SETMASK, &none, nullptr);
        execve(path.c_str(), argv, envp);
        const int e = errno;
        [[maybe_unused]] const ssize_t n = ::write(report[1], &e, sizeof e);
        _exit(127);
    }
    ::close(report[1]);
    if (pid < 0) {
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        ::close(report[0]);
        return -1;
    }
    setpgid(pid, pid);
    tcsetpgrp(tty, pid);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    int exec_error = 0;
    ssize_t n;
    while ((n = ::read(report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WUNTRACED);
        if (r < 0 && errno == EINTR) continue;
        if (r == pid && WIFSTOPPED(status)) {
            // The DOS shell cannot be suspended: it goes on in the foreground.
            tcsetpgrp(tty, pid);
            kill(-pid, SIGCONT);
            continue;
        }
        break;
    }
    // The terminal back to our process group; from the background that takes SIGTTOU.
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &old);
    tcsetpgrp(tty, getpgrp());
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (n > 0) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 0;
}

}  // namespace pc::term
