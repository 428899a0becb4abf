#include "platform/terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dos/spawn.h"
#include "platform/pc/cp437.h"

// Set by the sanitizers' run time when it is linked in: lets a sanitizer report end with the
// terminal restored and the report visible.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace pc::term {

namespace {

// The signals whose default action ends the process (the real-time ones come at run time):
// each restores the terminal first.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
    SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,  SIGTRAP, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
    SIGSEGV,   SIGBUS,  SIGFPE,    SIGILL,  SIGABRT,
};
constexpr int kNewsSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
constexpr int kNewsCount = sizeof(kNewsSignals) / sizeof(kNewsSignals[0]);

// How long the way out may wait for a terminal that does not read.
constexpr long kRestoreWaitMs = 250;
// CAN ends a sequence a write cut short left open; then no frame stays half-synchronized.
constexpr char kCut[] = "\x18\x1b[?2026l";
// Asked on the way out once mouse reporting is off; a terminal that never answered it is
// drained for a fixed while instead.
constexpr char kAskAttributes[] = "\x1b[c";
constexpr int kFixedDrainMs = 50;

// Everything a signal handler may touch. Changed by the main flow only with the ending signals
// blocked, so a handler never sees half of a change.
struct Shared {
    int tty = -1;
    int tty_out = -1;  // the terminal once more, without blocking: the way out never hangs on it
    termios saved{};
    termios raw{};
    volatile sig_atomic_t active = 0;   // our modes are on the terminal
    volatile sig_atomic_t news = 0;     // the self-pipe holds something: saves a read per poll
    volatile sig_atomic_t writing = 0;  // output is on its way: a signal may cut it
    int pipe_r = -1, pipe_w = -1;
    int real_err = -1;    // stderr as found, while it is captured
    int err_out = -1;     // the same without blocking, where it can be had
    int capture = -1;     // where stderr goes meanwhile
    char stop[128] = {};  // stops what is in flight: mouse reports, kitty flags
    std::size_t stop_len = 0;
    char undo[128] = {};  // the modes back as they were
    std::size_t undo_len = 0;
    char acs_off[32] = {};  // the line-drawing set off, where the renderer uses it
    std::size_t acs_off_len = 0;
    char size_back[32] = {};  // the window's size as found, on the last way out only
    std::size_t size_back_len = 0;
    bool alternate = true;  // the alternate screen is used
    int cursor_style = -1;  // the terminal's own, -1 not known
    bool shaped = false;    // the program has set the cursor's shape
    int probe = 0;
    bool direct_colour = false, answers = false;  // answers: the device attributes, at start
    int drain_ms = 300;
    bool mouse = false, kitty = false, console = false, console_cursor = false;
    PasteMode paste = PasteMode::Unknown;
    bool handlers = false;
    struct sigaction old_ending[NSIG] = {};
    bool ending_installed[NSIG] = {};
    struct sigaction old_news[kNewsCount] = {};
    struct sigaction old_pipe = {};
    stack_t old_stack{};
    bool own_stack = false;
};

Shared g;
bool g_atexit_registered = false;
// Where the handlers run, so that a fault with a broken stack (an overflow) still restores.
alignas(16) char g_signal_stack[64 * 1024];

