// The script host: input from a list of steps, a virtual clock, the screen as text.
#include "platform/script/script_host.h"

#include <poll.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "platform/pc/cp437.h"
#include "platform/pc/pckeys.h"

namespace pc {

namespace {

// Rounds of idle polls the program may make while the next step waits for a child program
// that does not come: it waits for input it will not get, so the script has ended for it.
constexpr int kMaxHeldRounds = 1000;

// Idle rounds a modifier release waits for its keystroke to be read before the key is let
// go anyway (a program that does not read keys just now must not hang the script).
constexpr int kMaxDeferred = 4;

uint8_t shift_bits(Mods m) {
    return static_cast<uint8_t>((m.shift ? kShiftLeft : 0) | (m.ctrl ? kShiftCtrl : 0) |
                                (m.alt ? kShiftAlt : 0));
}

// Parses comma-separated non-negative integers and wants between min_count and max_count of them.
// An empty part, a trailing comma, stray characters or a number too large for int make it fail.
// Entries not given keep the caller's value: "10,5" read into {0, 0, 1} leaves the 1 in place. On
// failure some entries may already be overwritten.
bool parse_numbers(std::string_view text, int* out, int min_count, int max_count) {
    int n = 0;
    while (!text.empty()) {
        if (n == max_count) return false;
        const auto comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out[n]);
        if (ec != std::errc() || end != part.data() + part.size() || out[n] < 0) return false;
        ++n;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
        if (text.empty()) return false;
    }
    return n >= min_count;
}

[[noreturn]] void bad_step(std::string_view what) {
    throw std::invalid_argument("script step not understood: " + std::string(what));
}

void abort_on_unused_step(const SourceLocation& where, const std::string& message) {
    std::fprintf(stderr, "%s:%u: %s\n", where.file_name(), static_cast<unsigned>(where.line()),
                 message.c_str());
    std::abort();
}

// Never null, since the setter replaces null with the default; callers can invoke it unchecked.
UnusedStepHandler g_unused_step_handler = abort_on_unused_step;

std::string cell_text(const char* name, uint16_t col, uint16_t row) {
    return std::string(name) + ":" + std::to_string(col) + "," + std::to_string(row);
}

}  // namespace

UnusedStepHandler set_unused_step_handler(UnusedStepHandler handler) {
    const UnusedStepHandler previous = g_unused_step_handler;
    g_unused_step_handler = handler != nullptr ? handler : abort_on_unused_step;
    return previous;
}

ScriptHost::ScriptHost(uint32_t start_tick) : clock_(start_tick) {}

// Only whole steps are reported here. A modifier release still in pending_ gives no message.
ScriptHost::~ScriptHost() {
    Where where;
    const std::string message = take_unused("the host went away", &where);
    if (!message.empty()) g_unused_step_handler(where, message);
}

// Every step goes through here and gets its number, starting at 1. The list of actions must not be
// empty: next_changes_shift and take_next read its first entry unchecked.
ScriptHost& ScriptHost::add(std::vector<Action> actions, std::string what, const Where& where,
                            bool child) {
    steps_.push_back(Step{std::move(actions), std::move(what), where, ++added_, child});
    return *this;
}

bool ScriptHost::child_step_next() const {
    return pending_.empty() && !steps_.empty() && steps_.front().child;
}

// With five steps added and the first two taken, the report names step 3 of 5 and says 3 step(s)
// left. When no step is left, *where is not written, so callers look at it only if the message is
// not empty.
std::string ScriptHost::take_unused(const char* when, Where* where) {
    if (steps_.empty()) return "";
    const Step& first = steps_.front();
    *where = first.where;
    std::string message = "script step " + std::to_string(first.number) + " of " +
                          std::to_string(added_) + " (" + first.what +
                          ") was never taken: " + when + " with " + std::to_string(steps_.size()) +
                          " step(s) left";
    steps_.clear();
    pending_.clear();
    return message;
}

