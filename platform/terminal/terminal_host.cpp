#include "platform/terminal/terminal_host.h"

#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pc/pc.h"
#include "platform/terminal/terminal_charset.h"
#include "platform/terminal/terminal_choice.h"
#include "platform/terminal/terminal_pacer.h"
#include "platform/terminal/terminal_render.h"
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/terminal_sound.h"

extern char** environ;

namespace pc::term {

namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The program's name for what it says on stderr at its end.
std::string g_program_name = "kaldo-install";

// A printout that failed showed on the screen only as "not ready" at the next F8, if there
// was one, and the printer notice does not say why: said, with the reason, once the terminal
// is back as it was found.
void report_printer_failures() {
    const char* name = g_program_name.c_str();
    const int n = printer_failures();
    const std::string why = n > 0 ? printer_failure_reason() : printer_unready_reason();
    if (n == 1) std::fprintf(stderr, "%s: a printout to LPT1 failed: %s\n", name, why.c_str());
    if (n > 1)
        std::fprintf(stderr, "%s: %d printouts to LPT1 failed, the last: %s\n", name, n,
                     why.c_str());
    if (n == 0 && !why.empty())
        std::fprintf(stderr, "%s: LPT1 was not ready: %s\n", name, why.c_str());
}

constexpr auto kEscTimeout = milliseconds(25);  // a lone Esc is Esc after this
constexpr auto kInputEvery = milliseconds(1);   // how often a busy poll looks at the terminal
constexpr auto kConsoleEvery = milliseconds(10);
constexpr auto kQueuedEvery = milliseconds(55);  // about a BIOS tick
// Ctrl+C while the too-small notice shows ends the program as SIGINT would.
constexpr uint16_t kCtrlC = 0x2E03;
constexpr int kQuitStatus = 130;

class TerminalHost final : public Host, private MachineInput {
  public:
    TerminalHost(const Options& options, const TerminalPlan& plan, const TermCaps& caps)
        : options_(options),
          plan_(plan),
          caps_(caps),
          sound_(options.sound, -1),
          renderer_(plan.terminal),
          sequencer_(*this) {}

    ~TerminalHost() override { finish(-1); }

    const Sound& sound() const { return sound_; }

    bool start(std::string& error) {
        Session::Settings settings;
        settings.mouse = options_.machine.mouse;
        settings.console_cursor = plan_.terminal.linux_console;
        // Neither --colors nor COLORTERM nor terminfo said 24-bit colour: the terminal is asked.
        settings.ask_direct_colour = plan_.ask_direct_colour;
        settings.acs_off = plan_.terminal.charset.acs_off();
        settings.alternate_screen = plan_.alternate_screen;
        settings.probe_charset = plan_.probe_charset;
        decoder_.set_rxvt(rxvt_family(std::getenv("TERM")));
        if (!session_.begin("/dev/tty", settings, decoder_, early_, error)) return false;
        TerminalInfo terminal = plan_.terminal;
        if (settings.ask_direct_colour && session_.direct_colour())
            terminal.colors = ColorMode::Truecolor;
        if (plan_.probe_charset) {
            terminal.charset = choose_charset(options_.charset, LocaleKind::Plain,
                                              session_.charset_probe(), caps_);
            session_.set_acs_off(terminal.charset.acs_off());
        }
        renderer_ = Renderer(terminal);
        sound_.set_bell_fd(session_.fd());
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        for (const int fd : {session_.fd(), session_.signal_fd()}) {
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.fd = fd;
            if (epoll_ >= 0) epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
        }
        size_ = session_.size();
        if (session_.linux_console()) console_shift_ = std::max(0, session_.console_shift());
        const auto now = SteadyClock::now();
        last_input_ = last_byte_ = last_console_ = now;
        pacer_.start(now);
        return true;
    }

    // After pc::reset: the input that came during the start-up queries. The first picture
    // goes out once the program has drawn it and waits.
    void started() {
        mouse_ = mouse_view().installed;
        for (const InputEvent& e : early_)
            add(e);
        early_.clear();
        pacer_.start(SteadyClock::now());
    }

