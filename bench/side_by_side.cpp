// The program beside its peers, in one run: every figure measured the same way for both, on a
// terminal of 80 x 25 that answers at once (a pty, with libvterm as the terminal). Run by hand
// on a Release build, which is hardened as the package is:
//   cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release -DKALDO_BENCH=ON -DKALDO_TESTS=OFF
//   cmake --build build-rel -j --target side_by_side && build-rel/side_by_side [--runs N]
// The peer for the bytes, the idle wake-ups, the exit and the start is ncurses_screen, which
// draws the cells the program showed; for a child's output it is `script -c cat`. magiblot's
// tvision is quoted as measured earlier on the same screens (it is not built here).
//
// With --child-host LINE TIMEFILE it is the program's terminal host running one DOS command
// line (the harness starts it so), and writes the milliseconds the run took into TIMEFILE.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/screen_cells.h"
#include "platform/dos/dos.h"
#include "platform/pc/cp437.h"
#include "platform/terminal/options.h"
#include "platform/terminal/terminal_host.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// --- the child host ------------------------------------------------------------------------

const char* g_child_line = nullptr;
const char* g_child_time = nullptr;

int child_entry(int, char**) {
    const auto start = Clock::now();
    const int result = pc::dos_system(pc::utf8_to_cp437(g_child_line).c_str());
    const double ms = ms_between(start, Clock::now());
    if (FILE* f = std::fopen(g_child_time, "w")) {
        std::fprintf(f, "%.1f\n", ms);
        std::fclose(f);
    }
    return result < 0 ? 1 : 0;
}

int run_child_host(const char* line, const char* time_file, const std::string& drive) {
    g_child_line = line;
    g_child_time = time_file;
    std::string drive_arg = "C=" + drive;
    const char* args[] = {
        "side_by_side", "--drive", drive_arg.c_str(), "--start", "C:\\", "--sound", "off", nullptr};
    pc::Options options;
    std::string message;
    if (pc::parse_options(7, const_cast<char**>(args), options, message) != 0) {
        std::fprintf(stderr, "side_by_side: %s\n", message.c_str());
        return 2;
    }
    return pc::run_on_terminal(options, child_entry, 7, const_cast<char**>(args));
}

// --- a terminal on a pty -------------------------------------------------------------------

struct Terminal {
    int master = -1;
    pid_t pid = -1;
    int pidfd = -1;
    bool exited = false;
    bool feed = true;  // through libvterm; off: the bytes are only counted
    Clock::time_point started, last_byte;
    std::size_t bytes = 0;
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;