template <typename F>
void for_each_ending_signal(F f) {
    for (const int s : kEndingSignals)
        f(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        f(s);
}

// --- async-signal-safe helpers -------------------------------------------------------------

void raw_write(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;  // a terminal that has gone (EIO after a hangup): nothing to do
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

timespec monotonic_now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

long elapsed_ms(const timespec& since) {
    const timespec now = monotonic_now();
    return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

// Writes what the descriptor takes until the deadline (ms after since); false when some of it
// is left over or the descriptor has gone. A blocking descriptor is written as it is.
bool write_until(int fd, const char* p, std::size_t n, const timespec& since, long ms) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        const long left = ms - elapsed_ms(since);
        if (left <= 0) return false;
        pollfd pfd{fd, POLLOUT, 0};
        if (::poll(&pfd, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
    }
    return true;
}

// Late mouse and key reports still in flight, read and dropped so the shell gets none; to_answer:
// until the answer to the device attributes asked last (at most ms), no read going past it, so
// that what follows, the user's, stays. False when no answer came.
bool drain(int fd, int ms, bool to_answer) {
    const timespec start = monotonic_now();
    char buf[512];
    int state = 0;
    for (;;) {
        const long left = ms - elapsed_ms(start);
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || (p.revents & (POLLERR | POLLNVAL))) return false;
        const ssize_t n = ::read(fd, buf, to_answer ? attributes_answer_rest(state) : sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // hung up
        for (ssize_t i = 0; to_answer && i < n; ++i)
            if (attributes_answer_ends(state, buf[i])) return true;
    }
}

// The terminal as it was found, waiting at most kRestoreWaitMs (and the drain) for it. For
// good (not for a shell or a stop), the window's size too.
void restore_now(bool for_good) {
    const int out = g.tty_out >= 0 ? g.tty_out : g.tty;
    const std::size_t size_len = for_good ? g.size_back_len : 0;
    if (for_good) g.size_back_len = 0;
    if (!g.active) {
        if (size_len > 0 && g.tty >= 0)
            write_until(out, g.size_back, size_len, monotonic_now(), kRestoreWaitMs);
        return;
    }
    g.active = 0;
    const timespec start = monotonic_now();
    bool sent = !g.writing || write_until(out, kCut, sizeof kCut - 1, start, kRestoreWaitMs);
    sent = sent && write_until(out, g.stop, g.stop_len, start, kRestoreWaitMs) &&
           write_until(out, g.undo, g.undo_len, start, kRestoreWaitMs) &&
           write_until(out, g.size_back, size_len, start, kRestoreWaitMs);
    // Asked after everything else: its answer comes after every report still in flight.
    const bool ask =
        sent && g.answers &&
        write_until(out, kAskAttributes, sizeof kAskAttributes - 1, start, kRestoreWaitMs);
    const bool answered = sent && drain(g.tty, ask ? g.drain_ms : kFixedDrainMs, ask);
    if (!sent) {
        // The terminal does not read: what it has not taken of ours is dropped, so that the
        // restore is the first thing it reads when it reads again.
        tcflush(g.tty, TCOFLUSH);
        if (write_until(out, kCut, sizeof kCut - 1, start, 0) &&
            write_until(out, g.stop, g.stop_len, start, 0) &&
            write_until(out, g.undo, g.undo_len, start, 0))
            write_until(out, g.size_back, size_len, start, 0);
    }
    g.writing = 0;
    // Not TCSAFLUSH: that waits until the terminal has read everything. After the answer
    // nothing of ours is in flight any more.
    if (!answered) tcflush(g.tty, TCIFLUSH);
    tcsetattr(g.tty, TCSANOW, &g.saved);
}

void release_stderr() {
    if (g.capture < 0) return;
    const int cap = g.capture;
    g.capture = -1;
    dup2(g.real_err, 2);
    const int out = g.err_out >= 0 ? g.err_out : 2;
    const timespec start = monotonic_now();
    char buf[4096];
    off_t off = 0;
    for (;;) {
        const ssize_t n = pread(cap, buf, sizeof buf, off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (!write_until(out, buf, static_cast<std::size_t>(n), start, kRestoreWaitMs)) break;
        off += n;
    }
    close(cap);
}

// Every way out: a child program and what it left are told to end first, so that their grace
// runs during the restore, then ended for good.
void restore_all() {
    terminate_child_trees();
    restore_now(true);
    release_stderr();
    finish_child_trees();
}

void on_ending(int sig, siginfo_t* info, void*) {
    const int saved_errno = errno;
    restore_all();
    // The action found at start: the default one (or a sanitizer's report).
    sigaction(sig, &g.old_ending[sig], nullptr);
    // A fault happens again on return and meets that action with its real context; anything
    // sent is sent again, to that action, so the exit status names the signal.
    const bool fault = (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL) &&
                       info != nullptr && info->si_code > 0;
    if (!fault) raise(sig);
    errno = saved_errno;
}

void on_news(int sig) {
    const int saved_errno = errno;
    const char c = sig == SIGWINCH ? 'W' : sig == SIGTSTP ? 'T' : 'C';
    g.news = 1;
    if (g.pipe_w >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(g.pipe_w, &c, 1);
    }
    errno = saved_errno;
}

// --- main-flow helpers -----------------------------------------------------------------------

class FatalBlock {
  public:
    FatalBlock() {
        sigset_t set;
        sigemptyset(&set);
        for_each_ending_signal([&](int s) { sigaddset(&set, s); });
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~FatalBlock() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

  private:
    sigset_t old_;
};

std::string stop_sequence(bool mouse, bool kitty) {
    std::string s;
    if (mouse) s += "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
    if (kitty) s += "\x1b[<u";
    return s;
}

// cursor_style: the terminal's own (-1 not known); shaped: the program changed it.
std::string undo_sequence(bool console, PasteMode paste, std::string_view acs_off = {},
                          int cursor_style = -1, bool shaped = false, bool alternate = true) {
    std::string s(acs_off);
    s += "\x1b[0m";
    // The shape as the terminal had it; not known, the default (xterm's is a blinking block,
    // which may be no user's) only where the program changed it.
    if (console)
        s += "\x1b[?0c";
    else if (cursor_style >= 0)
        s += "\x1b[" + std::to_string(cursor_style) + " q";
    else if (shaped)
        s += "\x1b[0 q";
    s += "\x1b[?25h\x1b[?1036r\x1b[?2004r";
    // Bracketed paste from the saved modes, and where the terminal answered DECRQM as it
    // said (also where it keeps no saved modes).
    if (paste == PasteMode::On) s += "\x1b[?2004h";
    if (paste == PasteMode::Off) s += "\x1b[?2004l";
    // Cleared first: a terminal whose alternate screen is off (GNU screen without altscreen)
    // keeps no last frame, and one without it has its screen cleared.
    s += "\x1b[H\x1b[2J";
    if (alternate) s += "\x1b[?1049l";
    return s;
}

void copy_into(char* dst, std::size_t cap, std::size_t& len, const std::string& s) {
    len = std::min(cap, s.size());
    std::memcpy(dst, s.data(), len);
}

void prepare_sequences() {
    copy_into(g.stop, sizeof g.stop, g.stop_len, stop_sequence(g.mouse, g.kitty));
    copy_into(g.undo, sizeof g.undo, g.undo_len,
              undo_sequence(g.console_cursor, g.paste, std::string_view(g.acs_off, g.acs_off_len),
                            g.cursor_style, g.shaped, g.alternate));
}

void install_handlers() {
    struct sigaction sa {};
    sa.sa_sigaction = on_ending;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for_each_ending_signal([&](int s) { sigaddset(&sa.sa_mask, s); });
    // Ours set and the old read in one call; one ignored by our starter (nohup) goes back.
    for_each_ending_signal([&](int s) {
        sigaction(s, &sa, &g.old_ending[s]);
        const bool ignored =
            !(g.old_ending[s].sa_flags & SA_SIGINFO) && g.old_ending[s].sa_handler == SIG_IGN;
        g.ending_installed[s] = !ignored;
        if (ignored) sigaction(s, &g.old_ending[s], nullptr);
    });
    // A stack of their own unless one is there (a sanitizer's run time sets one up).
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t ours{};
        ours.ss_sp = g_signal_stack;
        ours.ss_size = sizeof g_signal_stack;
        g.own_stack = sigaltstack(&ours, &g.old_stack) == 0;
    }
    struct sigaction news {};
    news.sa_handler = on_news;
    news.sa_flags = SA_RESTART;
    sigemptyset(&news.sa_mask);
    for (int i = 0; i < kNewsCount; ++i)
        sigaction(kNewsSignals[i], &news, &g.old_news[i]);
    // A sound player or printer command that has gone must not end the program.
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGPIPE, &ign, &g.old_pipe);
    g.handlers = true;
}

void remove_handlers() {
    if (!g.handlers) return;
    for_each_ending_signal([](int s) {
        if (g.ending_installed[s]) sigaction(s, &g.old_ending[s], nullptr);
    });
    for (int i = 0; i < kNewsCount; ++i)
        sigaction(kNewsSignals[i], &g.old_news[i], nullptr);
    sigaction(SIGPIPE, &g.old_pipe, nullptr);
    if (g.own_stack) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        g.own_stack = false;
    }
    g.handlers = false;
}

// The same file once more without blocking (a new open file description, so the flag does
// not reach whoever shares the old one); -1 where that cannot be had.
int nonblocking_twin(int fd) {
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return ::open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

bool capture_stderr() {
    const int real = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (real < 0) return false;
    int cap = memfd_create("stderr", MFD_CLOEXEC);
    if (cap < 0) {
        char name[] = "/tmp/kaldo-stderr-XXXXXX";
        cap = mkostemp(name, O_CLOEXEC);
        if (cap >= 0) unlink(name);
    }
    if (cap < 0) {
        close(real);
        return false;
    }
    dup2(cap, 2);
    g.real_err = real;
    g.capture = cap;
    // A terminal or a pipe may stop reading; a file does not keep a write waiting.
    struct stat st {};
    if (fstat(real, &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)))
        g.err_out = nonblocking_twin(real);
    return true;
}

}  // namespace

Session::~Session() {
    if (g.tty >= 0) end();
}

bool Session::begin(const std::string& path, const Settings& settings, Decoder& decoder,
                    std::deque<InputEvent>& early, std::string& error) {
    settings_ = settings;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open the terminal " + path + ": " + std::strerror(errno);
        return false;
    }
    termios t{};
    if (!isatty(fd) || tcgetattr(fd, &t) != 0) {
        close(fd);
        error = path + " is not a terminal";
        return false;
    }
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        close(fd);
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    {
        FatalBlock block;
        g = Shared{};
        g.tty = fd;
        g.tty_out = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        g.saved = t;
        g.raw = t;
        g.raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
        g.raw.c_oflag &= ~OPOST;
        g.raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        g.raw.c_cflag &= ~(CSIZE | PARENB);
        g.raw.c_cflag |= CS8;
        g.raw.c_cc[VMIN] = 0;
        g.raw.c_cc[VTIME] = 0;
        g.pipe_r = pipe_fds[0];
        g.pipe_w = pipe_fds[1];
        g.drain_ms = settings.esc_drain_ms;
        g.mouse = settings.mouse;
        char sub = 6;  // TIOCL_GETSHIFTSTATE
        g.console = ioctl(fd, TIOCLINUX, &sub) == 0;
        g.console_cursor = g.console || settings.console_cursor;
        g.alternate = settings.alternate_screen;
        copy_into(g.acs_off, sizeof g.acs_off, g.acs_off_len, settings.acs_off);
        if (settings.capture_stderr) capture_stderr();
        install_handlers();
    }
    if (!g_atexit_registered) {
        std::atexit(restore_all);
        g_atexit_registered = true;
    }
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(restore_all);

    // Bracketed paste as the terminal has it, asked before it is switched off (DECRQM; the
    // Linux console knows no such request and would print part of it).
    if (!g.console_cursor) write(kAskPaste);
    start_modes(false);

    StartQuestions q;
    // Most terminals open one row short: ask once for at least 80 x 25, and for the size first,
    // to put it back at the end.
    const TermSize s = size();
    if (s.cols < 80 || s.rows < 25) {
        q.window_size = true;
        q.resize = "\x1b[8;" + std::to_string(std::max(s.rows, 25)) + ";" +
                   std::to_string(std::max(s.cols, 80)) + "t";
    }
    // The Linux console knows no DCS requests and would print them.
    q.cursor_style = !g.console_cursor;
    q.charset_probe = settings.probe_charset;
    // Whether the terminal takes 24-bit colour, where the environment does not say: its
    // terminfo capability RGB (XTGETTCAP), and a 24-bit background set and asked back (DECRQSS).
    q.direct_colour = settings.ask_direct_colour && !g.console_cursor;
    write(start_questions(q));
    const StartAnswers a = await_answers(fd, settings.query_timeout_ms, q, decoder, early);
    {
        FatalBlock block;
        g.kitty = a.kitty;
        g.paste = a.paste;
        g.direct_colour = a.direct_colour;
        g.answers = a.attributes;
        g.cursor_style = a.cursor_style;
        g.probe = a.probe_columns;
        if (a.rows > 0 && a.cols > 0) {
            copy_into(g.size_back, sizeof g.size_back, g.size_back_len,
                      "\x1b[8;" + std::to_string(a.rows) + ";" + std::to_string(a.cols) + "t");
        }
        prepare_sequences();
    }
    const bool kitty = a.kitty;
    if (kitty) {
        // Disambiguate, event types, all keys as escape codes (modifier keys alone too), and the
        // text a key types, so that layouts other than US type what their keys show.
        write("\x1b[>27u");
        decoder.set_kitty(true);
    }
    return true;
}