    // The way out (once): the tone off, the machine closed, the terminal back, and after a
    // fatal-error end the final screen left readable.
    void finish(int code) {
        if (finished_) return;
        finished_ = true;
        sound_.close();
        std::string after;
        if (code == 1 && session_.active()) {
            const Cursor c = cursor(display_page());
            after = screen_as_text(displayed_cells(), c.row, c.col, video_mode() == 7,
                                   &renderer_.terminal().charset);
        }
        pc::shutdown();
        session_.end(after);
        report_printer_failures();
        if (epoll_ >= 0) ::close(epoll_);
        epoll_ = -1;
    }

    // std::terminate: no machine call, the terminal back as it was.
    void emergency_end() {
        if (finished_) return;
        finished_ = true;
        sound_.close();
        session_.end();
    }

    // --- pc::Host ------------------------------------------------------------------------

    void pump(Poll poll) override {
        auto now = SteadyClock::now();
        bool news = handle_signals();
        // A key read is news too: the program works through what was typed ahead.
        if (key_waiting_count() < keys_seen_) news = true;
        bool look = now - last_input_ >= kInputEvery;
        if (pacer_.waits(now)) {
            present_frame();
            look = sleep(now);
            now = SteadyClock::now();
            if (!look) last_input_ = now;  // the wait has just said: nothing there
            pacer_.woke(now, look);
        }
        if (look) news |= read_input(now);
        if (decoder_.waiting() && now - last_byte_ >= kEscTimeout) {
            decoder_.timeout();
            take_events();
        }
        news |= console_shift(now);
        news |= sequencer_.pump(poll, now);
        if (pacer_.due(now)) news |= present_frame();
        keys_seen_ = key_waiting_count();
        pacer_.polled(SteadyClock::now(), news);
    }

    void present() override { present_frame(); }

    void refresh() override {
        handle_signals();
        if (pacer_.due(SteadyClock::now())) present_frame();
    }

    uint64_t clock() override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return clock_ticks(local_time_cached(ts));
    }

    // The time zone conversion once a second; the fraction from the clock itself.
    LocalTime local_time_cached(const timespec& ts) {
        if (ts.tv_sec != cached_second_) {
            timespec whole{ts.tv_sec, 0};
            cached_ = local_time(whole);
            cached_second_ = ts.tv_sec;
        }
        LocalTime t = cached_;
        t.seconds += static_cast<double>(ts.tv_nsec) / 1e9;
        return t;
    }

    // A tone belongs to the picture it sounds with.
    void speaker(uint32_t frequency) override {
        if (frequency != 0) present_frame();
        sound_.speaker(frequency);
    }

    // Only the shell is the host's: other programs run in the emulated PC (pc::dos_system).
    int run_shell(const ShellRequest& request) override { return shell(request); }

    void pump_child(int fd, int timeout_ms) override {
        auto now = SteadyClock::now();
        handle_signals();
        read_input(now);
        take_to_machine(now);
        present_frame();
        // Keys for the child go before any wait.
        if (key_waiting_count() > 0) return;
        double wait = timeout_ms / 1000.0;
        auto cap = [&](SteadyClock::duration d) {
            wait = std::min(wait, std::max(0.0, std::chrono::duration<double>(d).count()));
        };
        if (decoder_.waiting()) cap(last_byte_ + kEscTimeout - now);
        if (session_.linux_console()) cap(kConsoleEvery);
        if (const auto due = sequencer_.deadline()) cap(*due - now);
        pollfd fds[3] = {
            {session_.fd(), POLLIN, 0}, {session_.signal_fd(), POLLIN, 0}, {fd, POLLIN, 0}};
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(wait);
        ts.tv_nsec = static_cast<long>((wait - static_cast<double>(ts.tv_sec)) * 1e9);
        const int n = ppoll(fds, fd >= 0 ? 3 : 2, &ts, nullptr);
        if (n <= 0) {
            take_to_machine(SteadyClock::now());
            return;
        }
        if (fds[0].revents & (POLLHUP | POLLERR)) terminal_lost();
        now = SteadyClock::now();
        if (fds[0].revents & POLLIN) read_input(now);
        if (fds[1].revents & POLLIN) handle_signals();
        take_to_machine(now);
    }

    [[noreturn]] void exit_program(int code) override {
        finish(code);
        std::fflush(nullptr);
        std::exit(code);
    }

  private:
    // --- MachineInput ------------------------------------------------------------------------
    bool push_key(uint16_t keystroke) override { return key_push(keystroke); }
    int waiting_keys() override { return key_waiting_count(); }
    void set_shift(uint8_t shift) override { key_set_shift(shift); }
    void set_mouse(uint16_t col, uint16_t row, uint8_t buttons) override {
        mouse_host_update(col, row, buttons);
    }
    void key_refused() override { sound_.beep(); }

