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

#include "platform/dos/spawn.h"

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
    SpawnRequest r;
    r.mode = SpawnMode::Foreground;
    r.path = path;
    r.argv = argv;
    r.envp = envp;
    r.dir = dir;
    r.tty = r.in = r.out = tty;
    r.err = isatty(real_stderr) ? real_stderr : tty;
    const SpawnResult job = spawn(r);
    int status = 0;
    while (job.pid > 0) {
        const pid_t w = waitpid(job.pid, &status, WUNTRACED);
        if (w < 0 && errno == EINTR) continue;
        if (w == job.pid && WIFSTOPPED(status)) {
            // The DOS shell cannot be suspended: it goes on in the foreground.
            tcsetpgrp(tty, job.pid);
            kill(-job.pid, SIGCONT);
            continue;
        }
        break;
    }
    // The terminal back to our process group (also after a failed exec, whose job had it);
    // from the background that takes SIGTTOU.
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &old);
    tcsetpgrp(tty, getpgrp());
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (job.pid <= 0) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 0;
}

}  // namespace pc::term
