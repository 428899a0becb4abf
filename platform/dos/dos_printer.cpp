// LPT1: a command that takes the printed text on its standard input, or a file appended to.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/dos/dos_internal.h"
#include "platform/pc/cp437.h"
#include "platform/pc/internal.h"

extern char** environ;

namespace pc {

namespace {

struct Printer {
    std::vector<std::string> command;  // the words of the command line
    std::string file;
    bool raw = false;
    int fd = -1;     // the command's input or the file
    pid_t pid = -1;  // the running command
};

Printer g_printer;

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while ((i = line.find_first_not_of(" \t", i)) != line.npos) {
        const auto end = line.find_first_of(" \t", i);
        out.push_back(line.substr(i, end == line.npos ? line.npos : end - i));
        i = end;
    }
    return out;
}

bool executable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// As execvp finds it: a name with a slash as it is, otherwise along PATH.
bool command_found(const std::string& name) {
    if (name.find('/') != name.npos) return executable(name);
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/bin:/usr/bin";
    for (;;) {
        const auto colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        if (dir.empty()) dir = ".";
        if (executable(dir + "/" + name)) return true;
        if (colon == rest.npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

// Collects the command once it has ended; one that keeps running after its input closed is
// left to itself rather than holding up the program.
void reap(bool wait) {
    if (g_printer.pid < 0) return;
    for (int tries = wait ? 300 : 1; tries > 0; --tries) {
        int status;
        const pid_t r = ::waitpid(g_printer.pid, &status, WNOHANG);
        if (r == g_printer.pid || (r < 0 && errno != EINTR)) {
            g_printer.pid = -1;
            return;
        }
        if (tries > 1) {
            const timespec pause{0, 10 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
    }
    if (wait) g_printer.pid = -1;
}

void close_sink() {
    if (g_printer.fd >= 0) ::close(g_printer.fd);
    g_printer.fd = -1;
    reap(true);
}

bool start_command() {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
    std::vector<char*> argv;
    for (std::string& w : g_printer.command)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
    // Its messages ("request id is ...") would land on the program's screen.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(pipe_fds[0]);
    if (rc != 0) {
        ::close(pipe_fds[1]);
        return false;
    }
    g_printer.pid = pid;
    g_printer.fd = pipe_fds[1];
    return true;
}

bool open_sink() {
    if (g_printer.fd >= 0) return true;
    if (!g_printer.command.empty()) {
        reap(true);  // the earlier job, which had its input closed
        return start_command();
    }
    if (!g_printer.file.empty()) {
        g_printer.fd = ::open(g_printer.file.c_str(),
                              O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
        return g_printer.fd >= 0;
    }
    return false;
}

// Writes everything; a command that has ended makes the write fail with EPIPE, never with
// SIGPIPE, which would end the program.
bool write_all(const std::string& bytes) {
    sigset_t pipe_set, old, pending;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
    std::size_t done = 0;
    bool broken = false;
    while (done < bytes.size()) {
        const ssize_t n = ::write(g_printer.fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            broken = errno == EPIPE;
            break;
        }
    }
    if (broken && !was_pending) {
        const timespec zero{0, 0};
        while (::sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return done == bytes.size();
}

}  // namespace

namespace internal {

void printer_reset(const Config& config) {
    close_sink();
    g_printer = Printer{};
    g_printer.command = words(config.printer_command);
    if (g_printer.command.empty()) g_printer.file = config.printer_file;
    g_printer.raw = config.printer_raw;
}

void printer_shutdown() {
    close_sink();
}

}  // namespace internal

uint8_t bios_printer_status(uint8_t port) {
    internal::speaker_flush();
    constexpr uint8_t kReady = 0x90, kNotReady = 0x08;  // selected, not busy / I/O error
    if (port != 0) return kNotReady;
    if (!g_printer.command.empty()) {
        if (g_printer.fd >= 0) {
            reap(false);
            if (g_printer.pid >= 0) return kReady;
            close_sink();  // it ended: the next print starts it again
        }
        return command_found(g_printer.command[0]) ? kReady : kNotReady;
    }
    // A file is ready when it can be opened for appending; it stays open for the printing.
    return open_sink() ? kReady : kNotReady;
}

namespace dos_impl {

std::size_t printer_write(const char* data, std::size_t size) {
    if (size == 0) return 0;
    if (!open_sink()) return 0;
    std::string bytes;
    if (g_printer.raw) {
        bytes.assign(data, size);
    } else {
        // Control characters are the printer's commands (LF, CR, FF, TAB, ESC ...): as they are.
        bytes.reserve(size * 2);
        for (std::size_t i = 0; i < size; ++i) {
            const auto c = static_cast<uint8_t>(data[i]);
            if (c < 0x20 || c == 0x7F) {
                bytes += static_cast<char>(c);
            } else {
                utf8_append(bytes, kCp437ToUnicode[c]);
            }
        }
    }
    if (write_all(bytes)) {
        // A form feed ends a printout: a spooler such as lp takes the job only at the end of
        // its input, so the command gets it now and the next printout starts it again.
        if (!g_printer.command.empty() && std::memchr(data, 0x0C, size)) {
            ::close(g_printer.fd);
            g_printer.fd = -1;
            reap(false);
        }
        return size;
    }
    // The command has gone: the next print starts it again.
    close_sink();
    return 0;
}

}  // namespace dos_impl

}  // namespace pc