    // The notice covers the screen: what is typed or clicked would act on a screen nobody
    // sees (the notice says so). A button that goes up still does, so that none stays held.
    bool notice_shown() const { return size_.cols < kCols || size_.rows < kRows; }

    void add(InputEvent e) {
        if (notice_shown()) {
            if (e.kind == InputEvent::Key) {
                if (e.keystroke == kCtrlC) quit();
                return;
            }
            if (e.kind == InputEvent::Mouse) {
                if (!mouse_ || (e.buttons & ~buttons_given_) != 0 || e.buttons == buttons_given_)
                    return;
                e.col = static_cast<uint16_t>(std::max(0, col_given_));
                e.row = static_cast<uint16_t>(std::max(0, row_given_));
                buttons_given_ = e.buttons;
                sequencer_.add(e);
                return;
            }
        }
        if (e.kind == InputEvent::Mouse) {
            if (!mouse_) return;
            // Terminal cells to screen cells: the screen is centred as the renderer draws it.
            const int ox = std::max(0, (size_.cols - kCols) / 2);
            const int oy = std::max(0, (size_.rows - kRows) / 2);
            e.col = static_cast<uint16_t>(std::clamp(int(e.col) - ox, 0, kCols - 1));
            e.row = static_cast<uint16_t>(std::clamp(int(e.row) - oy, 0, kRows - 1));
            buttons_given_ = e.buttons;
            col_given_ = e.col;
            row_given_ = e.row;
        }
        if (e.kind == InputEvent::Key || e.kind == InputEvent::Modifiers ||
            e.kind == InputEvent::Mouse)
            sequencer_.add(e);
    }

    void take_events() {
        InputEvent e;
        while (decoder_.next(e))
            add(e);
    }

    // While a child runs nobody polls the shift byte or the mouse: each kind is asked for in
    // turn, so that a key held back behind a modifier change follows at once.
    void take_to_machine(SteadyClock::time_point now) {
        if (decoder_.waiting() && now - last_byte_ >= kEscTimeout) {
            decoder_.timeout();
            take_events();
        }
        console_shift(now);
        for (int round = 0; round < 8; ++round) {
            bool news = false;
            for (const Poll p : {Poll::Shift, Poll::Mouse, Poll::Keyboard})
                news |= sequencer_.pump(p, now);
            if (!news) break;
        }
    }

    bool read_input(SteadyClock::time_point now) {
        last_input_ = now;
        bool got = false;
        char buf[4096];
        // Bounded, so that a flood still lets the program run.
        for (int i = 0; i < 16; ++i) {
            const ssize_t n = ::read(session_.fd(), buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EIO) terminal_lost();
            if (n <= 0) break;
            decoder_.feed(buf, static_cast<std::size_t>(n));
            got = true;
            if (static_cast<std::size_t>(n) < sizeof buf) break;
        }
        if (got) last_byte_ = now;
        take_events();
        return got;
    }

    bool console_shift(SteadyClock::time_point now) {
        if (!session_.linux_console() || now - last_console_ < kConsoleEvery) return false;
        last_console_ = now;
        const int s = session_.console_shift();
        if (s < 0 || s == console_shift_) return false;
        console_shift_ = s;
        InputEvent e;
        e.kind = InputEvent::Modifiers;
        e.mods_live = true;
        e.shift_keys = static_cast<uint8_t>(s & 0x03);
        e.mods = Mods{(s & 0x03) != 0, (s & 0x04) != 0, (s & 0x08) != 0};
        sequencer_.add(e);
        return true;
    }

