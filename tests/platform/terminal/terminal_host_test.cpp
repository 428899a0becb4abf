// The terminal host's logic that needs no terminal: the clock, how input reaches a polling
// program, the DOS prompt in a real shell.
#include "platform/terminal/terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <utility>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pc/pc.h"

namespace {

using pc::Mods;
using pc::Poll;
using pc::term::InputEvent;
using pc::term::InputSequencer;

// --- the clock -------------------------------------------------------------------------------

TEST(TerminalClockTest, TicksOfTheDay) {
    struct Case {
        double seconds;
        uint32_t ticks;
    } cases[] = {
        {0.0, 0},
        {0.054, 0},  // the first tick ends after 1/18.2 s
        {0.0550, 1},
        {1.0, 18},                         // 18.2 truncated
        {3600.0, 65543},                   // 3600 * 18.20648267 = 65543.3
        {86399.99, pc::kTicksPerDay - 1},  // the day's last tick, never the count of a day
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::term::ticks_of_day(c.seconds), c.ticks) << c.seconds;
}

TEST(TerminalClockTest, LocalTimeIsDayNumberAndTicksSinceLocalMidnight) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    // 2024-01-02 03:04:05.5 UTC: day 19724 since 1970-01-01.
    const timespec ts{1704164645, 500000000};
    setenv("TZ", "UTC0", 1);
    tzset();
    pc::term::LocalTime t = pc::term::local_time(ts);
    EXPECT_EQ(t.day, 19724);
    EXPECT_DOUBLE_EQ(t.seconds, 3 * 3600 + 4 * 60 + 5.5);
    EXPECT_EQ(pc::term::clock_ticks(t), 19724ull * pc::kTicksPerDay + 201099);
    // Two hours east of UTC the same moment is 05:04 local, the same day.
    setenv("TZ", "XST-2", 1);
    tzset();
    t = pc::term::local_time(ts);
    EXPECT_EQ(t.day, 19724);
    EXPECT_DOUBLE_EQ(t.seconds, 5 * 3600 + 4 * 60 + 5.5);
    // Five hours west it is still the first of January.
    setenv("TZ", "YST5", 1);
    tzset();
    t = pc::term::local_time(ts);
    EXPECT_EQ(t.day, 19723);
    EXPECT_DOUBLE_EQ(t.seconds, 22 * 3600 + 4 * 60 + 5.5);
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(TerminalClockTest, TheWaitEndsJustAfterTheNextTick) {
    for (const double s : {0.0, 0.03, 1.0, 4711.123, 86399.99}) {
        const double wait = pc::term::seconds_to_next_tick(s);
        EXPECT_GT(wait, 0.0) << s;
        EXPECT_LE(wait, 1 / pc::kTicksPerSecond + 0.001) << s;
        if (s + wait < 86400.0) {
            EXPECT_EQ(pc::term::ticks_of_day(s + wait), pc::term::ticks_of_day(s) + 1) << s;
        }
    }
}

TEST(TerminalClockTest, TheWaitForATickEndsJustPastItsBoundary) {
    const uint64_t day = 19724ull * pc::kTicksPerDay;
    struct Case {
        double seconds;  // of day 19724
        uint64_t tick;
        double wait;  // to the boundary, before the margin
    } cases[] = {
        {0.0, day + 1, 1 / pc::kTicksPerSecond},
        {1.0, day + 182, 182 / pc::kTicksPerSecond - 1.0},
        {86399.99, day + pc::kTicksPerDay, 0.01},  // the next day's first tick
        {86399.0, day + pc::kTicksPerDay + 18, 1.0 + 18 / pc::kTicksPerSecond},
        // Asked for a tick already reached: the next one, never a wait of nothing.
        {10.0, day + 182, 183 / pc::kTicksPerSecond - 10.0},
        {10.0, day - 5, 183 / pc::kTicksPerSecond - 10.0},
    };
    for (const Case& c : cases) {
        const double wait = pc::term::seconds_to_tick({19724, c.seconds}, c.tick);
        EXPECT_GT(wait, c.wait) << c.seconds << " " << c.tick - day;
        EXPECT_LT(wait, c.wait + 0.001) << c.seconds << " " << c.tick - day;
    }
}

// --- input as a polling program sees it ------------------------------------------------------

// The machine's side: a 16-key buffer, the shift byte, the mouse driver's state.
struct FakeMachine : pc::term::MachineInput {
    std::deque<uint16_t> buffer;
    uint8_t shift = 0;
    uint16_t col = 0, row = 0;
    uint8_t buttons = 0;
    int refused = 0;  // keys dropped with the beep
    bool push_key(uint16_t k) override {
        if (buffer.size() == pc::kKeyBufferSize) return false;
        buffer.push_back(k);
        return true;
    }
    int waiting_keys() override { return static_cast<int>(buffer.size()); }
    void set_shift(uint8_t s) override { shift = s; }
    void set_mouse(uint16_t c, uint16_t r, uint8_t b) override {
        col = c;
        row = r;
        buttons = b;
    }
    void key_refused() override { ++refused; }
};

// The library's event poll, one service call at a time, naming what it reports; shift byte
// changes are noted too ("SHIFT 08"). With track_presses, a left press starts the menu's
// mouse tracking: only the mouse is polled, and no key is read, until the button is up.
class PollingProgram {
  public:
    PollingProgram() : seq_(m_) {}

