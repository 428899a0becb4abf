// LPT1: a command that takes the printed text on its standard input, or a file appended to.
// The program never waits for the sink: the text goes into a bounded buffer, and a thread of the
// printer's own hands it on as fast as the sink takes it. A sink that takes nothing for a few
// seconds has timed out, as a printer that stays busy does: the rest of that printout is lost
// and the status says so. Each printout (the text up to its form feed) is one run of the
// command; a command that runs on for more than a few seconds after its input has ended is
// ended, so that no printout holds up the next one or the end of the program for long.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/dos/dos.h"
#include "platform/dos/dos_parts.h"
#include "platform/dos/host_path.h"
#include "platform/dos/spawn.h"
#include "platform/pc/cp437.h"
#include "platform/pc/host.h"

namespace pc {

namespace {

using namespace dos_impl;
using Clock = std::chrono::steady_clock;

// How long the sink may take no text while some is waiting, and how long a command may run on
// after its input has ended.
constexpr auto kStall = std::chrono::seconds(3);
constexpr auto kLinger = std::chrono::seconds(3);
// After SIGTERM until SIGKILL; after SIGKILL until the process is given up.
constexpr auto kTermGrace = std::chrono::milliseconds(500);
constexpr auto kKillWait = std::chrono::seconds(1);
// How often a wait looks again at the sink, the process and the shutdown.
constexpr auto kSlice = std::chrono::milliseconds(20);
// Text held for the sink, over all printouts; far more than a document of the diskette.
constexpr std::size_t kBufferLimit = std::size_t{1} << 20;
constexpr std::size_t kChunk = 64 * 1024;

constexpr uint8_t kReady = 0x90;     // selected, not busy
constexpr uint8_t kNotReady = 0x08;  // I/O error
constexpr uint8_t kTimedOut = 0x11;  // selected, busy, time-out

// The words of the command line; none when a quote is not closed.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    if (!split_command_line(line, out)) out.clear();
    return out;
}

int open_file(const std::string& file) {
    // Not blocking: a named pipe without a reader is a sink that cannot be used.
    return ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                  0666);
}

// The exit status once the process has ended, or nullopt while it runs. A process that is no
// longer ours to wait for counts as failed.
std::optional<int> try_reap(pid_t pid) {
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (r == 0) return std::nullopt;
    return r == pid ? status : 1 << 8;
}

void signal_command(pid_t pid, int sig) {
    ::kill(-pid, sig);  // the group it started
    ::kill(pid, sig);   // and itself, should it have left the group
}

// One printout: the text up to and including its form feed.
struct Job {
    std::string text;       // not yet taken by the sink
    bool complete = false;  // its form feed has come (or the shutdown): no more text
    bool dropped = false;   // the sink failed or timed out: the rest of the printout is lost
    bool timed_out = false;
    bool told = false;  // the status has reported its failure already
};

class Printer {
  public:
    ~Printer() { stop(); }

    void configure(const Config& config) {
        stop();
        command_ = words(config.printer_command);
        file_ = command_.empty() ? config.printer_file : std::string();
        raw_ = config.printer_raw;
        failures_ = 0;
        reason_.clear();
        // lp on its own prints to the default destination, which may not be there.
        const std::size_t slash = command_.size() == 1 ? command_[0].rfind('/') : 0;
        asks_destination_ = command_.size() == 1 &&
                            command_[0].substr(slash == std::string::npos ? 0 : slash + 1) == "lp";
        destination_found_ = false;
        unready_.clear();
    }

    int failures() {
        std::lock_guard<std::mutex> lock(m_);
        return failures_;
    }

    std::string reason() {
        std::lock_guard<std::mutex> lock(m_);
        return reason_;
    }

    const std::string& unready() const { return unready_; }

    // Ends the printing: what is left gets a few seconds in all, then the command is ended.
    void stop() {
        if (worker_.joinable()) {
            {
                std::lock_guard<std::mutex> lock(m_);
                stopping_ = true;
                deadline_ = Clock::now() + kLinger;
                for (Job& job : jobs_)
                    job.complete = true;
            }
            cv_.notify_all();
            worker_.join();
        }
        if (file_fd_ >= 0) ::close(file_fd_);
        file_fd_ = -1;
        jobs_.clear();
        buffered_ = 0;
        failed_ = false;
        stopping_ = false;
    }