    // Blocks until input, a signal, the tick the program waits for (pc::next_wake), the Esc
    // timeout, or a held change falls due; with none of them, until input. True when the
    // terminal has input.
    bool sleep(SteadyClock::time_point now) {
        double wait = -1;  // no end
        if (const auto due = next_wake()) {
            timespec real{};
            clock_gettime(CLOCK_REALTIME, &real);
            wait = seconds_to_tick(local_time_cached(real), *due);
        }
        auto cap = [&](SteadyClock::duration d) {
            const double s = std::max(0.0, std::chrono::duration<double>(d).count());
            wait = wait < 0 ? s : std::min(wait, s);
        };
        if (decoder_.waiting()) cap(last_byte_ + kEscTimeout - now);
        if (session_.linux_console()) cap(kConsoleEvery);
        if (const auto due = sequencer_.deadline()) cap(*due - now);
        // Input the program has not taken yet (a loop that tracks the mouse reads no keys):
        // looked at again soon, never slept over.
        if (!sequencer_.empty() || key_waiting_count() > 0) cap(kQueuedEvery);
        if (epoll_ < 0) return true;
        // epoll keeps the terminal registered: an idle wake costs least that way.
        epoll_event events[2];
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(wait);
        ts.tv_nsec = static_cast<long>((wait - static_cast<double>(ts.tv_sec)) * 1e9);
        int n = epoll_pwait2(epoll_, events, 2, wait < 0 ? nullptr : &ts, nullptr);
        if (n < 0 && errno == ENOSYS)
            n = epoll_wait(epoll_, events, 2,
                           wait < 0 ? -1 : static_cast<int>(std::ceil(wait * 1000)));
        if (n < 0) return true;  // interrupted: look anyway
        bool input = false;
        for (int i = 0; i < n; ++i) {
            if (events[i].data.fd != session_.fd()) continue;
            input = true;
            if (events[i].events & (EPOLLHUP | EPOLLERR)) terminal_lost();
        }
        return input;
    }

    // Ctrl+C on the notice: the program ends where it is, its stack unwound up to
    // run_on_terminal, so that a child program is ended and reaped and its run folder removed
    // on the way; the terminal is then restored as at any end. Once only: an unwinding that
    // pumps meets no second one.
    void quit() {
        if (quitting_) return;
        quitting_ = true;
        throw ProgramExit(kQuitStatus);
    }

    // The terminal has hung up and SIGHUP is ignored (nohup): nobody can see or work the
    // program any more, so it ends as the hang-up would have ended it.
    [[noreturn]] void terminal_lost() {
        finish(-1);
        std::fflush(nullptr);
        end_by_signal(SIGHUP);
    }

    bool present_frame() {
        pacer_.presented(SteadyClock::now());
        if (!session_.active()) return false;
        // Most presentations find the screen unchanged: that costs a compare, not a render.
        const Frame frame = capture_frame();
        if (shown_valid_ && frame == shown_ && size_.cols == shown_cols_ &&
            size_.rows == shown_rows_)
            return false;
        shown_ = frame;
        shown_valid_ = true;
        shown_cols_ = size_.cols;
        shown_rows_ = size_.rows;
        const std::string out = renderer_.render(frame, size_.cols, size_.rows);
        if (out.empty()) return false;
        // Before the shape reaches the terminal: from then on every way out puts one back.
        if (renderer_.cursor_shaped()) session_.cursor_shaped();
        session_.write(out);
        return true;
    }

    bool handle_signals() {
        const unsigned s = session_.take_signals();
        if (s == 0) return false;
        if (s & kSigSuspend) {
            sound_.silence();
            session_.suspend();
            came_back();
            sound_.resume();
        } else if (s & kSigContinue) {
            session_.reassert();
        }
        size_ = session_.size();
        repaint();
        return true;
    }

    void repaint() {
        renderer_.invalidate();
        shown_valid_ = false;
        present_frame();
    }

    // The terminal was away: what was pressed then is gone.
    void came_back() {
        decoder_.clear();
        sequencer_.clear();
    }

    // "command": the user's shell on the real terminal, in the current DOS directory's folder,
    // with the DOS prompt and EXIT; the screen comes back in full afterwards. -1, with the
    // terminal never left, when $SHELL names nothing that can be run.
    int shell(const ShellRequest& request) {
        const std::string& path = request.shell;
        if (path.empty()) return -1;
        // Without a place for its start-up files the shell still runs, as it is.
        std::string folder;
        if (shell_needs_folder(shell_kind(path))) folder = make_startup_folder();
        ShellLaunch launch = shell_launch(path, request.prompt, folder, environ);
        const auto files = launch.files;
        if (shell_needs_folder(shell_kind(path)) && !write_startup_files(folder, files))
            launch = {{path}, {environ, environ + env_count()}, {}};
        std::vector<char*> argv, envp;
        for (auto& a : launch.argv)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : launch.env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        // What was typed before (while the screen dissolved) is the program's: taken in now,
        // it is neither dropped on the way out nor read by the shell.
        take_pending_input();
        sound_.silence();
        session_.leave();
        const int result = run_foreground_job(session_.fd(), session_.real_stderr(), path,
                                              argv.data(), envp.data(), request.directory);
        remove_startup_folder(folder, files);
        session_.enter();
        came_back();
        sound_.resume();
        size_ = session_.size();
        repaint();
        return result;
    }

