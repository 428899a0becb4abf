// Child programs: a command line other than the shell's runs as a Linux program in a
// pseudo-terminal of 80 x 25. Its output goes through a terminal emulator (libvterm) onto the
// emulated screen, from the BIOS cursor on, as a DOS program writes over the picture of the
// program that started it; the keys typed meanwhile go to it as an xterm sends them.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos_child_screen.h"
#include "platform/dos/dos_drive_map.h"
#include "platform/dos/dos_parts.h"
#include "platform/dos/dos_program.h"
#include "platform/dos/fd.h"
#include "platform/dos/spawn.h"
#include "platform/pc/cp437.h"
#include "platform/pc/host.h"

extern char** environ;

namespace pc {

namespace dos_impl {

namespace {

constexpr int kWaitMs = 20;                      // a round's wait: the child's end is seen so soon
constexpr std::size_t kReadChunk = 64 * 1024;    // one read of output
constexpr std::size_t kReadBudget = 256 * 1024;  // output per round before keys and the screen
constexpr std::size_t kMaxPendingKeys = 64 * 1024;  // for a child that reads none
constexpr int kDrainRounds = 10;                    // after the end, while a grandchild writes on

// The messages, as COMMAND.COM words them.
constexpr auto kNotFound = "Befehl oder Dateiname nicht gefunden"_cp;
constexpr auto kAccessDenied = "Zugriff verweigert"_cp;
constexpr auto kNoProgram = "Datei ist kein ausführbares Programm"_cp;
constexpr auto kDosProgram = "Dieses DOS-Programm kann hier nicht ausgeführt werden"_cp;
constexpr auto kNoInterpreter = "Programminterpreter nicht gefunden"_cp;
constexpr auto kCannotStart = "Programm kann nicht gestartet werden"_cp;
constexpr auto kInvalidDrive = "Ungültige Laufwerksangabe"_cp;
constexpr auto kPathNotFound = "Pfad nicht gefunden"_cp;
constexpr auto kWriteProtect = "Schreibschutzfehler beim Schreiben auf Laufwerk "_cp;

void say(std::string_view text, std::string_view detail = {}) {
    std::string line(text);
    if (!detail.empty()) {
        line += " - ";
        line += detail;
    }
    line += '\n';
    dos_write(kHandleConsole, line.data(), line.size());
}

void say_write_protect(int drive) {
    say((std::string(kWriteProtect.data()) + static_cast<char>('A' + drive)).c_str());
}

}  // namespace

std::vector<std::string> split_words(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    for (;;) {
        i = line.find_first_not_of(" \t\r\n", i);
        if (i == std::string_view::npos) break;
        const std::size_t end = std::min(line.find_first_of(" \t\r\n", i), line.size());
        words.emplace_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

bool is_dos_path(std::string_view word) {
    const auto letter = static_cast<uint8_t>(word.empty() ? 0 : word[0]);
    const bool drive =
        word.size() >= 2 && word[1] == ':' && ((letter | 0x20) >= 'a' && (letter | 0x20) <= 'z');
    return drive || word.find('\\') != std::string_view::npos;
}

// An argument as the Linux program reads it: UTF-8, control bytes as they are.
std::string argument_utf8(std::string_view word) {
    std::string out;
    for (const char c : word) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x20 || b == 0x7F) {
            out += c;
        } else {
            utf8_append(out, kCp437ToUnicode[b]);
        }
    }
    return out;
}

namespace {

// The interpreter a "#!" line names, or empty.
std::string interpreter_of(const std::string& head) {
    if (!head.starts_with("#!")) return {};
    const std::size_t from = head.find_first_not_of(" \t", 2);
    if (from == std::string::npos) return {};
    const std::size_t to = head.find_first_of(" \t\r\n", from);
    return head.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

std::vector<std::string> child_environment() {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string_view s(*e);
        if (s.starts_with("TERM=") || s.starts_with("COLUMNS=") || s.starts_with("LINES="))
            continue;
        env.emplace_back(s);
    }
    env.emplace_back("TERM=xterm");
    env.emplace_back("COLUMNS=80");
    env.emplace_back("LINES=25");
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// The pseudo-terminal: the master for us, non-blocking; the slave for the child, 80 x 25.
bool open_pty(Fd& master, Fd& slave) {
    master = Fd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) return false;
    char name[128];
    if (::ptsname_r(master.get(), name, sizeof name) != 0) return false;
    slave = Fd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave) return false;
    winsize ws{};
    ws.ws_row = kRows;
    ws.ws_col = kCols;
    ::ioctl(master.get(), TIOCSWINSZ, &ws);
    termios t{};
    if (::tcgetattr(slave.get(), &t) == 0) {
        t.c_iflag |= IUTF8;  // the line editor erases whole characters
        ::tcsetattr(slave.get(), TCSANOW, &t);
    }
    return ::fcntl(master.get(), F_SETFL, O_NONBLOCK) == 0;
}

// The child process. Its end is seen without reaping it, so that its number, which is its
// session's, stays taken; when we leave (its end, an exception) it is ended and reaped with
// everything it left behind.
struct Child {
    pid_t pid = -1;
    Fd pidfd;  // readable once it has ended, where the kernel has them

    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { end(); }

