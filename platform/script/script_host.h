// The script host: runs the emulated PC headless for tests. Input comes from a list of steps;
// the clock is virtual and moves only when a step says so or when the program waits. It uses
// the machine (platform/pc) and DOS (platform/dos), never the library above them.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/host.h"
#include "platform/pc/pc.h"

namespace pc {

// Where a test added a step. clang before 15 lacks the builtin that libstdc++'s
// std::source_location needs; its older builtins give the file and the line all the same.
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
class SourceLocation {
  public:
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            unsigned line = __builtin_LINE()) noexcept {
        SourceLocation where;
        where.file_ = file;
        where.line_ = line;
        return where;
    }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr unsigned line() const noexcept { return line_; }

  private:
    const char* file_ = "";
    unsigned line_ = 0;
};
#endif

// Thrown when the program polls for input after the last step: the test has seen all it
// wanted to see.
struct ScriptEnd : std::runtime_error {
    ScriptEnd() : std::runtime_error("script exhausted") {}
};

// Thrown when a child program (pc::dos_system) has run longer than the host's limit of real
// time: the child is killed, and the test learns why it did not go on.
struct ChildTimeout : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A run that leaves whole steps untaken has not done what its test describes: a callback
// with checks after the step that should have been reached would never run. The rest of a
// step already begun (the modifier release after a key) does not count.
//
// When the program ends (exit_program) with such steps, the host throws UnusedSteps instead
// of ProgramExit: a test that expects the exit does not catch it, and a death-test child
// reports it as an exception instead of exiting with the expected code.
struct UnusedSteps : std::logic_error {
    using std::logic_error::logic_error;
};
// A host destroyed with such steps (the test's run returned early) cannot throw: it calls
// this handler with the place the first of them was added. The handler must not throw. The
// default writes the message to stderr and aborts; the test binaries install one that fails
// the running test.
using UnusedStepHandler = void (*)(const SourceLocation& where, const std::string& message);
// Installs the handler (nullptr: the default); gives the previous one.
UnusedStepHandler set_unused_step_handler(UnusedStepHandler handler);

class ScriptHost : public Host {
  public:
    // Polls without news before the next step is taken (the program gets time to react).
    static constexpr int kIdlePolls = 64;
    // Ticks the clock may run on its own (program waits) without any step before the host
    // gives up with ScriptEnd: more than a day means the program waits for nothing.
    static constexpr uint64_t kMaxIdleTicks = 2 * uint64_t{kTicksPerDay};

    explicit ScriptHost(uint32_t start_tick = 8 * 65543);  // about 08:00
    ~ScriptHost() override;                                // reports steps never taken
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    // Steps, taken one at a time whenever the program has polled for input without news. Each
    // remembers where the test added it, for the report of a step never taken.
    using Where = SourceLocation;
    // "F10", "Enter", "Alt+O", "Shift+Tab", "a"
    ScriptHost& key(std::string_view name, Where where = Where::current());
    // Each character as its keystroke.
    ScriptHost& text(std::string_view utf8, Where where = Where::current());
    ScriptHost& alt_down(Where where = Where::current());
    ScriptHost& alt_up(Where where = Where::current());
    // buttons: those held after the press (1 left, 2 right, 3 both); a release lets all go.
    ScriptHost& mouse_press(uint16_t col, uint16_t row, uint8_t buttons = 1,
                            Where where = Where::current());
    ScriptHost& mouse_move(uint16_t col, uint16_t row, Where where = Where::current());
    ScriptHost& mouse_release(uint16_t col, uint16_t row, Where where = Where::current());
    // Advances the clock by n ticks.
    ScriptHost& ticks(uint32_t n, Where where = Where::current());
    // Several steps in one text, separated by blanks: key names, "text:WORD", "alt-down",
    // "alt-up", "press:C,R[,B]", "move:C,R", "release:C,R", "ticks:N", and the steps for a
    // child program "child:KEY" and "child:text:WORD".
    ScriptHost& steps(std::string_view script, Where where = Where::current());
    // Runs a test callback when the host reaches this point of the script (between steps).
    ScriptHost& call(std::function<void()> fn, Where where = Where::current());

    // Steps for a child program (pc::dos_system runs one in a pseudo-terminal, in real time).
    // While a child runs, only these are taken, one each time its output has paused (the
    // child waits), so that no step meant for the program after the child reaches the child
    // by accident; while none runs, they wait, and the program's other steps behind them too.
    // A child step gives the keystroke alone: the child sees no shift byte. Without a child
    // step at the front the host waits for the child to end, at most child_limit of real
    // time; then ChildTimeout. The virtual clock does not move meanwhile.
    ScriptHost& child_key(std::string_view name, Where where = Where::current());
    ScriptHost& child_text(std::string_view utf8, Where where = Where::current());
    // A callback while the child runs, once its output has paused (the screen shows it).
    ScriptHost& child_call(std::function<void()> fn, Where where = Where::current());
    static constexpr std::chrono::milliseconds kChildLimit{10000};
    void set_child_limit(std::chrono::milliseconds limit) { child_limit_ = limit; }