    // Ready when the sink can be used: a failed printout is reported once, to the printout
    // after it, which may then try again.
    uint8_t status() {
        // Asked at the first status read (not at start: lpstat may take its time), and again
        // at each while there is no destination, which may be set up meanwhile.
        if (asks_destination_ && !destination_found_) {
            unready_ = lp_destination_problem();
            destination_found_ = unready_.empty();
        }
        std::lock_guard<std::mutex> lock(m_);
        if (command_.empty() && file_.empty()) return kNotReady;
        for (Job& job : jobs_) {
            if (job.dropped) {
                job.told = true;
                return job.timed_out ? kTimedOut : kNotReady;
            }
        }
        if (failed_) {
            failed_ = false;
            return kNotReady;
        }
        if (!command_.empty())
            return !find_program(command_[0]).empty() && unready_.empty() ? kReady : kNotReady;
        // A file is ready when it can be opened for appending now: one removed or replaced
        // since the last printout is not. It stays open for the printing; while a printout
        // is under way it is written to and left as it is.
        if (jobs_.empty() && file_fd_ >= 0) {
            ::close(file_fd_);
            file_fd_ = -1;
        }
        if (file_fd_ < 0) file_fd_ = open_file(file_);
        return file_fd_ >= 0 ? kReady : kNotReady;
    }

    // Takes the text without waiting for the sink (only for room in a full buffer, while the
    // sink goes on taking text). Gives the bytes taken; the rest of a printout that failed is
    // refused.
    std::size_t write(const char* data, std::size_t size) {
        if (size == 0 || (command_.empty() && file_.empty())) return 0;
        Lock lock(m_);
        if (!start_worker()) return 0;
        std::size_t taken = 0;
        for (std::size_t i = 0; i < size;) {
            const void* ff = std::memchr(data + i, 0x0C, size - i);
            const std::size_t end =
                ff ? static_cast<std::size_t>(static_cast<const char*>(ff) - data) + 1 : size;
            if (jobs_.empty() || jobs_.back().complete) jobs_.emplace_back();
            Job& job = jobs_.back();
            if (append(job, convert(data + i, end - i), lock)) taken += end - i;
            // A form feed ends a printout: a spooler such as lp takes the job only at the end
            // of its input, so the command gets it now and the next printout starts it again.
            if (ff) job.complete = true;
            cv_.notify_all();
            i = end;
        }
        return taken;
    }

  private:
    using Lock = std::unique_lock<std::mutex>;

