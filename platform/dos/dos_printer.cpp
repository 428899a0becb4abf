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

int open_file(const std::string& file) {
    // Not blocking: a named pipe without a reader is a sink that cannot be used.
    return ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                  0666);
}

// Starts the command with a pipe on its standard input, in a process group of its own so that
// it stays off the terminal and can be ended with what it started. The program's end of the
// pipe does not block. Gives the pid, or -1.
pid_t spawn_command(std::vector<std::string> command, int& input) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    std::vector<char*> argv;
    for (std::string& w : command)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    SpawnRequest r;
    r.mode = SpawnMode::Detached;
    r.path = find_program(command[0]);
    r.argv = argv.data();
    // Its messages ("request id is ...") would land on the program's screen: out and err are
    // /dev/null.
    r.in = pipe_fds[0];
    const SpawnResult started = r.path.empty() ? SpawnResult{} : spawn(r);
    ::close(pipe_fds[0]);
    if (started.pid < 0) {
        ::close(pipe_fds[1]);
        return -1;
    }
    ::fcntl(pipe_fds[1], F_SETFL, ::fcntl(pipe_fds[1], F_GETFL) | O_NONBLOCK);
    input = pipe_fds[1];
    return started.pid;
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
    }

    int failures() {
        std::lock_guard<std::mutex> lock(m_);
        return failures_;
    }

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
        if (!command_.empty()) return !find_program(command_[0]).empty() ? kReady : kNotReady;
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

    // True when the sink took the whole printout (and the command ended well by itself).
    bool print(Job& job, Lock& lock) {
        if (stopping_ && Clock::now() >= deadline_) {
            drop(job);
            return false;
        }
        pid_t pid = -1;
        int fd = -1;
        if (!command_.empty()) {
            lock.unlock();
            pid = spawn_command(command_, fd);
            lock.lock();
        } else {
            if (file_fd_ < 0) file_fd_ = open_file(file_);
            fd = file_fd_;
        }
        bool ok = fd >= 0 && feed(job, fd, lock);
        if (!ok && !job.dropped) drop(job);
        cv_.wait(lock, [&] { return job.complete; });
        if (pid >= 0) {
            ::close(fd);  // its input ends
            ok = end_command(pid, !ok, lock) && ok;
        } else if (!ok && !job.timed_out && file_fd_ >= 0) {
            // The file can no longer be written: the next printout opens it again.
            ::close(file_fd_);
            file_fd_ = -1;
        }
        return ok;
    }

    // Hands the job's text to the sink as it takes it, until the printout is complete. False
    // when the sink failed, or took nothing for too long.
    bool feed(Job& job, int fd, Lock& lock) {
        auto since = Clock::now();  // since when the sink has taken nothing
        for (;;) {
            if (job.text.empty()) {
                if (job.complete) return true;
                cv_.wait(lock, [&] { return !job.text.empty() || job.complete; });
                since = Clock::now();
                continue;
            }
            const auto now = Clock::now();
            const auto give_up = limit(since + kStall);
            if (now >= give_up) {
                job.timed_out = !stopping_;
                return false;
            }
            const std::string chunk = job.text.substr(0, kChunk);
            lock.unlock();
            const ssize_t n =
                write_some(fd, chunk, std::min<Clock::duration>(kSlice, give_up - now));
            lock.lock();
            if (n < 0) return false;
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
    // printout has failed), then it and what it started are ended. True when it ended by itself
    // with status 0.
    bool end_command(pid_t pid, bool at_once, Lock& lock) {
        const auto started = Clock::now();
        for (;;) {
            if (const auto status = try_reap(pid))
                return WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
            if (at_once || Clock::now() >= limit(started + kLinger)) break;
            cv_.wait_for(lock, kSlice);
        }
        signal_command(pid, SIGTERM);
        signal_command(pid, SIGCONT);  // a stopped process takes SIGTERM only when it runs
        if (wait_for_end(pid, kTermGrace, lock)) return false;
        signal_command(pid, SIGKILL);
        wait_for_end(pid, kKillWait, lock);
        return false;
    }

    bool wait_for_end(pid_t pid, Clock::duration bound, Lock& lock) {
        const auto until = Clock::now() + bound;
        for (;;) {
            if (try_reap(pid)) return true;
            if (Clock::now() >= until) return false;
            cv_.wait_for(lock, kSlice);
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
    bool stopping_ = false;
    Clock::time_point deadline_{};  // of the shutdown
    int file_fd_ = -1;
    std::thread worker_;
};

Printer g_printer;

}  // namespace

int printer_failures() {
    return g_printer.failures();
}

std::string printer_command_problem(const std::string& command_line) {
    const std::vector<std::string> w = words(command_line);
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