    void add(const InputEvent& e) { seq_.add(e); }
    // The events come in one read of the terminal just before the first poll of that kind.
    void arrive(Poll at, const std::vector<InputEvent>& events) {
        arrive_at_ = at;
        arriving_ = events;
    }

    std::vector<std::string> run(int polls) {
        std::vector<std::string> seen;
        for (int i = 0; i < polls; ++i)
            poll(seen);
        return seen;
    }

    FakeMachine& machine() { return m_; }
    InputSequencer& sequencer() { return seq_; }
    InputSequencer::TimePoint now = std::chrono::steady_clock::time_point{};
    std::chrono::milliseconds tick{0};  // how long each pass of the loop takes
    bool track_presses = false;

  private:
    void call(Poll p) {
        if (!arriving_.empty() && p == arrive_at_) {
            for (const InputEvent& e : arriving_)
                seq_.add(e);
            arriving_.clear();
        }
        seq_.pump(p, now);
    }

    void poll(std::vector<std::string>& seen) {
        now += tick;
        if (tracking_) {
            call(Poll::Mouse);
            tracking_ = m_.buttons == 1;
            if (!tracking_) seen.push_back("TRACKED");
            return;  // the release is the next poll's event, as after the menu's tracking
        }
        call(Poll::Timer);
        call(Poll::Shift);
        const uint8_t shift = m_.shift;
        if (shift != shift_) seen.push_back(hex("SHIFT ", shift));
        shift_ = shift;
        call(Poll::Mouse);
        const int n = m_.buttons, p = buttons_;
        if (n == p) {
            if (m_.col != col_ || m_.row != row_) {
                col_ = m_.col;
                row_ = m_.row;
                seen.push_back("MOVE " + std::to_string(col_) + "," + std::to_string(row_));
                return;
            }
        } else {
            buttons_ = n;
            const char* e = p == 3             ? "B_RELEASE"
                            : n == 3           ? "B_PRESS"
                            : p == 0 && n == 1 ? "L_PRESS"
                            : p == 0 && n == 2 ? "R_PRESS"
                            : p == 1 && n == 0 ? "L_RELEASE"
                            : p == 2 && n == 0 ? "R_RELEASE"
                                               : nullptr;
            if (e) {
                seen.push_back(e);
                tracking_ = track_presses && p == 0 && n == 1;
                return;
            }
        }
        const int alt = shift & 0x08;
        call(Poll::Keyboard);
        if (alt != alt_) {
            alt_ = alt;
            if (alt) {
                seen.push_back("ALT_PRESS");
                return;
            }
            if (m_.buffer.empty()) {
                seen.push_back("ALT_RELEASE");
                return;
            }
        }
        if (!m_.buffer.empty()) {
            const uint16_t k = m_.buffer.front();
            m_.buffer.pop_front();
            const int code = (k & 0xFF) ? (k & 0xFF) : 256 + (k >> 8);
            seen.push_back("TASTE " + std::to_string(code));
        }
    }

    static std::string hex(const char* prefix, int v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%s%02X", prefix, v);
        return buf;
    }