    Terminal(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
        vt = vterm_new(bench::kRows, bench::kCols);
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
        vterm_output_set_callback(vt, &Terminal::answer, this);
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ::grantpt(master);
        ::unlockpt(master);
        winsize ws{};
        ws.ws_row = bench::kRows;
        ws.ws_col = bench::kCols;
        ::ioctl(master, TIOCSWINSZ, &ws);
        const std::string slave = ::ptsname(master);
        std::vector<char*> args, envp;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        started = last_byte = Clock::now();
        pid = ::fork();
        if (pid == 0) {
            ::setsid();
            const int s = ::open(slave.c_str(), O_RDWR);
            ::ioctl(s, TIOCSCTTY, 0);
            ::dup2(s, 0);
            ::dup2(s, 1);
            ::dup2(s, 2);
            if (s > 2) ::close(s);
            ::execvpe(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    }
    ~Terminal() {
        if (!exited) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(pidfd);
        ::close(master);
        vterm_free(vt);
    }

    static void answer(const char* s, std::size_t len, void* user) {
        const ssize_t n = ::write(static_cast<Terminal*>(user)->master, s, len);
        (void)n;
    }
    void send(const std::string& keys) {
        const ssize_t n = ::write(master, keys.data(), keys.size());
        (void)n;
    }

    // Reads what comes within timeout_ms; false when nothing came.
    bool pump(int timeout_ms) {
        pollfd p[2] = {{master, POLLIN, 0}, {pidfd, POLLIN, 0}};
        if (::poll(p, exited ? 1 : 2, timeout_ms) <= 0) return false;
        bool got = false;
        if (p[0].revents & POLLIN) {
            char buf[65536];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) {
                last_byte = Clock::now();
                bytes += static_cast<std::size_t>(n);
                if (feed) vterm_input_write(vt, buf, static_cast<std::size_t>(n));
                got = true;
            }
        }
        if (!exited && (p[1].revents & POLLIN)) {
            ::waitpid(pid, nullptr, 0);
            exited = true;
            exit_time = Clock::now();
        }
        return got;
    }
    Clock::time_point exit_time;

    // Until quiet_ms pass without output; the time of the last byte.
    Clock::time_point settle(int quiet_ms = 300) {
        while (pump(quiet_ms) && !(exited && bytes_pending() == 0)) {
        }
        return last_byte;
    }
    int bytes_pending() {
        int n = 0;
        ::ioctl(master, FIONREAD, &n);
        return n;
    }
    bool wait_for(const std::string& text, int max_ms, bool present = true) {
        const auto until = Clock::now() + std::chrono::milliseconds(max_ms);
        while (Clock::now() < until) {
            if ((text_on_screen().find(text) != std::string::npos) == present) return true;
            pump(20);
        }
        return false;
    }
    void wait_exit(int max_ms) {
        const auto until = Clock::now() + std::chrono::milliseconds(max_ms);
        while (!exited && Clock::now() < until)
            pump(50);
    }

    std::string text_on_screen() {
        std::string out;
        for (int y = 0; y < bench::kRows; ++y) {
            for (int x = 0; x < bench::kCols; ++x) {
                VTermScreenCell c{};
                vterm_screen_get_cell(screen, VTermPos{y, x}, &c);
                pc::utf8_append(out, c.chars[0] ? c.chars[0] : U' ');
            }
            out += '\n';
        }
        return out;
    }
    void dump(std::vector<bench::Cell>& into, bool& rgb) {
        for (int y = 0; y < bench::kRows; ++y) {
            for (int x = 0; x < bench::kCols; ++x) {
                VTermScreenCell c{};
                vterm_screen_get_cell(screen, VTermPos{y, x}, &c);
                const auto colour = [&](const VTermColor& k, bool fg) -> int32_t {
                    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&k) : VTERM_COLOR_IS_DEFAULT_BG(&k))
                        return -1;
                    if (VTERM_COLOR_IS_INDEXED(&k)) return k.indexed.idx;
                    rgb = true;
                    return bench::kDirect | k.rgb.red << 16 | k.rgb.green << 8 | k.rgb.blue;
                };
                bench::Cell cell{c.chars[0] == 0xFFFFFFFFu ? 0 : c.chars[0], colour(c.fg, true),
                                 colour(c.bg, false), 0};
                if (c.attrs.bold) cell.flags |= bench::kBold;
                if (c.attrs.underline) cell.flags |= bench::kUnderline;
                if (c.attrs.blink) cell.flags |= bench::kBlink;
                if (c.attrs.reverse) cell.flags |= bench::kReverse;
                into.push_back(cell);
            }
        }
    }

    // Voluntary and involuntary context switches of every thread, and CPU time in ms.
    void usage(long& switches, double& cpu_ms) const {
        switches = 0;
        cpu_ms = 0;
        const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
        std::error_code ec;
        for (const auto& t : fs::directory_iterator(tasks, ec)) {
            std::ifstream status(t.path() / "status");
            std::string key;
            long value = 0;
            while (status >> key) {
                if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
                    status >> value;
                    switches += value;
                }
            }
            std::ifstream sched(t.path() / "schedstat");
            double ns = 0;
            sched >> ns;  // time on a CPU
            cpu_ms += ns / 1e6;
        }
    }
    long status_kb(const char* key) const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string k;
        while (status >> k) {
            long v = 0;
            if (k == key && status >> v) return v;
        }
        return -1;
    }
    int shared_libraries() const {
        std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
        std::set<std::string> libs;
        std::string line;
        while (std::getline(maps, line)) {
            const std::size_t slash = line.find('/');
            if (slash == std::string::npos) continue;
            const std::string path = line.substr(slash);
            if (path.find(".so") != std::string::npos) libs.insert(path);
        }
        return static_cast<int>(libs.size());
    }
};

// --- what is measured ----------------------------------------------------------------------

struct Setup {
    fs::path bin;       // the build folder
    fs::path diskette;  // the sample diskette
    fs::path work;      // a temporary folder
    int runs = 15;
    std::vector<std::string> env;
};

