// The controlling terminal while the program owns it: raw mode, the alternate screen, mouse
// reporting, the kitty keyboard protocol, stderr held back, and the exact undo of all of it
// on every way out (normal end, signals, a crash, a shell escape, a suspend).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/terminal/terminal_charset.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_queries.h"
#include "platform/terminal/terminal_screen_text.h"

namespace pc::term {

struct TermSize {
    int cols = 80;
    int rows = 25;
};

// What the self-pipe of the signal handlers reported since the last look.
enum SignalNews : unsigned {
    kSigResize = 1,    // SIGWINCH
    kSigSuspend = 2,   // SIGTSTP
    kSigContinue = 4,  // SIGCONT
};

// Only one session exists at a time: the signal handlers reach it through static state.
class Session {
  public:
    struct Settings {
        bool mouse = true;            // mouse reporting (off with --no-mouse)
        bool capture_stderr = true;   // hold stderr back while the alternate screen is up
        bool console_cursor = false;  // the renderer shapes the cursor by CSI ? n c (TERM=linux)
        // How long late input is read and dropped on the way out at most: until the answer to
        // the device attributes asked then, where the terminal answered them at start.
        int esc_drain_ms = 300;
        int query_timeout_ms = 200;      // how long the start-up queries wait for their answer
        bool ask_direct_colour = false;  // ask whether the terminal takes 24-bit colour
        std::string acs_off;             // leaves the line-drawing set (when it is used)
        bool alternate_screen = true;  // terminfo has smcup: else the screen is cleared at the end
        bool probe_charset = false;    // ask how wide a two-byte UTF-8 character comes out
    };

    Session() = default;
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Takes over the terminal at path (usually /dev/tty; a test passes a pseudo-terminal):
    // raw mode, stderr captured, signal handlers, the alternate screen and its modes, the
    // xterm size request when it is smaller than 80 x 25 (the size asked first, to be put
    // back at the end), the cursor style, and the kitty keyboard query.
    // Input that came with the answers is decoded into `early`. False with a message when
    // the path is no terminal.
    bool begin(const std::string& path, const Settings& settings, Decoder& decoder,
               std::deque<InputEvent>& early, std::string& error);

    bool active() const;  // the terminal is in our modes now
    bool kitty() const;   // the terminal speaks the kitty keyboard protocol
    // Asked at start (ask_direct_colour): the terminal said it takes 24-bit colour.
    bool direct_colour() const;
    bool linux_console() const;  // a Linux virtual console (TIOCLINUX works)
    // Asked at start (probe_charset): the columns a two-byte UTF-8 character took, 1 or 2;
    // 0 when the terminal did not say.
    int charset_probe() const;
    // The line-drawing set is left so on every way out (the charset chosen after the start).
    void set_acs_off(std::string_view acs_off);
    // The program has set the cursor's shape: a terminal that did not tell its own style gets
    // the default one back at the end.
    void cursor_shaped();
    int fd() const;           // the terminal
    int signal_fd() const;    // the read end of the self-pipe, for poll()
    int real_stderr() const;  // stderr as it was found, for child processes
    TermSize size() const;    // TIOCGWINSZ now

    // The kernel's shift state on a Linux console: shift byte bits (Shift, Ctrl, Alt); -1 when
    // it cannot be read.
    int console_shift() const;

    // Writes all of the bytes (one write() when the terminal takes them); errors such as a
    // terminal that has gone are ignored. A signal meanwhile ends what it cut short.
    void write(std::string_view bytes) const;

    // Reads what the self-pipe holds: SignalNews bits.
    unsigned take_signals();

    // Gives the terminal back as it was found (for a shell escape or a suspend); enter()
    // takes it again. Input still in flight is drained.
    void leave();
    void enter();
    // SIGTSTP: leave, stop the process as the signal would, and take the terminal again when
    // it continues.
    void suspend();
    // SIGCONT after a stop we did not see coming (SIGSTOP): the modes again, the kitty flags
    // replaced rather than pushed a second time.
    void reassert();

    // The way out: the terminal as it was found, then what was written to stderr meanwhile,
    // then `after` on the normal screen; the signal handlers found at start back in place.
    // A terminal that does not read holds none of it up for more than a moment: what it has
    // not taken is dropped, the restore put in its place, and the tty modes set regardless.
    void end(std::string_view after = {});

  private:
    void start_modes(bool reassert);
    Settings settings_;
};

// The sequence a terminal needs to leave every mode the session sets, for tests: the cursor
// style as the terminal had it unknown and never changed, the alternate screen in use.
std::string restore_sequence(bool mouse, bool kitty, bool linux_console,
                             PasteMode paste = PasteMode::Unknown);

// Ends the process by the signal's default action, as if it had come (also when whoever
// started us ignores it).
[[noreturn]] void end_by_signal(int sig);

}  // namespace pc::term