// A key with modifiers is one step of two actions: "Alt+O" presses with the Alt bit and then
// releases it, in separate rounds, so the program can see the modifier held. A plain "a" needs no
// release.
ScriptHost& ScriptHost::key(std::string_view name, Where where) {
    uint16_t keystroke = 0;
    Mods mods;
    if (!pc_parse_key(name, &keystroke, &mods)) bad_step(name);
    const uint8_t bits = shift_bits(mods);
    Action press(Action::Key);
    press.keystroke = keystroke;
    press.shift = bits;
    if (bits == 0) return add({press}, std::string(name), where);
    Action release(Action::Release);
    release.shift = bits;
    return add({press, release}, std::string(name), where);
}

// One step per character, so the program gets its idle polls between any two of them. A character
// without a CP437 code throws, and the characters before it stay in the list.
ScriptHost& ScriptHost::text(std::string_view utf8, Where where) {
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t start = i;
        // utf8_next moves i on to the next character; the loop has no increment of its own.
        const int byte = unicode_to_cp437(utf8_next(utf8, i));
        if (byte < 0) bad_step(utf8.substr(start, i - start));
        Action press(Action::Key);
        press.keystroke = pc_char_keystroke(static_cast<uint8_t>(byte), {});
        add({press}, "text:" + std::string(utf8.substr(start, i - start)), where);
    }
    return *this;
}

// Unlike the modifier of a key step, this one has no release queued: Alt stays down across later
// steps until alt_up.
ScriptHost& ScriptHost::alt_down(Where where) {
    Action a(Action::Shift);
    a.shift = kShiftAlt;
    a.set = true;
    return add({a}, "alt-down", where);
}

ScriptHost& ScriptHost::alt_up(Where where) {
    Action a(Action::Shift);
    a.shift = kShiftAlt;
    return add({a}, "alt-up", where);
}

ScriptHost& ScriptHost::mouse_press(uint16_t col, uint16_t row, uint8_t buttons, Where where) {
    Action a(Action::Mouse);
    a.col = col;
    a.row = row;
    a.buttons = buttons;
    if (buttons == 0) return add({a}, cell_text("release", col, row), where);
    return add({a}, cell_text("press", col, row) + "," + std::to_string(buttons), where);
}

ScriptHost& ScriptHost::mouse_move(uint16_t col, uint16_t row, Where where) {
    Action a(Action::Mouse);
    a.col = col;
    a.row = row;
    a.move_only = true;
    return add({a}, cell_text("move", col, row), where);
}

ScriptHost& ScriptHost::mouse_release(uint16_t col, uint16_t row, Where where) {
    return mouse_press(col, row, 0, where);
}

ScriptHost& ScriptHost::ticks(uint32_t n, Where where) {
    Action a(Action::Ticks);
    a.ticks = n;
    return add({a}, "ticks:" + std::to_string(n), where);
}

ScriptHost& ScriptHost::call(std::function<void()> fn, Where where) {
    Action a(Action::Call);
    a.fn = std::move(fn);
    return add({a}, "call", where);
}

// The null argument says that the modifiers are not wanted; the press carries no shift bits, so no
// release is needed.
ScriptHost& ScriptHost::child_key(std::string_view name, Where where) {
    Action press(Action::Key);
    if (!pc_parse_key(name, &press.keystroke, nullptr)) bad_step("child:" + std::string(name));
    return add({press}, "child:" + std::string(name), where, true);
}

ScriptHost& ScriptHost::child_text(std::string_view utf8, Where where) {
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t start = i;
        const int byte = unicode_to_cp437(utf8_next(utf8, i));
        if (byte < 0) bad_step(utf8.substr(start, i - start));
        Action press(Action::Key);
        press.keystroke = pc_char_keystroke(static_cast<uint8_t>(byte), {});
        add({press}, "child:text:" + std::string(utf8.substr(start, i - start)), where, true);
    }
    return *this;
}

ScriptHost& ScriptHost::child_call(std::function<void()> fn, Where where) {
    Action a(Action::Call);
    a.fn = std::move(fn);
    return add({a}, "child:call", where, true);
}