    FakeMachine m_;
    InputSequencer seq_;
    Poll arrive_at_ = Poll::Timer;
    std::vector<InputEvent> arriving_;
    uint8_t shift_ = 0;
    int alt_ = 0, buttons_ = 0;
    bool tracking_ = false;
    uint16_t col_ = 0, row_ = 0;
};

InputEvent key(uint16_t keystroke, Mods mods = {}) {
    InputEvent e;
    e.kind = InputEvent::Key;
    e.keystroke = keystroke;
    e.mods = mods;
    return e;
}

// A key of a kitty report: mods is the state of the modifier keys now.
InputEvent live_key(uint16_t keystroke, Mods mods) {
    InputEvent e = key(keystroke, mods);
    e.mods_live = true;
    e.shift_keys = mods.shift ? 0x02 : 0;
    return e;
}

InputEvent modifiers(Mods mods) {
    InputEvent e;
    e.kind = InputEvent::Modifiers;
    e.mods = mods;
    e.mods_live = true;
    e.shift_keys = mods.shift ? 0x02 : 0;
    return e;
}

InputEvent mouse(uint16_t col, uint16_t row, uint8_t buttons) {
    InputEvent e;
    e.kind = InputEvent::Mouse;
    e.col = col;
    e.row = row;
    e.buttons = buttons;
    return e;
}

constexpr Mods kAlt{false, false, true}, kCtrl{false, true, false}, kShift{true, false, false};

TEST(TerminalHostInputTest, BurstsReachAPollingProgramAsSeparateChanges) {
    struct Case {
        const char* name;
        std::vector<InputEvent> events;  // all in one read of the terminal
        std::vector<std::string> seen;
        bool any_order = false;  // read during the keyboard poll, a key may come first
    } cases[] = {
        {"legacy Alt+a: Alt down, the keystroke, Alt up after the read",
         {key(0x1E00, kAlt)},
         {"SHIFT 08", "ALT_PRESS", "TASTE 286", "SHIFT 00", "ALT_RELEASE"}},
        {"legacy Shift+Tab and Ctrl+B hold their modifier until read",
         {key(0x0F00, kShift), key(0x3002, kCtrl)},
         {"SHIFT 02", "TASTE 271", "SHIFT 04", "TASTE 2", "SHIFT 00"}},
        {"kitty: Alt pressed and released alone",
         {modifiers(kAlt), modifiers({})},
         {"SHIFT 08", "ALT_PRESS", "SHIFT 00", "ALT_RELEASE"}},
        {"kitty: Alt held, a pressed, Alt released",
         {modifiers(kAlt), live_key(0x1E00, kAlt), modifiers({})},
         {"SHIFT 08", "ALT_PRESS", "TASTE 286", "SHIFT 00", "ALT_RELEASE"}},
        {"kitty: a key report that carries a modifier change not reported alone",
         {live_key(0x1E00, kAlt), modifiers({})},
         {"SHIFT 08", "ALT_PRESS", "TASTE 286", "SHIFT 00", "ALT_RELEASE"}},
        {"a click: press and release both seen",
         {mouse(0, 0, 1), mouse(0, 0, 0)},
         {"L_PRESS", "L_RELEASE"}},
        {"buttons 0, 1, 3, 1, 0",
         {mouse(0, 0, 1), mouse(0, 0, 3), mouse(0, 0, 1), mouse(0, 0, 0)},
         {"L_PRESS", "B_PRESS", "B_RELEASE", "L_RELEASE"}},
        {"a press at a new cell, then the move the position change gives",
         {mouse(10, 5, 1), mouse(10, 5, 0)},
         {"L_PRESS", "L_RELEASE", "MOVE 10,5"}},
        {"a key typed before a click is read before the click is seen",
         {key(0x2D78), mouse(0, 0, 1), mouse(0, 0, 0)},
         {"TASTE 120", "L_PRESS", "L_RELEASE"}},
        {"moves between press and release: seen with the button held",
         {mouse(1, 1, 1), mouse(2, 1, 1), mouse(3, 1, 1), mouse(3, 1, 0)},
         {"L_PRESS", "MOVE 3,1", "L_RELEASE"}},
        {"a storm of moves counts as one and holds no key back for long",
         {mouse(1, 1, 0), mouse(2, 1, 0), mouse(3, 1, 0), mouse(4, 2, 0), key(0x1E61)},
         {"MOVE 4,2", "TASTE 97"},
         true},
    };
    // Whichever poll the host happens to read the terminal in.
    for (const Case& c : cases) {
        for (const Poll at : {Poll::Timer, Poll::Shift, Poll::Mouse, Poll::Keyboard}) {
            PollingProgram program;
            program.arrive(at, c.events);
            std::vector<std::string> seen = program.run(40), expected = c.seen;
            if (c.any_order) {
                std::sort(seen.begin(), seen.end());
                std::sort(expected.begin(), expected.end());
            }
            EXPECT_EQ(seen, expected) << c.name << ", read at poll " << int(at);
            EXPECT_TRUE(program.sequencer().empty()) << c.name;
        }
    }
}

TEST(TerminalHostInputTest, KeysBeyondAFullBufferWaitAndKeepTheirOrder) {
    PollingProgram program;
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        const uint8_t ch = static_cast<uint8_t>('a' + i % 26);
        program.add(key(static_cast<uint16_t>(0x1E00 | ch)));
        expected.push_back("TASTE " + std::to_string(ch));
    }
    program.sequencer().pump(Poll::Keyboard, program.now);
    EXPECT_EQ(program.machine().buffer.size(), pc::kKeyBufferSize);
    EXPECT_EQ(program.run(60), expected);
}

// The keys of a typing test: a, b, ... z, a, ...
uint16_t typed(int i) {
    return static_cast<uint16_t>(0x1E00 | ('a' + i % 26));
}

std::vector<std::string> keys_seen(const std::vector<std::string>& seen) {
    std::vector<std::string> keys;
    for (const std::string& s : seen)
        if (s.rfind("TASTE ", 0) == 0) keys.push_back(s);
    return keys;
}

