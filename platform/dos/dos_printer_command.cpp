// The printer command's side of LPT1: its start, what it says on its error output, how its
// end is told, and whether lp has somewhere to print to.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

#include "platform/dos/dos_parts.h"
#include "platform/dos/fd.h"
#include "platform/dos/host_path.h"
#include "platform/dos/spawn.h"

extern char** environ;

namespace pc::dos_impl {

namespace {

using Clock = std::chrono::steady_clock;

// lpstat gets two seconds, and its answer is short.
constexpr auto kAnswerWait = std::chrono::seconds(2);
constexpr std::size_t kAnswerLimit = 4096;

// The answers that say lp has nowhere to print to: none set, or one named by LPDEST or PRINTER
// that does not exist.
constexpr std::string_view kNoDestination[] = {
    "no system default destination",
    "names default destination that does not exist",
};

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// The lines of the text on one, without blank ones and without control characters, which
// would act on the terminal.
std::string printable_line(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = text.substr(at, end - at);
        at = end + 1;
        const std::size_t from = l.find_first_not_of(" \t\r");
        if (from == std::string_view::npos) continue;
        l = l.substr(from, l.find_last_not_of(" \t\r") - from + 1);
        if (!out.empty()) out += "; ";
        for (const char c : l)
            out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
    }
    return out;
}

int milliseconds_until(Clock::time_point t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now());
    return static_cast<int>(std::max<long long>(ms.count(), 0));
}

// What the process writes on its output until it closes it or the time is over (at most
// kAnswerLimit bytes).
std::string read_until(int fd, Clock::time_point until) {
    std::string text;
    char buf[512];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, milliseconds_until(until));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return text;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return text;
        text.append(buf, std::min(static_cast<std::size_t>(n), kAnswerLimit - text.size()));
        if (text.size() == kAnswerLimit) return text;
    }
}

// Waits for the process until the time is over, then ends it and what it started.
void reap_by(pid_t pid, Clock::time_point until) {
    for (;;) {
        const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return;
        if (Clock::now() >= until) break;
        ::poll(nullptr, 0, 20);
    }
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

PrinterRun start_printer_command(std::vector<std::string> command) {
    PrinterRun run;
    int input[2], errors[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return run;
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return run;
    }
    std::vector<char*> argv = pointers(command);
    SpawnRequest r;
    r.mode = SpawnMode::Detached;
    r.path = find_program(command[0]);
    r.argv = argv.data();
    // Its messages ("request id is ...") would land on the program's screen: its output is
    // /dev/null, and its error output is kept to tell why a printout failed.
    r.in = input[0];
    r.err = errors[1];
    const SpawnResult started = r.path.empty() ? SpawnResult{-1, ENOENT} : spawn(r);
    ::close(input[0]);
    ::close(errors[1]);
    if (started.pid < 0) {
        ::close(input[1]);
        ::close(errors[0]);
        run.exec_error = started.exec_error;
        return run;
    }
    for (const int fd : {input[1], errors[0]})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    run.pid = started.pid;
    run.input = input[1];
    run.errors = errors[0];
    return run;
}

void ErrorText::take(int fd) {
    char buf[1024];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        const std::size_t keep = std::min(static_cast<std::size_t>(n), kLimit - text_.size());
        text_.append(buf, keep);
        cut_ = cut_ || keep < static_cast<std::size_t>(n);
    }
}

std::string ErrorText::line() const {
    std::string_view text = text_;
    if (cut_) {
        // Not in the middle of a character.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
            text.remove_suffix(1);
        if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.remove_suffix(1);
    }
    const std::string out = printable_line(text);
    return cut_ && !out.empty() ? out + " ..." : out;
}

std::string describe_end(const std::string& name, int status) {
    if (WIFEXITED(status))
        return name + " ended with exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return name + " was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    return name + " could not be waited for";
}

std::string lp_destination_problem() {
    const std::string lpstat = find_program("lpstat");
    if (lpstat.empty()) return "";
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return "";
    const Fd answer(fds[0]);
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        if (!std::string_view(*e).starts_with("LC_ALL=")) env.emplace_back(*e);
    }
    env.emplace_back("LC_ALL=C");
    std::vector<char*> envp = pointers(env);
    std::vector<std::string> words{"lpstat", "-d"};
    std::vector<char*> argv = pointers(words);
    SpawnRequest r;
    r.mode = SpawnMode::Detached;
    r.path = lpstat;
    r.argv = argv.data();
    r.envp = envp.data();
    r.out = r.err = fds[1];
    const SpawnResult started = spawn(r);
    ::close(fds[1]);
    if (started.pid < 0) return "";
    const auto until = Clock::now() + kAnswerWait;
    const std::string text = read_until(answer.get(), until);
    reap_by(started.pid, until);
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = std::string_view(text).substr(at, end - at);
        for (const std::string_view no : kNoDestination) {
            if (line.find(no) != std::string_view::npos)
                return "lpstat -d: " + printable_line(line);
        }
        at = end + 1;
    }
    return "";
}

}  // namespace pc::dos_impl