// Splits at blanks and hands each word to the method that adds its step, so all of them carry the
// same place in the test. A word cannot hold a blank: a space typed as text has to come through
// text(). A bad word throws after the words before it were added.
ScriptHost& ScriptHost::steps(std::string_view script, Where where) {
    std::size_t pos = 0;
    while (pos < script.size()) {
        if (script[pos] == ' ' || script[pos] == '\t' || script[pos] == '\n') {
            ++pos;
            continue;
        }
        std::size_t end = script.find_first_of(" \t\n", pos);
        if (end == std::string_view::npos) end = script.size();
        const std::string_view word = script.substr(pos, end - pos);
        pos = end;
        // The third entry is the button mask for "press:C,R" without buttons: 1, the left one.
        int n[3] = {0, 0, 1};
        // This test must come before the one for "child:", which would otherwise take
        // "child:text:ab" as a key named "text:ab".
        if (word.starts_with("child:text:")) {
            if (word.size() == 11) bad_step(word);
            child_text(word.substr(11), where);
        } else if (word.starts_with("child:")) {
            child_key(word.substr(6), where);
        } else if (word.starts_with("text:")) {
            // Empty text would add no step at all and go unnoticed, so it is refused.
            if (word.size() == 5) bad_step(word);
            text(word.substr(5), where);
        } else if (word == "alt-down") {
            alt_down(where);
        } else if (word == "alt-up") {
            alt_up(where);
        } else if (word.starts_with("press:")) {
            if (!parse_numbers(word.substr(6), n, 2, 3)) bad_step(word);
            mouse_press(static_cast<uint16_t>(n[0]), static_cast<uint16_t>(n[1]),
                        static_cast<uint8_t>(n[2]), where);
        } else if (word.starts_with("move:")) {
            if (!parse_numbers(word.substr(5), n, 2, 2)) bad_step(word);
            mouse_move(static_cast<uint16_t>(n[0]), static_cast<uint16_t>(n[1]), where);
        } else if (word.starts_with("release:")) {
            if (!parse_numbers(word.substr(8), n, 2, 2)) bad_step(word);
            mouse_release(static_cast<uint16_t>(n[0]), static_cast<uint16_t>(n[1]), where);
        } else if (word.starts_with("ticks:")) {
            if (!parse_numbers(word.substr(6), n, 1, 1)) bad_step(word);
            ticks(static_cast<uint32_t>(n[0]), where);
        } else {
            // Whatever matches no prefix is a key name; key() throws if it is not one.
            key(word, where);
        }
    }
    return *this;
}

void ScriptHost::pump(Poll poll) {
    ++polls_;
    record_frame();
    switch (poll) {
        case Poll::Timer:
            // Only the timer is polled: the program waits, so time goes by.
            if (++timer_polls_ < kIdlePolls) return;
            timer_polls_ = 0;
            ++clock_;
            if (++idle_ticks_ > kMaxIdleTicks) throw ScriptEnd();
            return;
        case Poll::Shift:
            timer_polls_ = 0;
            if (shift_due_) {
                shift_due_ = false;
                idle_ = 0;
                take_next();
            }
            return;
        case Poll::Keyboard:
        case Poll::Mouse:
            timer_polls_ = 0;
            if (++idle_ < kIdlePolls) return;
            idle_ = 0;
            // A poll reads the shift byte before the keyboard: a modifier that changed in
            // between would reach it after its own keystroke. So such a step waits for the
            // next shift poll, unless the program does not look at the shift byte at all.
            if (!shift_due_ && next_changes_shift()) {
                shift_due_ = true;
                return;
            }
            shift_due_ = false;
            take_next();
            return;
    }
}

// Looks at the same action take_next would run: the rest of the current step first, then the head
// of the next one.
bool ScriptHost::next_changes_shift() const {
    const Action* next = nullptr;
    if (!pending_.empty()) {
        next = &pending_.front();
    } else if (!steps_.empty()) {
        next = &steps_.front().actions.front();
    }
    if (next == nullptr) return false;
    return next->kind == Action::Shift || next->kind == Action::Release ||
           (next->kind == Action::Key && next->shift != 0);
}