std::vector<std::string> keys_typed(int first, int count) {
    std::vector<std::string> keys;
    for (int i = first; i < first + count; ++i)
        keys.push_back("TASTE " + std::to_string(typed(i) & 0xFF));
    return keys;
}

std::size_t index_of(const std::vector<std::string>& seen, const std::string& what) {
    return static_cast<std::size_t>(std::find(seen.begin(), seen.end(), what) - seen.begin());
}

TEST(TerminalHostInputTest, KeysTypedWhileTheButtonIsHeldComeAfterTheRelease) {
    // On a title or in an open pull-down the menu tracks the mouse and reads no key until the
    // button is up; on the desktop the program goes on reading keys.
    struct Place {
        const char* name;
        uint16_t col, row;
        bool tracks;
    } places[] = {{"on a title", 12, 0, true},
                  {"in an open pull-down", 10, 3, true},
                  {"on the desktop", 40, 12, false}};
    for (const Place& place : places) {
        for (const int n : {0, 16, 17, 40}) {
            const std::string name = std::string(place.name) + ", " + std::to_string(n) + " keys";
            PollingProgram program;
            program.track_presses = place.tracks;
            program.tick = std::chrono::milliseconds(1);
            program.add(mouse(place.col, place.row, 1));
            std::vector<std::string> seen = program.run(5);
            for (int i = 0; i < n; ++i) {
                program.add(key(typed(i)));
                for (const std::string& s : program.run(3))
                    seen.push_back(s);
            }
            const std::size_t before_release = seen.size();
            program.add(mouse(place.col, place.row, 0));
            // Long enough for a release held for the valve; a hang would stay far beyond.
            for (const std::string& s : program.run(1000))
                seen.push_back(s);
            const std::size_t release = index_of(seen, "L_RELEASE");
            if (release == seen.size()) {
                ADD_FAILURE() << name << ": the release never came";
                continue;
            }
            EXPECT_GT(release, index_of(seen, "L_PRESS")) << name;
            EXPECT_EQ(keys_seen(seen), keys_typed(0, n)) << name;
            if (place.tracks) {
                // Nothing was read while the button was held; after the release the program
                // responds at once, and the keys follow.
                EXPECT_EQ(keys_seen({seen.begin(), seen.begin() + release}).size(), 0u) << name;
                EXPECT_EQ(seen[release - 1], "TRACKED") << name;
            } else {
                EXPECT_EQ(keys_seen({seen.begin(), seen.begin() + before_release}).size(),
                          std::size_t(n))
                    << name;
            }
            EXPECT_EQ(program.machine().refused, 0) << name;
            EXPECT_TRUE(program.sequencer().empty()) << name;
        }
    }
}

TEST(TerminalHostInputTest, AFullBufferAndAFullQueueRefuseTheKeyWithTheBeep) {
    PollingProgram program;
    program.track_presses = true;
    program.tick = std::chrono::milliseconds(1);
    program.add(mouse(12, 0, 1));
    std::vector<std::string> seen = program.run(5);
    // 200 keys while the menu tracks the mouse: 16 in the buffer, 64 waiting, the rest
    // refused one by one.
    for (int i = 0; i < 200; ++i) {
        program.add(key(typed(i)));
        for (const std::string& s : program.run(1))
            seen.push_back(s);
    }
    EXPECT_EQ(program.machine().buffer.size(), pc::kKeyBufferSize);
    EXPECT_EQ(program.machine().refused,
              200 - pc::kKeyBufferSize - int(InputSequencer::kMaxWaitingKeys));
    program.add(mouse(12, 0, 0));
    for (const std::string& s : program.run(1000))
        seen.push_back(s);
    ASSERT_LT(index_of(seen, "L_RELEASE"), seen.size());
    EXPECT_EQ(keys_seen(seen), keys_typed(0, pc::kKeyBufferSize + 64));
    // With room again, keys are taken as before.
    program.add(key(typed(7)));
    EXPECT_EQ(keys_seen(program.run(10)), keys_typed(7, 1));
    EXPECT_TRUE(program.sequencer().empty());
}

TEST(TerminalHostInputTest, AModifierChangeThatPassesWaitingKeysStays) {
    // Kitty: Shift held while 20 keys are typed during the mouse tracking, then released; the
    // keys that waited for room must not bring the old state back when they are pushed.
    PollingProgram program;
    program.track_presses = true;
    program.tick = std::chrono::milliseconds(1);
    program.add(modifiers(kShift));
    std::vector<std::string> seen = program.run(5);
    program.add(mouse(12, 0, 1));
    for (const std::string& s : program.run(5))
        seen.push_back(s);
    for (int i = 0; i < 20; ++i)
        program.add(live_key(static_cast<uint16_t>(0x1E00 | ('A' + i)), kShift));
    program.add(modifiers({}));
    program.add(mouse(12, 0, 0));
    for (const std::string& s : program.run(2000))
        seen.push_back(s);
    EXPECT_EQ(keys_seen(seen).size(), 20u);
    EXPECT_EQ(program.machine().shift, 0x00);
    std::string last_shift;
    for (const std::string& s : seen)
        if (s.rfind("SHIFT ", 0) == 0) last_shift = s;
    EXPECT_EQ(last_shift, "SHIFT 00");
    EXPECT_TRUE(program.sequencer().empty());
}

