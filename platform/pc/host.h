// What the emulated PC calls out to: the terminal host or the script host.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace pc {

// Which input-side service asked the host for news.
enum class Poll : uint8_t {
    Keyboard,  // int 16h 00h/01h
    Shift,     // int 16h 02h
    Mouse,     // int 33h 03h/05h/06h
    Timer,     // int 1Ah 00h
};

class Host {
  public:
    virtual ~Host() = default;

    // Whether the machine keeps the mouse driver's call log and the tone log, asked at reset.
    // They are for tests (the script host); in a real run they would grow with every poll.
    virtual bool records_logs() const { return false; }

    // Moves pending input into the keyboard buffer, the shift byte and the mouse driver.
    // When the program has polled repeatedly without anything happening, the host may block
    // until input arrives or the tick count changes. Also presents the screen.
    virtual void pump(Poll poll) = 0;

    // Brings the displayed page, the cursor and the mouse pointer to the user now.
    virtual void present() = 0;

    // Called by the other services (file reads, cursor calls, console output): present when
    // the last presentation is older than about 20 ms.
    virtual void refresh() {}

    // Time as ticks: day number * 1,573,040 + ticks since that day's midnight.
    virtual uint64_t clock() = 0;

    // The speaker went on at the frequency (Hz) or off (0).
    virtual void speaker(uint32_t frequency) = 0;

    // Runs a command line through the command interpreter (COMSPEC). "command" alone is the
    // interactive shell. -1 when the interpreter cannot be started.
    virtual int run_command(const char* command_line) = 0;

    // Ends the program with the exit code (DOS 4Ch); never returns.
    [[noreturn]] virtual void exit_program(int code) = 0;
};

// Thrown by hosts that end the program without ending the process (the script host).
struct ProgramExit : std::runtime_error {
    explicit ProgramExit(int exit_code) : std::runtime_error("program exit"), code(exit_code) {}
    int code;
};

}  // namespace pc