void Session::start_modes(bool reassert) {
    {
        FatalBlock block;
        tcsetattr(g.tty, TCSADRAIN, &g.raw);
        prepare_sequences();
        g.active = 1;
    }
    // Taken again (after a shell or a stop), the Alt mode and bracketed paste are not saved
    // again: what was saved at the start is what the end puts back, whatever was done to the
    // terminal meanwhile.
    std::string s = g.alternate ? "\x1b[?1049h" : "";
    if (reassert) {
        // What a program killed in the middle may leave behind and the drawing relies on:
        // synchronized output, origin mode, insert mode, a scroll region, another character
        // set; focus reports and other mouse encodings the input does not expect.
        s += "\x1b[?2026l\x1b[?6l\x1b[4l\x1b[r\x1b(B\x0f\x1b[?1004l\x1b[?1005l\x1b[?1015l";
    } else {
        s += "\x1b[?1036s\x1b[?2004s";
    }
    s += "\x1b[?1036h\x1b[?2004l";
    if (g.mouse) s += "\x1b[?1002h\x1b[?1003h\x1b[?1006h";
    if (g.kitty) s += reassert ? "\x1b[<u\x1b[>27u" : "\x1b[>27u";
    write(s);
}

bool Session::active() const {
    return g.tty >= 0 && g.active;
}