TEST(TerminalHostInputTest, AChangeNobodyLooksAtArrivesAfterTheValve) {
    PollingProgram program;
    InputSequencer& seq = program.sequencer();
    FakeMachine& m = program.machine();
    auto t = std::chrono::steady_clock::time_point{};
    seq.add(modifiers(kAlt));
    seq.add(modifiers({}));
    seq.pump(Poll::Keyboard, t);
    EXPECT_EQ(m.shift, 0x08);
    // A loop that reads keys only never polls the shift byte: the release is held...
    ASSERT_TRUE(seq.deadline().has_value());
    EXPECT_EQ(*seq.deadline(), t + InputSequencer::kValve);
    seq.pump(Poll::Keyboard, t + std::chrono::milliseconds(100));
    EXPECT_EQ(m.shift, 0x08);
    // ...but not for ever.
    seq.pump(Poll::Keyboard, t + InputSequencer::kValve);
    EXPECT_EQ(m.shift, 0x00);
    EXPECT_TRUE(seq.empty());
    EXPECT_FALSE(seq.deadline().has_value());
}

TEST(TerminalHostInputTest, ClearingReleasesWhatWasHeld) {
    PollingProgram program;
    InputSequencer& seq = program.sequencer();
    FakeMachine& m = program.machine();
    seq.add(modifiers(kCtrl));
    seq.add(mouse(7, 3, 1));
    seq.add(modifiers({}));
    for (const Poll p : {Poll::Shift, Poll::Mouse, Poll::Timer, Poll::Timer})
        seq.pump(p, program.now);
    EXPECT_EQ(m.buttons, 1);
    seq.clear();
    EXPECT_EQ(m.shift, 0);
    EXPECT_EQ(m.buttons, 0);
    EXPECT_EQ(m.col, 7);
    EXPECT_TRUE(seq.empty());
}

TEST(TerminalHostInputTest, KeysTypedBeforeTheTerminalWentAwayStayWithoutTheirModifiers) {
    PollingProgram program;
    InputSequencer& seq = program.sequencer();
    // Typed while the program was busy (the screen dissolving before the shell), not yet
    // given: Ctrl held with a kitty report, a legacy Alt+x, a click.
    seq.add(modifiers(kCtrl));
    seq.add(live_key(0x1E01, kCtrl));
    seq.add(key(0x2D00, kAlt));
    seq.add(mouse(7, 3, 1));
    seq.add(key(0x3062));
    seq.add(modifiers({}));
    seq.clear();
    EXPECT_FALSE(seq.empty());
    // Ctrl is over (no SHIFT 04); the keys come in their order, Alt+x as a legacy key does.
    EXPECT_EQ(program.run(8), (std::vector<std::string>{"TASTE 1", "SHIFT 08", "ALT_PRESS",
                                                        "TASTE 301", "SHIFT 00", "TASTE 98"}));
    EXPECT_EQ(program.machine().buttons, 0);
    EXPECT_TRUE(seq.empty());
}

TEST(TerminalHostInputTest, LiveStateGivesBothShiftKeysAndTheLocks) {
    InputEvent e = modifiers({true, true, true});
    e.shift_keys = 0x03;
    e.caps_lock = true;
    e.num_lock = true;
    EXPECT_EQ(pc::term::live_shift_byte(e), 0x01 | 0x02 | 0x04 | 0x08 | 0x20 | 0x40);
}

// --- the DOS shell ---------------------------------------------------------------------------

using pc::term::ShellKind;

TEST(TerminalShellTest, TheCommandLineAndTheKindOfShell) {
    for (const char* yes : {"command", "COMMAND", "  Command ", "command\r\n"})
        EXPECT_TRUE(pc::dos_is_shell_command(yes)) << yes;
    for (const char* no : {"", "command /c dir", "commands", "a:\\disk\\lotus.exe  c:\\x"})
        EXPECT_FALSE(pc::dos_is_shell_command(no)) << no;
    const std::pair<const char*, ShellKind> kinds[] = {
        {"/bin/bash", ShellKind::Bash},
        {"/usr/bin/dash", ShellKind::Posix},
        {"sh", ShellKind::Posix},
        {"/bin/mksh", ShellKind::Posix},
        {"/usr/bin/zsh", ShellKind::Zsh},
        {"/usr/local/bin/fish", ShellKind::Fish},
        {"/usr/bin/tcsh", ShellKind::Other},
        {"/usr/bin/bashful", ShellKind::Other},
    };
    for (const auto& [path, kind] : kinds)
        EXPECT_EQ(pc::term::shell_kind(path), kind) << path;
}