    static std::size_t env_count() {
        std::size_t n = 0;
        while (environ[n] != nullptr)
            ++n;
        return n;
    }

    // Everything the terminal has sent so far, decoded into the queue; a lone Esc at the end
    // counts as Esc.
    void take_pending_input() {
        read_input(SteadyClock::now());
        if (decoder_.waiting()) {
            decoder_.timeout();
            take_events();
        }
    }

    const Options& options_;
    TerminalPlan plan_;
    TermCaps caps_;
    Sound sound_;
    Session session_;
    Decoder decoder_;
    Renderer renderer_;
    InputSequencer sequencer_;
    std::deque<InputEvent> early_;
    TermSize size_;
    Frame shown_{};  // what the terminal shows
    bool shown_valid_ = false;
    int shown_cols_ = 0, shown_rows_ = 0;
    int epoll_ = -1;
    time_t cached_second_ = -1;
    LocalTime cached_{};
    bool mouse_ = false;
    uint8_t buttons_given_ = 0;  // the last mouse report given on, in screen cells
    int col_given_ = 0, row_given_ = 0;
    bool finished_ = false;
    bool quitting_ = false;
    FramePacer pacer_;
    int keys_seen_ = 0;  // keys in the BIOS buffer after the last pump
    int console_shift_ = 0;
    SteadyClock::time_point last_input_{}, last_byte_{}, last_console_{};
};

TerminalHost* g_host = nullptr;
std::terminate_handler g_previous_terminate = nullptr;

[[noreturn]] void on_terminate() {
    if (g_host != nullptr) g_host->emergency_end();
    if (g_previous_terminate != nullptr) g_previous_terminate();
    std::abort();
}

std::string program_name(int argc, char** argv) {
    if (argc < 1 || argv == nullptr || argv[0] == nullptr) return "kaldo-install";
    const char* slash = std::strrchr(argv[0], '/');
    return slash ? slash + 1 : argv[0];
}

}  // namespace

}  // namespace pc::term

namespace pc {

int run_on_terminal(const Options& options, int (*entry)(int, char**), int argc, char** argv) {
    using term::TerminalHost;
    const std::string name = term::program_name(argc, argv);
    term::g_program_name = name;
    // Refused before the terminal is touched: a terminal that cannot place the cursor.
    const char* term = std::getenv("TERM");
    const term::TerminalEntry terminfo = term::terminfo_entry(term);
    const term::TermCaps& caps = terminfo.caps;
    if (const std::string refusal = term::terminal_refusal(term, caps); !refusal.empty()) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), refusal.c_str());
        return 2;
    }
    const term::TerminalPlan plan = term::plan_terminal(
        options, term, std::getenv("COLORTERM"), terminfo.features, term::locale_kind(), caps);
    Options effective = options;
    apply_no_color(effective, std::getenv("NO_COLOR"));
    // A terminal without colours shows the monochrome display; one that reports no mouse
    // gets no mouse driver, whose pointer would stand still.
    effective.machine.mono = effective.machine.mono || plan.mono;
    effective.machine.mouse = effective.machine.mouse && plan.mouse;
    TerminalHost host(effective, plan, caps);
    if (!host.sound().note().empty())
        std::fprintf(stderr, "%s: %s\n", name.c_str(), host.sound().note().c_str());
    std::string error;
    if (!host.start(error)) {
        std::fprintf(stderr, "%s: needs an interactive terminal: %s\n", name.c_str(),
                     error.c_str());
        return 2;
    }
    // Also when an exception leaves the entry and is caught further up.
    struct TerminateHook {
        explicit TerminateHook(TerminalHost* h) {
            term::g_host = h;
            term::g_previous_terminate = std::set_terminate(term::on_terminate);
        }
        ~TerminateHook() {
            std::set_terminate(term::g_previous_terminate);
            term::g_host = nullptr;
        }
    } hook(&host);
    reset(effective.machine, host);
    int code;
    try {
        host.started();
        code = entry(argc, argv);
    } catch (const ProgramExit& quit) {
        code = quit.code;  // Ctrl+C on the too-small notice
    }
    host.finish(code);
    return code;
}

}  // namespace pc