    bool ended() {
        siginfo_t info{};
        const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (r == 0 && info.si_pid == pid)
            status = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
        // ECHILD: whoever ignores SIGCHLD has had it reaped.
        return (r == 0 && info.si_pid == pid) || (r < 0 && errno == ECHILD);
    }
    int status = -1;  // as the shell gives it, once ended() has seen the end
    // It and all it has left: ended and reaped.
    void end() {
        if (pid > 0) end_child_tree(pid);
        pid = -1;
    }
};

// Starts the program with the slave as its controlling terminal; the errno of a failed exec,
// 0 when it runs, or -1 when no process can be made.
int start_child(Child& child, const std::string& path, char* const* argv, char* const* envp,
                const std::string& dir, int slave) {
    SpawnRequest r;
    r.mode = SpawnMode::Pty;
    r.path = path;
    r.argv = argv;
    r.envp = envp;
    r.dir = dir;
    r.in = r.out = r.err = slave;
    const SpawnResult started = spawn(r);
    if (started.exec_error != 0) return started.exec_error;
    if (started.pid < 0) return -1;
    child.pid = started.pid;
    child.pidfd = Fd(static_cast<int>(::syscall(SYS_pidfd_open, started.pid, 0)));
    return 0;
}

// The child's output into the screen, as much as is there up to the round's budget. A read
// of a pty gives a few KiB at most: the emulator is fed a buffer's worth at a time. True when
// every end of its terminal has been closed (all of the output has been read then).
bool take_output(int master, ChildScreen& screen, std::vector<char>& buf) {
    std::size_t total = 0, filled = 0;
    bool hung_up = false;
    while (total < kReadBudget) {
        const ssize_t n = ::read(master, buf.data() + filled, buf.size() - filled);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
            total += static_cast<std::size_t>(n);
            if (filled == buf.size()) {
                screen.write(buf.data(), filled);
                filled = 0;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        hung_up = !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));  // EIO: hung up
        break;
    }
    screen.write(buf.data(), filled);
    return hung_up;
}

// Keys from the keyboard buffer, and what is still to go, to the child.
void pass_keys(int master, ChildScreen& screen) {
    uint16_t k = 0;
    while (key_take(&k))
        screen.key(k);
    std::string& out = screen.output();
    while (!out.empty()) {
        const ssize_t n = ::write(master, out.data(), out.size());
        if (n > 0) {
            out.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    if (out.size() > kMaxPendingKeys) out.resize(kMaxPendingKeys);
}

void show(const ChildScreen& screen) {
    bios_set_cursor_pos(display_page(), static_cast<uint8_t>(screen.row()),
                        static_cast<uint8_t>(screen.col()));
}

ProgramResult g_last;

}  // namespace

int run_program(const char* command_line) {
    g_last = ProgramResult{};
    std::vector<std::string> words = split_words(command_line);
    if (words.empty()) return 0;  // an empty line runs nothing, as at the prompt
    const std::unique_ptr<Program> program = find_program(words[0]);
    if (program == nullptr) {
        say(kNotFound.data());
        return 0;
    }
    // The host path a DOS path gives the child; a diskette image is write-protected, so a
    // program cannot be handed a place on it.
    const auto child_path = [](const std::string& word, bool may_be_missing, std::string& host) {
        const SplitPath split = split_path(word.c_str(), false, false);
        const uint16_t error = host_path(split, may_be_missing, host);
        if (error == kDosWriteProtect) say_write_protect(split.drive);
        return error;
    };
    const std::string head = program->head();
    if (head.starts_with("MZ") || head.starts_with("ZM")) {
        // A self-extractor unpacks into its first argument, as it would under DOS: the folder
        // is opened through its drive, never by a host path.
        const std::string where = words.size() > 1 ? words[1] : ".";
        const SplitPath target = split_path(where.c_str(), false, false);
        const Unpack outcome = program->unpack(target);
        g_last.kind = ProgramResult::Kind::SelfExtractor;
        g_last.started = outcome == Unpack::kDone || outcome == Unpack::kFailed;
        g_last.status = !g_last.started ? -1 : outcome == Unpack::kDone ? 0 : 1;
        switch (outcome) {
            case Unpack::kNoArchive:
                say(kDosProgram.data());
                break;
            case Unpack::kWriteProtect:
                say_write_protect(target.drive);
                break;
            case Unpack::kPathNotFound:
                say(kPathNotFound.data(), words.size() > 1 ? words[1] : std::string());
                break;
            case Unpack::kDone:
            case Unpack::kFailed:
                break;
        }
        return 0;
    }
    // A program read off an image runs from a copy; its own directory is then the one it was
    // started in (an image has no folder to work in).
    std::vector<std::string> args{program->runnable()};
    if (args[0].empty()) {
        say(kCannotStart.data());
        return 0;
    }
    // The paths last, just before the start: what the program is handed lies on its drive now.
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (!is_dos_path(words[i])) {
            args.push_back(argument_utf8(words[i]));
            continue;
        }
        std::string host;
        const uint16_t error = child_path(words[i], true, host);
        if (error == kDosWriteProtect) return 0;
        if (host.empty()) {
            say(error == kDosInvalidDrive ? kInvalidDrive.data() : kPathNotFound.data(), words[i]);
            return 0;
        }
        args.push_back(std::move(host));
    }
    const std::string dir = dos_host_path(".");
    std::vector<std::string> env = child_environment();
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);