// Takes one action per call, except that callbacks are followed by the next step at once. The rest
// of a begun step goes before any new step.
void ScriptHost::take_next() {
    for (;;) {
        if (!pending_.empty()) {
            // A release must not overtake its own keystroke, or the program would read the key
            // with the modifier already up. Four calls may put it off; the fifth releases even
            // with the key unread.
            if (pending_.front().kind == Action::Release && key_waiting_count() > 0 &&
                deferred_ < kMaxDeferred) {
                ++deferred_;
                return;
            }
            deferred_ = 0;
            // Removed before it runs, because run looks at the front of pending_ for the action
            // that follows.
            const Action a = std::move(pending_.front());
            pending_.pop_front();
            idle_ticks_ = 0;
            run(a);
            return;
        }
        // Also reached in the same round when a callback was the last step: the callback runs,
        // then the script ends.
        if (steps_.empty()) throw ScriptEnd();
        if (steps_.front().child) {
            // Meant for a child program that is not running.
            if (++held_ > kMaxHeldRounds) throw ScriptEnd();
            return;
        }
        held_ = 0;
        std::vector<Action> step = std::move(steps_.front().actions);
        steps_.pop_front();
        // The rest must be queued before the first action runs: a key press finds its release at
        // the front of pending_ and adjusts it. The step is already off the list and held locally,
        // so a callback may add further steps.
        for (std::size_t i = 1; i < step.size(); ++i)
            pending_.push_back(std::move(step[i]));
        idle_ticks_ = 0;
        run(step[0]);
        // A callback only looks: the next step follows in the same round, unless it changes
        // the shift byte, which has to wait for the next shift poll as any such step does.
        if (step[0].kind != Action::Call) return;
        if (next_changes_shift()) {
            shift_due_ = true;
            return;
        }
    }
}

void ScriptHost::run(const Action& a) {
    switch (a.kind) {
        case Action::Key: {
            // With Alt already held by alt_down, "Alt+O" puts down nothing new: added is 0, and
            // its release leaves Alt down.
            const uint8_t added = a.shift & ~shift_;
            // The release lets go only of what this key put down (Alt may be held already).
            if (!pending_.empty() && pending_.front().kind == Action::Release) {
                pending_.front().shift = added;
            }
            shift_ |= a.shift;
            // The shift byte is set before the keystroke is pushed, so a program that finds the
            // key finds its modifiers too.
            key_set_shift(shift_);
            if (a.keystroke != 0) key_push(a.keystroke);
            break;
        }
        case Action::Release:
            shift_ &= ~a.shift;
            key_set_shift(shift_);
            break;
        case Action::Shift:
            if (a.set) {
                shift_ |= a.shift;
            } else {
                shift_ &= ~a.shift;
            }
            key_set_shift(shift_);
            break;
        case Action::Mouse:
            mouse_col_ = a.col;
            mouse_row_ = a.row;
            // A move keeps the buttons of the last press, which makes press, move, release a drag.
            if (!a.move_only) mouse_buttons_ = a.buttons;
            mouse_host_update(mouse_col_, mouse_row_, mouse_buttons_);
            break;
        case Action::Ticks:
            // A jump in one go; it does not count towards the idle ticks.
            clock_ += a.ticks;
            break;
        case Action::Call:
            a.fn();
            break;
    }
}

std::string ScriptHost::screen(bool attributes) const {
    const uint16_t* cells = displayed_cells();
    std::string out;
    // CP437 characters take at most three bytes in UTF-8, so this holds the text; an attribute
    // line needs two per cell and fits in the doubled part.
    out.reserve(kRows * (kCols * 3 + 1) * (attributes ? 2 : 1));
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kCols; ++x)
            utf8_append(out, kCp437ToUnicode[cells[y * kCols + x] & 0xFF]);
        out += '\n';
        if (!attributes) continue;
        for (int x = 0; x < kCols; ++x) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", cells[y * kCols + x] >> 8);
            out += hex;
        }
        out += '\n';
    }
    return out;
}