TEST(TerminalShellTest, PromptTranslation) {
    struct Case {
        std::string dos;
        std::string bash, posix, zsh, fish;
    } cases[] = {
        {"[Shell verlassen mit EXIT]$_$p$g", "[Shell verlassen mit EXIT]\\n\\w>",
         "[Shell verlassen mit EXIT]\n$PWD>", "[Shell verlassen mit EXIT]\n%/>",
         "'[Shell verlassen mit EXIT]' \\n $PWD '>'"},
        {"$P$G", "\\w>", "$PWD>", "%/>", "$PWD '>'"},
        {"$l$b$q$s$$", "<|= $", "<|= \\$", "<|= $", "'<|= $'"},
        {"C:\\>", "C:\\\\>", "C:\\\\>", "C:\\>", "'C:\\\\>'"},
        {"`id`$$(id)", "`id`$(id)", "\\`id\\`\\$(id)", "`id`$(id)", "'`id`$(id)'"},
        {"100% it's", "100% it's", "100% it's", "100%% it's", "'100% it\\'s'"},
        {"$t$d", "\\t\\D{%d.%m.%Y}", "$(date +%T)$(date +%d.%m.%Y)", "%*%D{%d.%m.%Y}",
         "(date +%T) (date +%d.%m.%Y)"},
        {"Men\x81 \x1b[1m$x$", "Menü [1m", "Menü [1m", "Menü [1m", "'Menü [1m'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pc::term::translate_prompt(c.dos, ShellKind::Bash), c.bash) << c.dos;
        EXPECT_EQ(pc::term::translate_prompt(c.dos, ShellKind::Posix), c.posix) << c.dos;
        EXPECT_EQ(pc::term::translate_prompt(c.dos, ShellKind::Zsh), c.zsh) << c.dos;
        EXPECT_EQ(pc::term::translate_prompt(c.dos, ShellKind::Fish), c.fish) << c.dos;
        EXPECT_EQ(pc::term::translate_prompt(c.dos, ShellKind::Other), "") << c.dos;
    }
}

TEST(TerminalShellTest, TheProgramShellNames) {
    char tmpl[] = "/tmp/kaldo-shellprog-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string bin = dir + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
    auto file = [](const std::string& path, mode_t mode) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT, mode);
        ASSERT_GE(fd, 0);
        close(fd);
        chmod(path.c_str(), mode);
    };
    file(bin + "/mysh", 0755);
    file(bin + "/plain", 0644);
    file(dir + "/local", 0755);
    const std::string path_var = "/nonexistent:" + bin;
    const std::string plain = bin + "/plain";
    struct Case {
        const char* shell;
        std::string want;
    } const cases[] = {
        {nullptr, "/bin/sh"},
        {"", "/bin/sh"},
        {"/bin/bash", "/bin/bash"},
        {"mysh", bin + "/mysh"},          // along PATH
        {"bin/mysh", dir + "/bin/mysh"},  // from the working directory
        {"/nonexistent", ""},
        {"nosuchshell", ""},
        {plain.c_str(), ""},  // not executable
        {"plain", ""},
        {bin.c_str(), ""},  // a folder
        {"local", ""},      // not on PATH
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pc::term::shell_program(c.shell, path_var.c_str(), dir), c.want)
            << (c.shell ? c.shell : "(unset)");
    }
    // An empty entry of PATH is the working directory.
    EXPECT_EQ(pc::term::shell_program("local", (path_var + ":").c_str(), dir), dir + "/local");
    std::filesystem::remove_all(dir);
}

TEST(TerminalShellTest, AShellOfAnotherKindStartsAsItIs) {
    const char* env[] = {"HOME=/home/u", "PS1=x> ", "KALDO_PS1=old", "ENV=/home/u/.shrc", nullptr};
    const pc::term::ShellLaunch l =
        pc::term::shell_launch("/usr/bin/tcsh", "[Shell verlassen mit EXIT]$_$p$g", "", env);
    EXPECT_EQ(l.argv, std::vector<std::string>{"/usr/bin/tcsh"});
    EXPECT_EQ(l.env, (std::vector<std::string>{"HOME=/home/u", "ENV=/home/u/.shrc"}));
    EXPECT_TRUE(l.files.empty());
    EXPECT_FALSE(pc::term::shell_needs_folder(ShellKind::Other));
    EXPECT_FALSE(pc::term::shell_needs_folder(ShellKind::Fish));
}