    bool start_worker() {
        if (worker_.joinable()) return true;
        // The program's signals stay with its own threads.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &old);
        bool ok = true;
        try {
            worker_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            ok = false;
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return ok;
    }

    std::string convert(const char* data, std::size_t size) const {
        if (raw_) return std::string(data, size);
        // Control characters are the printer's commands (LF, CR, FF, TAB, ESC ...): as they are.
        std::string bytes;
        bytes.reserve(size * 2);
        for (std::size_t i = 0; i < size; ++i) {
            const auto c = static_cast<uint8_t>(data[i]);
            if (c < 0x20 || c == 0x7F) {
                bytes += static_cast<char>(c);
            } else {
                utf8_append(bytes, kCp437ToUnicode[c]);
            }
        }
        return bytes;
    }

    // False when the printout has failed and the bytes are refused.
    bool append(Job& job, const std::string& bytes, Lock& lock) {
        for (std::size_t done = 0; done < bytes.size();) {
            if (job.dropped) return false;
            if (buffered_ >= kBufferLimit) {
                cv_.wait(lock);
                continue;
            }
            const std::size_t n = std::min(bytes.size() - done, kBufferLimit - buffered_);
            job.text.append(bytes, done, n);
            buffered_ += n;
            done += n;
            cv_.notify_all();
        }
        return !job.dropped;
    }

    void drop(Job& job) {
        job.dropped = true;
        buffered_ -= job.text.size();
        std::string().swap(job.text);
        cv_.notify_all();
    }

    // The time given, or the shutdown's deadline when that is earlier.
    Clock::time_point limit(Clock::time_point t) const {
        return stopping_ ? std::min(t, deadline_) : t;
    }

    // The printer's thread: one printout after the other.
    void run() {
        Lock lock(m_);
        for (;;) {
            cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            Job& job = jobs_.front();
            const bool ok = print(job, lock);
            if (!ok && !job.told) failed_ = true;  // told even when a later one went well
            if (!ok) ++failures_;
            buffered_ -= job.text.size();
            jobs_.pop_front();
            cv_.notify_all();
        }
    }

    // True when the sink took the whole printout (and the command ended well by itself);
    // else the reason is kept.
    bool print(Job& job, Lock& lock) {
        if (stopping_ && Clock::now() >= deadline_) {
            drop(job);
            reason_ = "the program ended before it was printed";
            return false;
        }
        PrinterRun started;
        int fd = -1;
        std::string why;
        if (!command_.empty()) {
            lock.unlock();
            started = start_printer_command(command_);
            lock.lock();
            fd = started.input;
            errors_fd_ = started.errors;
            errors_ = ErrorText();
            if (started.pid < 0)
                why =
                    "cannot start " + command_[0] +
                    (started.exec_error != 0 ? ": " + std::string(std::strerror(started.exec_error))
                                             : std::string());
        } else {
            if (file_fd_ < 0) file_fd_ = open_file(file_);
            fd = file_fd_;
            if (fd < 0) why = "cannot open " + file_ + ": " + std::strerror(errno);
        }
        bool ok = fd >= 0 && feed(job, fd, lock, why);
        if (!ok && !job.dropped) drop(job);
        while (!job.complete)
            pause(lock, Clock::duration::max());
        if (started.pid >= 0) {
            ::close(fd);  // its input ends
            const std::string end = end_command(started.pid, !ok, lock);
            ok = ok && end.empty();
            if (why.empty())
                why = !end.empty() ? end : command_[0] + " ended before it took the whole printout";
            errors_.take(errors_fd_);
            ::close(errors_fd_);
            errors_fd_ = -1;
            // Its own words say best what went wrong.
            if (const std::string said = errors_.line(); !said.empty()) why = said;
        } else if (!ok && !job.timed_out && file_fd_ >= 0) {
            // The file can no longer be written: the next printout opens it again.
            ::close(file_fd_);
            file_fd_ = -1;
        }
        if (!ok) reason_ = why;
        return ok;
    }

    // Waits for news, at most the time given; while a command runs, a slice at most, and what
    // it wrote on its error output is taken meanwhile, so that it never waits for room there.
    void pause(Lock& lock, Clock::duration most) {
        if (errors_fd_ < 0 && most == Clock::duration::max()) {
            cv_.wait(lock);
            return;
        }
        cv_.wait_for(lock, std::min(most, Clock::duration(kSlice)));
        if (errors_fd_ >= 0) errors_.take(errors_fd_);
    }

    // Hands the job's text to the sink as it takes it, until the printout is complete. False,
    // with the reason, when the sink failed or took nothing for too long.
    bool feed(Job& job, int fd, Lock& lock, std::string& why) {
        const std::string& sink = command_.empty() ? file_ : command_[0];
        auto since = Clock::now();  // since when the sink has taken nothing
        for (;;) {
            if (job.text.empty()) {
                if (job.complete) return true;
                pause(lock, Clock::duration::max());
                if (!job.text.empty() || job.complete) since = Clock::now();
                continue;
            }
            const auto now = Clock::now();
            const auto give_up = limit(since + kStall);
            if (now >= give_up) {
                job.timed_out = !stopping_;
                why = stopping_
                          ? "the program ended before it was printed"
                          : sink + " took nothing for " +
                                std::to_string(std::chrono::seconds(kStall).count()) + " seconds";
                return false;
            }
            const std::string chunk = job.text.substr(0, kChunk);
            lock.unlock();
            const ssize_t n =
                write_some(fd, chunk, std::min<Clock::duration>(kSlice, give_up - now));
            const int error = errno;
            lock.lock();
            if (errors_fd_ >= 0) errors_.take(errors_fd_);
            if (n < 0) {
                // A command's own end tells why it took no more.
                if (command_.empty())
                    why = "cannot write to " + file_ + ": " + std::strerror(error);
                return false;
            }
            if (n > 0) {
                job.text.erase(0, static_cast<std::size_t>(n));
                buffered_ -= static_cast<std::size_t>(n);
                since = Clock::now();
                cv_.notify_all();
            }
        }
    }

    // One write that does not block: the bytes taken, 0 after waiting a little for room, -1 when
    // the sink has failed. A command that has ended gives EPIPE; the SIGPIPE that comes with it
    // is blocked in this thread and taken here.
    static ssize_t write_some(int fd, const std::string& bytes, Clock::duration wait) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n >= 0) return n;
        if (errno == EINTR) return 0;
        if (errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
            ::poll(&p, 1, static_cast<int>(std::max<long long>(ms, 1)));
            return 0;
        }
        if (errno == EPIPE) {
            sigset_t pipe_set;
            sigemptyset(&pipe_set);
            sigaddset(&pipe_set, SIGPIPE);
            const timespec zero{0, 0};
            while (::sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
            }
        }
        return -1;
    }

    // After its input has ended: the command gets a few seconds to end by itself (none when the
    // printout has failed), then it and what it started are ended. "" when it ended by itself
    // with status 0, else how it ended.
    std::string end_command(pid_t pid, bool at_once, Lock& lock) {
        const auto started = Clock::now();
        for (;;) {
            if (const auto status = try_reap(pid)) {
                const bool well = WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
                return well ? std::string() : describe_end(command_[0], *status);
            }
            if (at_once || Clock::now() >= limit(started + kLinger)) break;
            pause(lock, kSlice);
        }
        signal_command(pid, SIGTERM);
        signal_command(pid, SIGCONT);  // a stopped process takes SIGTERM only when it runs
        if (!wait_for_end(pid, kTermGrace, lock)) {
            signal_command(pid, SIGKILL);
            wait_for_end(pid, kKillWait, lock);
        }
        return command_[0] + " ran on for " +
               std::to_string(std::chrono::seconds(kLinger).count()) +
               " seconds after its printout and was ended";
    }

    bool wait_for_end(pid_t pid, Clock::duration bound, Lock& lock) {
        const auto until = Clock::now() + bound;
        for (;;) {
            if (try_reap(pid)) return true;
            if (Clock::now() >= until) return false;
            pause(lock, kSlice);
        }
    }

    std::vector<std::string> command_;  // the words of the command line
    std::string file_;
    bool raw_ = false;

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Job> jobs_;  // the printouts not yet done, the oldest first
    std::size_t buffered_ = 0;
    bool failed_ = false;  // a printout failed and the status has not told of it yet
    int failures_ = 0;     // printouts failed since the configuration
    std::string reason_;   // why the last of them failed
    int errors_fd_ = -1;   // the running command's error output
    ErrorText errors_;     // and what it wrote there
    bool stopping_ = false;
    Clock::time_point deadline_{};  // of the shutdown
    int file_fd_ = -1;
    std::thread worker_;
    // The machine's side only: whether lp is asked for its destination, whether one was found,
    // and why not when it was not.
    bool asks_destination_ = false;
    bool destination_found_ = false;
    std::string unready_;
};

Printer g_printer;

}  // namespace

int printer_failures() {
    return g_printer.failures();
}

std::string printer_failure_reason() {
    return g_printer.reason();
}

std::string printer_unready_reason() {
    return g_printer.unready();
}

std::string printer_command_problem(const std::string& command_line) {
    std::vector<std::string> w;
    if (!split_command_line(command_line, w)) return "a quote is not closed: " + command_line;
    if (w.empty()) return "the printer command is empty";
    if (!find_program(w[0]).empty()) return "";
    struct stat st {};
    if (w[0].find('/') != std::string::npos && ::stat(w[0].c_str(), &st) == 0)
        return "printer command is not an executable file: " + w[0];
    return "printer command not found: " + w[0];
}

void printer_reset(const Config& config) {
    g_printer.configure(config);
}

void printer_shutdown() {
    g_printer.stop();
}

uint8_t bios_printer_status(uint8_t port) {
    speaker_flush();
    if (port != 0) return kNotReady;
    return g_printer.status();
}

namespace dos_impl {

std::size_t printer_write(const char* data, std::size_t size) {
    return g_printer.write(data, size);
}

}  // namespace dos_impl

}  // namespace pc