std::vector<std::string> base_env() {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string s(*e);
        if (s.starts_with("TERM=") || s.starts_with("COLORTERM=") || s.starts_with("LC_") ||
            s.starts_with("LANG=") || s.starts_with("TMUX") || s.starts_with("COLUMNS=") ||
            s.starts_with("LINES="))
            continue;
        env.push_back(s);
    }
    env.push_back("TERM=xterm-256color");
    env.push_back("LANG=C.UTF-8");
    return env;
}

std::vector<std::string> kaldo(const Setup& s, const fs::path& drive_a) {
    return {(s.bin / "kaldo-install").string(),
            "--drive",
            "A=" + drive_a.string(),
            "--drive",
            "C=" + (s.work / "c").string(),
            "--start",
            "A:\\",
            "--sound",
            "off"};
}
std::vector<std::string> peer(const Setup& s) {
    return {(s.bin / "ncurses_screen").string(), (s.work / "screens").string()};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void row(const char* measure, const std::string& ours, const std::string& peers) {
    std::printf("| %-44s | %-28s | %-40s |\n", measure, ours.c_str(), peers.c_str());
}
std::string fmt(const char* f, double a) {
    char buf[96];
    std::snprintf(buf, sizeof buf, f, a);
    return buf;
}
std::string fmt2(const char* f, double a, double b) {
    char buf[96];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

struct Figures {
    std::size_t first_bytes = 0, doc_bytes = 0;
    double wakeups = 0, cpu_percent = 0, exit_ms = 0;
    int libraries = 0;
    bool direct = false;  // the program chose direct colours: the peer is given them too
};

// Wake-ups and CPU over five seconds of waiting for a key.
// Past the about notice (Enter) and the usage page (Esc), then Alt+D: the "Datei" pull-down.
void open_file_menu(Terminal& t) {
    for (const char* keys : {"\r", "\x1b",
                             "\x1b"
                             "d"}) {
        t.send(keys);
        t.settle();
    }
}

void idle(Terminal& t, Figures& f) {
    long s0 = 0, s1 = 0;
    double c0 = 0, c1 = 0;
    t.usage(s0, c0);
    const auto from = Clock::now();
    while (ms_between(from, Clock::now()) < 5000)
        t.pump(50);
    t.usage(s1, c1);
    const double seconds = ms_between(from, Clock::now()) / 1000;
    f.wakeups = double(s1 - s0) / seconds;
    f.cpu_percent = (c1 - c0) / 10 / seconds;
}

// The program: the first screen, idle, a documentation opened, Ende. Its screens are kept for
// the peer.
Figures measure_program(const Setup& s, std::vector<bench::Cell>& screens) {
    Figures f;
    Terminal t(kaldo(s, s.diskette), s.env);
    if (!t.wait_for("Installationsprogramm", 5000)) std::fprintf(stderr, "no about notice\n");
    t.settle();
    f.first_bytes = t.bytes;
    f.libraries = t.shared_libraries();
    bool rgb = false;
    t.dump(screens, rgb);
    idle(t, f);
    open_file_menu(t);
    t.dump(screens, rgb);
    t.bytes = 0;
    t.send("i");
    if (!t.wait_for("Allgemeine Informationen", 5000)) std::fprintf(stderr, "no documentation\n");
    t.settle();
    f.doc_bytes = t.bytes;
    t.dump(screens, rgb);
    f.direct = rgb;
    t.send(
        "\x1b"
        "d");
    t.settle();
    const auto ende = Clock::now();
    t.send("e");
    t.wait_exit(5000);
    f.exit_ms = ms_between(ende, t.exit_time);
    return f;
}

Figures measure_peer(const Setup& s) {
    Figures f;
    Terminal t(peer(s), s.env);
    t.settle();
    f.first_bytes = t.bytes;
    f.libraries = t.shared_libraries();
    idle(t, f);
    t.send("n");
    t.settle();
    t.bytes = 0;
    t.send("n");
    t.settle();
    f.doc_bytes = t.bytes;
    const auto ende = Clock::now();
    t.send("q");
    t.wait_exit(5000);
    f.exit_ms = ms_between(ende, t.exit_time);
    return f;
}

// Start to the last byte of the first screen, the median of several starts.
double start_ms(const Setup& s, const std::vector<std::string>& argv) {
    std::vector<double> times;
    for (int i = 0; i < s.runs; ++i) {
        Terminal t(argv, s.env);
        const auto last = t.settle(200);
        times.push_back(ms_between(t.started, last));
    }
    return median(times);
}

// System calls from the start to the first screen, under strace: those before the harness
// had the screen's last byte.
long system_calls(const Setup& s, std::vector<std::string> argv) {
    const fs::path trace = s.work / "trace";
    argv.insert(argv.begin(), {"strace", "-f", "-ttt", "-o", trace.string()});
    double last_byte = 0;
    {
        Terminal t(argv, s.env);
        t.settle(500);
        const double since_last = ms_between(t.last_byte, Clock::now());
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        last_byte = double(now.tv_sec) + double(now.tv_nsec) / 1e9 - since_last / 1000;
    }
    std::ifstream in(trace);
    std::string line;
    long calls = 0;
    while (std::getline(in, line)) {
        if (line.find("resumed>") != std::string::npos || line.find(" +++ ") != std::string::npos ||
            line.find(" --- ") != std::string::npos)
            continue;
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word.find('.') == std::string::npos) words >> word;  // the pid first
        if (std::atof(word.c_str()) <= last_byte) ++calls;
    }
    return calls;
}

// A documentation of 200 MB in 60-character lines: the memory it takes, the time to hide it.
void big_documentation(const Setup& s) {
    const fs::path a = s.work / "big";
    fs::create_directories(a);
    {
        std::ofstream out(a / "KALDO.DOK", std::ios::binary);
        std::string line(58, '.');
        const std::string first = "Erste Zeile der grossen Dokumentation";
        std::size_t written = 0;
        for (long i = 0; written < 200u * 1000 * 1000; ++i) {
            std::string text = i == 0 ? first : "Zeile " + std::to_string(i) + " ";
            text += line.substr(0, 58 - std::min<std::size_t>(58, text.size()));
            text += "\r\n";
            out << text;
            written += text.size();
        }
    }
    const double size_mb = double(fs::file_size(a / "KALDO.DOK")) / 1e6;
    Terminal t(kaldo(s, a), s.env);
    t.wait_for("Installationsprogramm", 5000);
    t.settle();
    open_file_menu(t);
    const auto open = Clock::now();
    t.send("i");
    const bool shown = t.wait_for("Erste Zeile der grossen", 120000);
    const auto loaded = t.last_byte;
    t.settle();
    const long rss = t.status_kb("VmRSS:"), hwm = t.status_kb("VmHWM:");
    t.send(
        "\x1b"
        "d");
    t.settle();
    const auto hide = Clock::now();
    t.send("i");
    t.wait_for("Erste Zeile der grossen", 60000, false);
    const auto hidden = t.settle();
    if (!shown) std::fprintf(stderr, "the big documentation was not shown\n");
    row("load a 200 MB documentation", fmt("%.0f ms", ms_between(open, loaded)),
        fmt("%.0f MB/s", size_mb / (ms_between(open, loaded) / 1000)));
    row("RSS with a 200 MB documentation (peak)",
        fmt2("%.0f MB (%.0f MB)", double(rss) / 1000, double(hwm) / 1000),
        fmt("the file: %.0f MB", size_mb));
    row("hiding it (key to the screen redrawn)", fmt("%.1f ms", ms_between(hide, hidden)), "-");
    fs::remove(a / "KALDO.DOK");
}

// 10 MB through a child: the program's DOS run against `script -c cat` on the same pty.
void child_output(const Setup& s) {
    const fs::path c = s.work / "child";
    fs::create_directories(c);
    const fs::path data = s.work / "ten.txt";
    {
        std::ofstream out(data, std::ios::binary);
        std::size_t written = 0;
        for (long i = 0; written < 10u * 1000 * 1000; ++i) {
            const std::string line =
                "Zeile " + std::to_string(i) + " einer Ausgabe von zehn Megabyte, wie sie kommt\n";
            out << line;
            written += line.size();
        }
    }
    {
        std::ofstream script(c / "CAT10.SH");
        script << "#!/bin/sh\nexec cat '" << data.string() << "'\n";
    }
    fs::permissions(c / "CAT10.SH", fs::perms::owner_all);
    const fs::path time_file = s.work / "child_ms";
    std::vector<double> ours, script_cat;
    for (int i = 0; i < std::max(3, s.runs / 3); ++i) {
        {
            Terminal t({(s.bin / "side_by_side").string(), "--child-host", "C:\\CAT10.SH",
                        time_file.string(), c.string()},
                       s.env);
            t.settle(100);
            t.feed = false;
            t.wait_exit(60000);
        }
        std::ifstream in(time_file);
        double ms = 0;
        in >> ms;
        ours.push_back(ms);
        Terminal p({"script", "-qc", "cat '" + data.string() + "'", "/dev/null"}, s.env);
        p.feed = false;
        p.wait_exit(60000);
        while (p.pump(0)) {
        }
        script_cat.push_back(ms_between(p.started, p.exit_time));
    }
    row("a child printing 10 MB through pty + libvterm", fmt("%.0f ms", median(ours)),
        fmt("script -c cat: %.0f ms", median(script_cat)));
}

// The bytes of the first screen and of a documentation opening, the idle wake-ups, the exit,
// and the start to the first screen, for the program and for ncurses drawing its screens.
void screens_and_start(const Setup& s) {
    std::vector<bench::Cell> screens;
    const Figures ours = measure_program(s, screens);
    {
        std::ofstream out(s.work / "screens", std::ios::binary);
        out.write(reinterpret_cast<const char*>(screens.data()),
                  static_cast<std::streamsize>(screens.size() * sizeof(bench::Cell)));
    }
    // ncurses sends direct colours where terminfo says the terminal has them.
    Setup p = s;
    if (ours.direct)
        std::replace(p.env.begin(), p.env.end(), std::string("TERM=xterm-256color"),
                     std::string("TERM=xterm-direct"));
    const Figures theirs = measure_peer(p);
    row("bytes for the first screen (about notice)", fmt("%.0f B", double(ours.first_bytes)),
        fmt("ncurses %.0f B; lower bound 3918 B", double(theirs.first_bytes)));
    row("bytes when a documentation opens", fmt("%.0f B", double(ours.doc_bytes)),
        fmt("ncurses %.0f B", double(theirs.doc_bytes)));
    row("wake-ups while idle", fmt2("%.1f/s, %.3f%% of a core", ours.wakeups, ours.cpu_percent),
        fmt2("ncurses %.1f/s, %.3f%%", theirs.wakeups, theirs.cpu_percent));
    row("exit (Ende -> process gone)", fmt("%.1f ms", ours.exit_ms),
        fmt("ncurses %.1f ms", theirs.exit_ms));
    std::fflush(stdout);
    const double our_start = start_ms(s, kaldo(s, s.diskette));
    const double their_start = start_ms(p, peer(p));
    const long our_calls = system_calls(s, kaldo(s, s.diskette));
    const long their_calls = system_calls(p, peer(p));
    row("start -> first full frame",
        fmt2("%.1f ms, %.0f calls", our_start, double(our_calls)) +
            fmt(", %.0f libs", ours.libraries),
        fmt2("ncurses %.1f ms, %.0f calls", their_start, double(their_calls)) +
            fmt(", %.0f libs", theirs.libraries));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--child-host") == 0)
        return run_child_host(argv[2], argv[3], argv[4]);
    Setup s;
    std::string only;  // screens, documentation or child: that part alone
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0) s.runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
    }
    const auto part = [&](const char* name) { return only.empty() || only == name; };
    s.bin = fs::canonical("/proc/self/exe").parent_path();
    s.diskette = s.bin.parent_path() / "share" / "diskette";
    if (!fs::exists(s.diskette / "KALDO.DOK")) {
        std::fprintf(stderr, "side_by_side: no sample diskette at %s\n", s.diskette.c_str());
        return 1;
    }
    char tmpl[] = "/tmp/kaldo-side-by-side.XXXXXX";
    s.work = ::mkdtemp(tmpl);
    fs::create_directories(s.work / "c");
    s.env = base_env();

    std::printf("| %-44s | %-28s | %-40s |\n", "Measure", "kaldo-install", "Peer");
    std::printf("|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(30, '-').c_str(),
                std::string(42, '-').c_str());
    if (part("screens")) screens_and_start(s);
    if (part("documentation")) big_documentation(s);
    std::fflush(stdout);
    if (part("child")) child_output(s);
    std::printf("tvision, as measured earlier on the same screens: a highlight move 236 B\n");
    fs::remove_all(s.work);
    return 0;
}