// A real shell started as the DOS shell starts it, in a pseudo-terminal in /tmp, with a home
// of its own (holding the user's start-up files) and the environment given.
class RealShell {
  public:
    RealShell() {
        char tmpl[] = "/tmp/kaldo-realshell-XXXXXX";
        root_ = mkdtemp(tmpl);
        home_ = root_ + "/home";
        folder_ = root_ + "/startup";
        // fish builds completions from the man pages in the background at its first start,
        // unless their folder is there.
        std::filesystem::create_directories(home_ + "/.local/share/fish/generated_completions");
        std::filesystem::create_directories(folder_);
    }
    ~RealShell() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        std::filesystem::remove_all(root_);
    }
    const std::string& home() const { return home_; }
    // A file of the user's, relative to the home.
    void user_file(const std::string& name, const std::string& text) {
        const std::filesystem::path p = std::filesystem::path(home_) / name;
        std::filesystem::create_directories(p.parent_path());
        FILE* f = std::fopen(p.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }

    // Starts the shell and reads until it has been quiet for a while after its first output.
    void start(const std::string& shell, const std::string& dos_prompt,
               std::vector<std::string> env = {}) {
        env.insert(env.end(), {"PATH=/usr/bin:/bin", "HOME=" + home_, "TERM=xterm",
                               "XDG_CONFIG_HOME=" + home_ + "/.config",
                               "XDG_DATA_HOME=" + home_ + "/.local/share"});
        std::vector<const char*> envp;
        for (const std::string& e : env)
            envp.push_back(e.c_str());
        envp.push_back(nullptr);
        launch_ = pc::term::shell_launch(shell, dos_prompt, folder_, envp.data());
        for (const auto& [name, text] : launch_.files) {
            FILE* f = std::fopen((folder_ + "/" + name).c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
        std::vector<char*> argv, child_env;
        for (std::string& a : launch_.argv)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : launch_.env)
            child_env.push_back(e.data());
        child_env.push_back(nullptr);
        winsize ws{};
        ws.ws_col = 200;
        ws.ws_row = 10;
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            if (chdir("/tmp") != 0) _exit(126);
            execve(shell.c_str(), argv.data(), child_env.data());
            _exit(127);
        }
        read_until_quiet();
    }
    // Types a line (or bytes) and reads what follows until the shell is quiet again.
    void type(const std::string& text) {
        out_.clear();
        ASSERT_EQ(write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        read_until_quiet();
    }
    const std::string& output() const { return out_; }
    // The shell's exit status once it has ended, or -1 when it still runs after 20 s. The
    // terminal hangs up before the shell has quite gone (fish writes its history after closing
    // it), so the wait goes by the clock, not by the reads.
    int ended() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (!drain(50)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

  private:
    void read_until_quiet() {
        // Until the shell has been quiet for 0.6 s after its output (or 5 s without any).
        for (int quiet = 0; quiet < 3;) {
            if (drain(200)) {
                quiet = 0;
            } else if (!out_.empty() || ++quiet > 25) {
                ++quiet;
            }
        }
    }
    bool drain(int ms) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        char buf[1024];
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) return false;
        out_.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    std::string root_, home_, folder_;
    pc::term::ShellLaunch launch_;
    pid_t pid_ = -1;
    int master_ = -1;
    std::string out_;
};

struct Shell {
    const char* path;
    ShellKind kind;
};
// A shell of each kind that takes EXIT (tools/setup --tests installs zsh and fish).
const Shell kShells[] = {{"/bin/bash", ShellKind::Bash},
                         {"/bin/dash", ShellKind::Posix},
                         {"/usr/bin/zsh", ShellKind::Zsh},
                         {"/usr/bin/fish", ShellKind::Fish}};

TEST(TerminalShellTest, TheShellsAreThere) {
    for (const Shell& s : kShells)
        EXPECT_EQ(access(s.path, X_OK), 0) << s.path;
}

TEST(TerminalShellTest, RealShellsShowTheTextLiterallyAndRunNothingOfIt) {
    const std::string dos = "[$p]A$$(echo INJ)`echo INJ`\\B$g%C'D";
    const std::string expected = "[/tmp]A$(echo INJ)`echo INJ`\\B>%C'D";
    for (const Shell& s : kShells) {
        RealShell sh;
        sh.start(s.path, dos);
        EXPECT_NE(sh.output().find(expected), std::string::npos) << s.path << sh.output();
        EXPECT_EQ(sh.output().find("AINJ"), std::string::npos) << s.path << sh.output();
    }
    {
        // The user's zsh expands parameters in the prompt: the DOS text still shows as it is.
        RealShell sh;
        sh.user_file(".zshrc", "setopt promptsubst promptbang\n");
        sh.start("/usr/bin/zsh", dos + "!");
        EXPECT_NE(sh.output().find(expected + "!"), std::string::npos) << sh.output();
        EXPECT_EQ(sh.output().find("AINJ"), std::string::npos) << sh.output();
    }
}

TEST(TerminalShellTest, EachShellReadsTheUsersStartUpFilesAndEndsOnEXIT) {
    const std::string prompt = "[Shell verlassen mit EXIT]$_$p$g";
    for (const Shell& s : kShells) {
        for (const char* ende : {"EXIT\r", "exit\r", "\x04"}) {
            const std::string fall = std::string(s.path) + " " + (ende[0] == 4 ? "^D" : ende);
            RealShell sh;
            // The user's own files, each saying it was read; an alias of the user's named
            // EXIT does not take the word away.
            std::vector<std::string> env;
            sh.user_file(".bashrc", "echo USER-RC-READ\nalias EXIT='echo HIJACKED'\n");
            sh.user_file(".shrc", "echo USER-RC-READ\nalias EXIT='echo HIJACKED'\n");
            sh.user_file(".zshenv", "echo USER-ZSHENV-READ\n");
            sh.user_file(".zshrc", "echo USER-RC-READ\nalias EXIT='echo HIJACKED'\n");
            sh.user_file(".config/fish/config.fish",
                         "echo USER-RC-READ\nfunction EXIT; echo HIJACKED; end\n");
            if (s.kind == ShellKind::Posix) env.push_back("ENV=" + sh.home() + "/.shrc");
            sh.start(s.path, prompt, env);
            EXPECT_NE(sh.output().find("USER-RC-READ"), std::string::npos) << fall << sh.output();
            if (s.kind == ShellKind::Zsh) {
                EXPECT_NE(sh.output().find("USER-ZSHENV-READ"), std::string::npos) << fall;
            }
            EXPECT_NE(sh.output().find("[Shell verlassen mit EXIT]"), std::string::npos)
                << fall << sh.output();
            EXPECT_NE(sh.output().find("/tmp>"), std::string::npos) << fall << sh.output();
            sh.type(ende);
            EXPECT_EQ(sh.ended(), 0) << fall << sh.output();
            EXPECT_EQ(sh.output().find("HIJACKED"), std::string::npos) << fall << sh.output();
        }
    }
}

TEST(TerminalShellTest, TheUsersEnvAndZdotdirAreTheirsAgainInTheShell) {
    {
        RealShell sh;
        sh.user_file("rc/dashrc", "echo DASHRC-READ\n");
        sh.start("/bin/dash", "$p$g", {"ENV=" + sh.home() + "/rc/dashrc"});
        EXPECT_NE(sh.output().find("DASHRC-READ"), std::string::npos) << sh.output();
        sh.type("echo \"E=${ENV-unset} K=${KALDO_PS1-unset}\"\r");
        EXPECT_NE(sh.output().find("E=" + sh.home() + "/rc/dashrc K=unset"), std::string::npos)
            << sh.output();
        sh.type("EXIT\r");
        EXPECT_EQ(sh.ended(), 0);
    }
    {
        // ZDOTDIR given, and ZDOTDIR moved by the user's .zshenv: .zshrc read from there.
        for (const bool moved : {false, true}) {
            RealShell sh;
            const std::string zdot = sh.home() + "/zdot";
            sh.user_file("zdot/.zshenv", moved ? "ZDOTDIR=$HOME/moved\n" : "echo ZSHENV-READ\n");
            sh.user_file("zdot/.zshrc", "echo ZDOT-ZSHRC-READ\n");
            sh.user_file("moved/.zshrc", "echo MOVED-ZSHRC-READ\n");
            sh.start("/usr/bin/zsh", "$p$g", {"ZDOTDIR=" + zdot});
            EXPECT_NE(sh.output().find(moved ? "MOVED-ZSHRC-READ" : "ZDOT-ZSHRC-READ"),
                      std::string::npos)
                << moved << sh.output();
            sh.type("echo \"Z=${ZDOTDIR-unset} K=${KALDO_PS1-unset}\"; printenv ZDOTDIR\r");
            const std::string want = moved ? sh.home() + "/moved" : zdot;
            EXPECT_NE(sh.output().find("Z=" + want + " K=unset"), std::string::npos)
                << moved << sh.output();
            sh.type("EXIT\r");
            EXPECT_EQ(sh.ended(), 0);
        }
        // Without ZDOTDIR the home's files, and no ZDOTDIR afterwards.
        RealShell sh;
        sh.user_file(".zshrc", "echo HOME-ZSHRC-READ\n");
        sh.start("/usr/bin/zsh", "$p$g");
        EXPECT_NE(sh.output().find("HOME-ZSHRC-READ"), std::string::npos) << sh.output();
        sh.type("echo \"Z=${ZDOTDIR-unset}\"\r");
        EXPECT_NE(sh.output().find("Z=unset"), std::string::npos) << sh.output();
        sh.type("EXIT\r");
        EXPECT_EQ(sh.ended(), 0);
    }
}

}  // namespace
