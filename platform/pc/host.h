// What the emulated PC calls out to: the terminal host or the script host.
#pragma once

#include <poll.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace pc {

// Which input-side service asked the host for news.
enum class Poll : uint8_t {
    Keyboard,  // int 16h 00h/01h
    Shift,     // int 16h 02h
    Mouse,     // int 33h 03h/05h/06h
    Timer,     // int 1Ah 00h
};

// The interactive shell as DOS asks the host for it (the command line "command"): everything
// the host needs to run it, so that it never calls back into DOS.
struct ShellRequest {
    std::string command_line;  // as the program gave it
    std::string shell;         // the user's shell as it will be started; "": none can be
    std::string directory;     // the host folder of the current DOS directory; "": it has none
    std::string prompt;        // the DOS PROMPT, code page 437 ("$p$g" when it is not set)
};

class Host {
  public:
    virtual ~Host() = default;

    // Whether the machine keeps the mouse driver's call log and the tone log, asked at reset.
    // They are for tests (the script host); in a real run they would grow with every poll.
    virtual bool records_logs() const { return false; }

    // Moves pending input into the keyboard buffer, the shift byte and the mouse driver.
    // When the program has polled repeatedly without anything happening, the host may present
    // the screen and block until input arrives or the clock reaches pc::next_wake().
    virtual void pump(Poll poll) = 0;

    // Brings the displayed page, the cursor and the mouse pointer to the user now.
    virtual void present() = 0;

    // Called by the other services (file reads, cursor calls, console output): present when
    // the program has drawn for a while (about 10 ms) without waiting.
    virtual void refresh() {}

    // Time as ticks: day number * 1,573,040 + ticks since that day's midnight.
    virtual uint64_t clock() = 0;

    // The speaker went on at the frequency (Hz) or off (0).
    virtual void speaker(uint32_t frequency) = 0;

    // Runs the interactive shell: the command interpreter (COMSPEC) hands the host the command
    // line "command" alone; every other line runs as a child program in the emulated PC.
    // -1 when the interpreter cannot be started.
    virtual int run_shell(const ShellRequest& request) = 0;

    // While a child program runs (pc::dos_system): child_started() once when it has started,
    // then pump_child() until it has ended. pump_child moves pending input into the keyboard
    // buffer (the runner passes the keystrokes on to the child) and presents the screen, then
    // blocks until input has come, fd (the child's terminal, or -1) is readable, or timeout_ms
    // has passed. A host without input of its own only waits.
    virtual void child_started() {}
    virtual void pump_child(int fd, int timeout_ms) {
        present();
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, fd >= 0 ? 1 : 0, timeout_ms);
    }

    // Whole rows of the displayed page about to leave the top of the screen in a scroll (the
    // teletype's or a child program's), kCols cells each: a host that writes the screen out as
    // lines of text takes them here, before they are gone.
    virtual void rows_scrolled_off(const uint16_t* /*cells*/, int /*rows*/) {}

    // Ends the program with the exit code (DOS 4Ch); never returns.
    [[noreturn]] virtual void exit_program(int code) = 0;
};

// Thrown by hosts that end the program without ending the process (the script host).
struct ProgramExit : std::runtime_error {
    explicit ProgramExit(int exit_code) : std::runtime_error("program exit"), code(exit_code) {}
    int code;
};

}  // namespace pc