    uint16_t* page = video_memory(display_segment()) + display_page() * kPageCells;
    const Cursor at = cursor(display_page());
    std::optional<ChildScreen> emulator;
    try {
        emulator.emplace(page, video_mode() == 7, at.row, at.col);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    ChildScreen& screen = *emulator;

    Fd master, slave;
    if (!open_pty(master, slave)) return -1;
    Child child;
    const int started = start_child(child, args[0], argv.data(), envp.data(), dir, slave.get());
    slave = Fd();  // only the child holds it now: its end hangs the master up
    if (started < 0) return -1;
    if (started > 0) {
        switch (started) {
            case ENOENT:  // the file is there: what it needs to run is not
                say(kNoInterpreter.data(), utf8_to_cp437(interpreter_of(head)));
                break;
            case EACCES:
            case EPERM:
                say(kAccessDenied.data());
                break;
            case ENOEXEC:
                say(kNoProgram.data());
                break;
            default:
                say(kCannotStart.data());
                break;
        }
        return 0;
    }

    host().child_started();
    g_last.kind = ProgramResult::Kind::Child;
    g_last.started = true;
    std::vector<char> buf(kReadChunk);
    bool hung_up = false;
    for (;;) {
        pass_keys(master.get(), screen);
        host().pump_child(hung_up ? child.pidfd.get() : master.get(), kWaitMs);
        pass_keys(master.get(), screen);
        if (!hung_up) hung_up = take_output(master.get(), screen, buf);
        show(screen);
        if (child.ended()) break;
    }
    // A grandchild may still hold the terminal: what it has written by now is shown too.
    for (int i = 0; !hung_up && i < kDrainRounds; ++i) {
        pollfd p{master.get(), POLLIN, 0};
        if (::poll(&p, 1, kWaitMs / 2) <= 0) break;
        hung_up = take_output(master.get(), screen, buf);
    }
    show(screen);
    g_last.status = child.status;
    child.end();
    return 0;
}

void set_last_program(const ProgramResult& result) {
    g_last = result;
}

}  // namespace dos_impl

ProgramResult dos_last_program() {
    return dos_impl::g_last;
}

}  // namespace pc