bool Session::kitty() const {
    return g.kitty;
}

bool Session::direct_colour() const {
    return g.direct_colour;
}

bool Session::linux_console() const {
    return g.console;
}

int Session::charset_probe() const {
    return g.probe;
}

void Session::set_acs_off(std::string_view acs_off) {
    FatalBlock block;
    copy_into(g.acs_off, sizeof g.acs_off, g.acs_off_len, std::string(acs_off));
    prepare_sequences();
}

void Session::cursor_shaped() {
    if (g.shaped) return;
    FatalBlock block;
    g.shaped = true;
    prepare_sequences();
}

int Session::fd() const {
    return g.tty;
}

int Session::signal_fd() const {
    return g.pipe_r;
}

int Session::real_stderr() const {
    return g.capture >= 0 ? g.real_err : 2;
}

TermSize Session::size() const {
    winsize ws{};
    if (g.tty < 0 || ioctl(g.tty, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
        return {};
    return {ws.ws_col, ws.ws_row};
}

int Session::console_shift() const {
    if (!g.console) return -1;
    char state = 6;
    if (ioctl(g.tty, TIOCLINUX, &state) != 0) return -1;
    const unsigned s = static_cast<unsigned char>(state);
    // Kernel bits: 0 shift, 2 ctrl, 3 alt, 4/5 left/right shift, 6/7 left/right ctrl. AltGr
    // (bit 1) types characters on many layouts and is no Alt here.
    int shift = 0;
    if (s & 0x20) shift |= 0x01;
    if (s & 0x11) shift |= 0x02;
    if (s & 0xC4) shift |= 0x04;
    if (s & 0x08) shift |= 0x08;
    return shift;
}

void Session::write(std::string_view bytes) const {
    if (g.tty < 0) return;
    g.writing = 1;
    raw_write(g.tty, bytes.data(), bytes.size());
    g.writing = 0;
}

unsigned Session::take_signals() {
    unsigned news = 0;
    if (g.pipe_r < 0 || !g.news) return 0;
    g.news = 0;
    char buf[64];
    for (;;) {
        const ssize_t n = ::read(g.pipe_r, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            news |= buf[i] == 'W' ? kSigResize : buf[i] == 'T' ? kSigSuspend : kSigContinue;
        }
    }
    return news;
}

void Session::leave() {
    FatalBlock block;
    restore_now(false);
}

void Session::enter() {
    // As after a stop: whatever ran meanwhile may have left its modes, and kitty flags of its
    // own on the stack; ours replace them.
    if (g.tty >= 0 && !g.active) start_modes(true);
}

void Session::suspend() {
    leave();
    struct sigaction dfl {
    }, ours{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &ours);
    sigset_t set, old;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &set, &old);
    // Stops here until SIGCONT (an orphaned process group is not stopped at all).
    raise(SIGTSTP);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    enter();
}

void Session::reassert() {
    if (g.tty >= 0 && g.active) start_modes(true);
}

void Session::end(std::string_view after) {
    if (g.tty < 0) return;
    FatalBlock block;
    restore_now(true);
    release_stderr();
    if (!after.empty()) {
        write_until(g.tty_out >= 0 ? g.tty_out : g.tty, after.data(), after.size(), monotonic_now(),
                    kRestoreWaitMs);
    }
    remove_handlers();
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
    close(g.tty);
    if (g.tty_out >= 0) close(g.tty_out);
    close(g.pipe_r);
    close(g.pipe_w);
    if (g.real_err >= 0) close(g.real_err);
    if (g.err_out >= 0) close(g.err_out);
    g.tty = g.tty_out = g.pipe_r = g.pipe_w = g.real_err = g.err_out = -1;
}

std::string restore_sequence(bool mouse, bool kitty, bool linux_console, PasteMode paste) {
    return stop_sequence(mouse, kitty) + undo_sequence(linux_console, paste);
}

void end_by_signal(int sig) {
    terminate_child_trees();
    finish_child_trees();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

}  // namespace pc::term
