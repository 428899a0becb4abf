// The terminal host's logic that needs no terminal: the clock, how input reaches a polling
// program, the DOS prompt in a real shell.
#include "platform/terminal/terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/pc/pc.h"

namespace {

using pc::Mods;
using pc::Poll;
using pc::term::InputEvent;
using pc::term::InputSequencer;

// --- the clock -------------------------------------------------------------------------------

TEST(TerminalClock, TicksOfTheDay) {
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

TEST(TerminalClock, LocalTimeIsDayNumberAndTicksSinceLocalMidnight) {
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

TEST(TerminalClock, TheWaitEndsJustAfterTheNextTick) {
    for (const double s : {0.0, 0.03, 1.0, 4711.123, 86399.99}) {
        const double wait = pc::term::seconds_to_next_tick(s);
        EXPECT_GT(wait, 0.0) << s;
        EXPECT_LE(wait, 1 / pc::kTicksPerSecond + 0.001) << s;
        if (s + wait < 86400.0) {
            EXPECT_EQ(pc::term::ticks_of_day(s + wait), pc::term::ticks_of_day(s) + 1) << s;
        }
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

TEST(TerminalHostInput, BurstsReachAPollingProgramAsSeparateChanges) {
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

TEST(TerminalHostInput, KeysBeyondAFullBufferWaitAndKeepTheirOrder) {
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

TEST(TerminalHostInput, KeysTypedWhileTheButtonIsHeldComeAfterTheRelease) {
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

TEST(TerminalHostInput, AFullBufferAndAFullQueueRefuseTheKeyWithTheBeep) {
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

TEST(TerminalHostInput, AModifierChangeThatPassesWaitingKeysStays) {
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

TEST(TerminalHostInput, AChangeNobodyLooksAtArrivesAfterTheValve) {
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

TEST(TerminalHostInput, ClearingReleasesWhatWasHeld) {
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

TEST(TerminalHostInput, LiveStateGivesBothShiftKeysAndTheLocks) {
    InputEvent e = modifiers({true, true, true});
    e.shift_keys = 0x03;
    e.caps_lock = true;
    e.num_lock = true;
    EXPECT_EQ(pc::term::live_shift_byte(e), 0x01 | 0x02 | 0x04 | 0x08 | 0x20 | 0x40);
}

// --- the DOS shell ---------------------------------------------------------------------------

TEST(TerminalShell, TheCommandLineOfTheShell) {
    for (const char* yes : {"command", "COMMAND", "  Command ", "command\r\n"})
        EXPECT_TRUE(pc::term::is_shell_command(yes)) << yes;
    for (const char* no : {"", "command /c dir", "commands", "a:\\disk\\lotus.exe  c:\\x"})
        EXPECT_FALSE(pc::term::is_shell_command(no)) << no;
    EXPECT_EQ(pc::term::shell_kind("/bin/bash"), pc::term::ShellKind::Bash);
    EXPECT_EQ(pc::term::shell_kind("/usr/bin/dash"), pc::term::ShellKind::Posix);
    EXPECT_EQ(pc::term::shell_kind("sh"), pc::term::ShellKind::Posix);
    EXPECT_EQ(pc::term::shell_kind("/usr/bin/zsh"), pc::term::ShellKind::Other);
}

TEST(TerminalShell, PromptTranslation) {
    using pc::term::ShellKind;
    struct Case {
        std::string dos;
        std::string bash, posix;
    } cases[] = {
        {"[Shell verlassen mit EXIT]$_$p$g", "[Shell verlassen mit EXIT]\\n\\w>",
         "[Shell verlassen mit EXIT]\n$PWD>"},
        {"$P$G", "\\w>", "$PWD>"},
        {"$l$b$q$s$$", "<|= $", "<|= \\$"},
        {"C:\\>", "C:\\\\>", "C:\\\\>"},
        {"`id`$$(id)", "`id`$(id)", "\\`id\\`\\$(id)"},
        {"Men\x81 \x1b[1m$x$", "Menü [1m", "Menü [1m"},  // ESC and unknown codes dropped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pc::term::translate_prompt(c.dos, ShellKind::Bash), c.bash) << c.dos;
        EXPECT_EQ(pc::term::translate_prompt(c.dos, ShellKind::Posix), c.posix) << c.dos;
        EXPECT_EQ(pc::term::translate_prompt(c.dos, ShellKind::Other), "") << c.dos;
    }
}

// The prompt a real interactive shell shows for a PS1 made from the DOS prompt.
std::string shown_prompt(const char* shell, pc::term::ShellKind kind, const std::string& dos) {
    const std::string ps1 = pc::term::translate_prompt(dos, kind);
    std::string rc;
    if (kind == pc::term::ShellKind::Bash) {
        char name[] = "/tmp/kaldo-rc-test-XXXXXX";
        const int fd = mkstemp(name);
        const std::string_view text = pc::term::bash_rc();
        EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
        rc = name;
    }
    winsize ws{};
    ws.ws_col = 200;
    ws.ws_row = 10;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        if (chdir("/tmp") != 0) _exit(126);
        const std::string var = (rc.empty() ? "PS1=" : "KALDO_PS1=") + ps1;
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=/nonexistent", "TERM=dumb",
                                        var};
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (rc.empty()) {
            execle(shell, shell, "-i", nullptr, envp.data());
        } else {
            execle(shell, shell, "--rcfile", rc.c_str(), "-i", nullptr, envp.data());
        }
        _exit(127);
    }
    std::string out;
    char buf[1024];
    // Until the shell has been quiet for a while after its prompt.
    for (int quiet = 0; quiet < 3;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) {
            if (!out.empty()) ++quiet;
            if (out.empty() && ++quiet > 25) break;
            continue;
        }
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        quiet = 0;
    }
    EXPECT_EQ(write(master, "exit\n", 5), 5);
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    if (!rc.empty()) unlink(rc.c_str());
    return out;
}

TEST(TerminalShell, RealShellsShowTheTextLiterallyAndRunNothingOfIt) {
    const std::string dos = "[$p]A$$(echo INJ)`echo INJ`\\B$gC";
    const std::string expected = "[/tmp]A$(echo INJ)`echo INJ`\\B>C";
    const std::string bash = shown_prompt("/bin/bash", pc::term::ShellKind::Bash, dos);
    EXPECT_NE(bash.find(expected), std::string::npos) << bash;
    EXPECT_EQ(bash.find("AINJ"), std::string::npos) << bash;
    const std::string dash = shown_prompt("/bin/dash", pc::term::ShellKind::Posix, dos);
    EXPECT_NE(dash.find(expected), std::string::npos) << dash;
    EXPECT_EQ(dash.find("AINJ"), std::string::npos) << dash;
}

}  // namespace