    bool done() const { return steps_.empty() && pending_.empty(); }

    // Screen dump of the displayed page: 25 lines of 80 characters as UTF-8, each ended by
    // '\n'. With attributes: after each line of characters a line of 80 two-digit hex values.
    std::string screen(bool attributes = false) const;
    // One row as UTF-8 text (80 characters); a part of a row.
    std::string row(int y, int x = 0, int width = 80) const;
    uint8_t attr(int x, int y) const;
    uint8_t ch(int x, int y) const;
    // The focus cell as the last frame had it (a frame is taken where the terminal host would
    // present one: at every poll and presentation), and every change of it since the start.
    std::optional<pc::FocusCell> focus() const { return focus_; }
    const std::vector<std::optional<pc::FocusCell>>& focus_trail() const { return focus_trail_; }

    // Command lines the program ran, and what the next ones answer (default 0).
    const std::vector<std::string>& commands() const { return commands_; }
    void set_command_result(int result) { command_result_ = result; }
    // The shell's run: the command line recorded, the set result given.
    virtual int run_command(const char* command_line);
    // The request as DOS made it, for the last shell (empty before the first).
    const ShellRequest& last_shell() const { return last_shell_; }

    uint32_t now() const;  // ticks since midnight of the virtual clock
    uint64_t polls() const { return polls_; }

    // Host
    bool records_logs() const override { return true; }
    void pump(Poll poll) override;
    void present() override { record_frame(); }
    uint64_t clock() override { return clock_; }
    void speaker(uint32_t) override {}
    int run_shell(const ShellRequest& request) override;
    void child_started() override;
    void pump_child(int fd, int timeout_ms) override;
    [[noreturn]] void exit_program(int code) override;

  private:
    struct Action {
        enum Kind : uint8_t { Key, Shift, Release, Mouse, Ticks, Call };
        explicit Action(Kind k) : kind(k) {}
        Kind kind;
        uint16_t keystroke = 0;  // Key: 0 = the modifiers alone
        uint8_t shift = 0;       // Key, Release: modifier bits; Shift: the new shift byte bits
        bool set = false;        // Shift: bits go down (else up)
        uint16_t col = 0, row = 0;
        uint8_t buttons = 0;     // Mouse: buttons held after the step
        bool move_only = false;  // Mouse: the buttons stay as they are
        uint32_t ticks = 0;
        std::function<void()> fn;
    };
    struct Step {
        std::vector<Action> actions;
        std::string what;  // as a script would write it
        Where where;
        std::size_t number;  // counted from 1 in the order added
        bool child = false;  // for a child program
    };
    ScriptHost& add(std::vector<Action> actions, std::string what, const Where& where,
                    bool child = false);
    // The front step is for a child program, and nothing of the step before is left.
    bool child_step_next() const;
    // The report on the first whole step not taken (with where it was added), or "" when
    // there is none; forgets the steps, so that the report is made once.
    std::string take_unused(const char* when, Where* where);
    bool next_changes_shift() const;
    void take_next();
    void run(const Action& a);

    std::deque<Step> steps_;      // each step: actions done one by one
    std::size_t added_ = 0;       // steps added so far
    std::deque<Action> pending_;  // the rest of the current step
    uint64_t clock_;
    int idle_ = 0;            // input polls since the last step
    int timer_polls_ = 0;     // timer polls since the last input poll
    int deferred_ = 0;        // idle rounds a release has waited for the keystroke to be read
    bool shift_due_ = false;  // a step that changes the shift byte waits for a shift poll
    uint64_t idle_ticks_ = 0;
    uint64_t polls_ = 0;
    uint16_t mouse_col_ = 0, mouse_row_ = 0;
    uint8_t mouse_buttons_ = 0;
    uint8_t shift_ = 0;
    std::vector<std::string> commands_;
    std::optional<pc::FocusCell> focus_;
    std::vector<std::optional<pc::FocusCell>> focus_trail_;
    void record_frame();
    ShellRequest last_shell_;
    int command_result_ = 0;
    int held_ = 0;  // rounds the program has polled with a child step at the front
    std::chrono::milliseconds child_limit_ = kChildLimit;
    std::chrono::steady_clock::time_point child_since_{};
    bool child_quiet_ = false;  // the last wait for the child's output ran out
};

}  // namespace pc