// The part asked for is clipped to the screen: x = -2 with width 5 gives columns 0 to 2, x = 78
// gives columns 78 and 79. A row off the screen gives an empty string.
std::string ScriptHost::row(int y, int x, int width) const {
    std::string out;
    if (y < 0 || y >= kRows) return out;
    const int from = std::max(x, 0);
    const int to = std::min(x + width, kCols);
    const uint16_t* cells = displayed_cells() + y * kCols;
    for (int i = from; i < to; ++i)
        utf8_append(out, kCp437ToUnicode[cells[i] & 0xFF]);
    return out;
}

// A place off the screen gives 0, which cannot be told from a cell whose attribute is 0.
uint8_t ScriptHost::attr(int x, int y) const {
    if (x < 0 || x >= kCols || y < 0 || y >= kRows) return 0;
    return static_cast<uint8_t>(displayed_cells()[y * kCols + x] >> 8);
}

uint8_t ScriptHost::ch(int x, int y) const {
    if (x < 0 || x >= kCols || y < 0 || y >= kRows) return 0;
    return static_cast<uint8_t>(displayed_cells()[y * kCols + x] & 0xFF);
}

// Wraps at midnight, while clock() gives the full count with the days in it.
uint32_t ScriptHost::now() const {
    return static_cast<uint32_t>(clock_ % kTicksPerDay);
}

int ScriptHost::run_shell(const ShellRequest& request) {
    last_shell_ = request;
    return run_command(request.command_line.c_str());
}

// Runs nothing: it records the line, null as an empty one, and gives the result the test has set.
int ScriptHost::run_command(const char* command_line) {
    commands_.emplace_back(command_line != nullptr ? command_line : "");
    return command_result_;
}

// Starts the real-time limit afresh for each child. Clearing child_quiet_ keeps a pause left from
// an earlier child from releasing a step at once.
void ScriptHost::child_started() {
    child_since_ = std::chrono::steady_clock::now();
    child_quiet_ = false;
}

void ScriptHost::record_frame() {
    const std::optional<pc::FocusCell> now = pc::focus();
    if (now != focus_ || focus_trail_.empty()) focus_trail_.push_back(now);
    focus_ = now;
}

void ScriptHost::pump_child(int fd, int timeout_ms) {
    ++polls_;
    record_frame();
    if (std::chrono::steady_clock::now() - child_since_ > child_limit_) {
        throw ChildTimeout("a child program ran for more than " +
                           std::to_string(child_limit_.count()) +
                           " ms of real time and was killed: it does not end, or it waits for "
                           "a child: step the script does not have");
    }
    // The rest of a step begun before the child started (a modifier going up) is no input
    // for the child: it is done now.
    while (!pending_.empty()) {
        const Action a = std::move(pending_.front());
        pending_.pop_front();
        run(a);
    }
    if (child_quiet_ && key_waiting_count() == 0 && child_step_next()) {
        child_quiet_ = false;
        const Step step = std::move(steps_.front());
        steps_.pop_front();
        for (const Action& a : step.actions)
            run(a);
        return;
    }
    pollfd p{fd, POLLIN, 0};
    child_quiet_ = ::poll(&p, fd >= 0 ? 1 : 0, timeout_ms) == 0;
}

// Does not return: it leaves by one exception or the other, so the program's stack unwinds into
// the test.
void ScriptHost::exit_program(int code) {
    Where where;
    // This also empties the list, so the destructor does not report the same steps a second time.
    const std::string message = take_unused("the program ended", &where);
    if (!message.empty()) {
        throw UnusedSteps(std::string(where.file_name()) + ":" + std::to_string(where.line()) +
                          ": " + message);
    }
    throw ProgramExit(code);
}

}  // namespace pc
