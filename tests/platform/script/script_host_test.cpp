/*
 * Checks the scripted host, which plays keys, mouse actions, clock ticks and callbacks to a
 * program while that program polls the BIOS services. Steps are queued on the host, then
 * run_event_loop or direct service calls use them up until pc::ScriptEnd is thrown. The loop
 * returns what it noticed as text, so a test compares a whole sequence at once. Steps that were
 * not taken are reported when the host is destroyed or thrown on program exit, and the later tests
 * catch those reports with a handler of their own.
 */
#include <algorithm>
#include <cstdio>
#include <source_location>
#include <string>
#include <vector>

#include "platform/pc/pc_fixture.h"

namespace {

using ScriptHostTest = PcTest;

std::string hex(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// A program's event poll reduced to what the steps change, in the order the library polls:
// the clock, the shift byte, the mouse, then the keyboard (Alt going up with a keystroke
// waiting is no release). Runs until the script is used up.
std::vector<std::string> run_event_loop(int extra_polls = 0) {
    // Extra peeks before the loop use up polls, which shifts the service at which the next step
    // falls due.
    std::vector<std::string> seen;
    for (int i = 0; i < extra_polls; ++i)
        pc::bios_key_peek(nullptr);
    uint8_t alt = 0;
    // Mouse and clock are read once before the loop, so the first pass reports changes and not the
    // starting state.
    pc::MouseRegs last;
    last.ax = 3;
    pc::int33(last);
    uint32_t last_tick = 0;
    pc::bios_get_ticks(&last_tick);
    try {
        for (;;) {
            uint32_t tick = 0;
            pc::bios_get_ticks(&tick);
            if (tick != last_tick) {
                seen.push_back("+" + std::to_string(tick - last_tick));
                last_tick = tick;
            }
            // The shift byte is read before the key, so the value logged with a keystroke is the
            // one in force while that keystroke was still waiting.
            const uint8_t shift = pc::bios_shift_state();
            pc::MouseRegs m;
            m.ax = 3;
            pc::int33(m);
            if (m.bx != last.bx || m.cx != last.cx || m.dx != last.dx) {
                last = m;
                seen.push_back("mouse " + std::to_string(m.bx) + " " + std::to_string(m.cx / 8) +
                               "," + std::to_string(m.dx / 8));
                // A mouse change ends the pass, so the keyboard is next judged with a freshly read
                // shift byte.
                continue;
            }
            uint16_t key = 0;
            if ((shift & pc::kShiftAlt) != alt) {
                // Only Alt is followed; Ctrl and Shift appear solely in the byte logged with a
                // key. The new state is stored before the peek, so a release met with a key
                // waiting is never logged later.
                alt = shift & pc::kShiftAlt;
                if (alt) {
                    seen.push_back(pc::key_waiting_count() ? "alt down, key waiting" : "alt down");
                    continue;
                }
                if (!pc::bios_key_peek(&key)) {
                    seen.push_back("alt up");
                    continue;
                }
            }
            // The blocking read is made only after a peek found a key.
            if (pc::bios_key_peek(&key)) {
                seen.push_back(hex(pc::bios_key_read()) + " shift " + hex(shift).substr(2));
            }
        }
    } catch (const pc::ScriptEnd&) {
    }
    return seen;
}

using Seen = std::vector<std::string>;

TEST_F(ScriptHostTest, KeyStepsOneAtATime) {
    host.key("F10").text("aÄ").key("Enter");
    EXPECT_EQ(run_event_loop(),
              (Seen{"4400 shift 00", "1E61 shift 00", "008E shift 00", "1C0D shift 00"}));
    EXPECT_TRUE(host.done());
}

TEST_F(ScriptHostTest, ModifiersGoDownWithTheKeystrokeAndUpAfterItWasRead) {
    // Both phases of the poll: the step falls due at the mouse poll or at the keyboard poll.
    for (int phase = 0; phase < 2; ++phase) {
        // Alt and its keystroke arrive together, and Alt stays down until the key was read, so the
        // key is logged with 08. Ctrl behaves alike but leaves no line of its own, because the
        // loop follows only Alt.
        host.key("Alt+O").key("Ctrl+C");
        EXPECT_EQ(run_event_loop(phase),
                  (Seen{"alt down, key waiting", "1800 shift 08", "alt up", "2E03 shift 04"}))
            << phase;
        EXPECT_EQ(pc::bios_shift_state(), 0);  // released before the end
    }
}

TEST_F(ScriptHostTest, AModifierStepAfterACallbackStillGoesDownBeforeItsKeystroke) {
    for (int phase = 0; phase < 2; ++phase) {
        // The callbacks are steps between the keys. They must not let a keystroke arrive ahead of
        // its modifier, whichever poll makes it due.
        host.key("F1").call([] {}).key("Alt+O").call([] {}).key("Ctrl+C");
        EXPECT_EQ(run_event_loop(phase), (Seen{"3B00 shift 00", "alt down, key waiting",
                                               "1800 shift 08", "alt up", "2E03 shift 04"}))
            << phase;
    }
}

TEST_F(ScriptHostTest, AKeyWithModifiersReachesAProgramThatOnlyReadsKeys) {
    // This program never looks at the shift byte, so the modifier has to go down and up through
    // key reads alone.
    host.key("Alt+O").key("F1");
    EXPECT_EQ(pc::bios_key_read(), 0x1800);
    EXPECT_EQ(pc::bios_key_read(), 0x3B00);
    EXPECT_THROW(pc::bios_key_read(), pc::ScriptEnd);
}

TEST_F(ScriptHostTest, AltHeldByItsOwnStepStaysDownAcrossAnAltKey) {
    // Alt+D and Alt+T would each release Alt after being read, but alt_down holds it until alt_up,
    // so one "alt down" covers both keys. The last pair is a bare tap of Alt.
    host.alt_down().key("Alt+D").key("Alt+T").alt_up().alt_down().alt_up();
    EXPECT_EQ(run_event_loop(),
              (Seen{"alt down", "2000 shift 08", "1400 shift 08", "alt up", "alt down", "alt up"}));
}

TEST_F(ScriptHostTest, MouseStepsMoveThePointerAndSetTheButtons) {
    host.mouse_press(10, 5).mouse_move(12, 6).mouse_press(12, 6, 3).mouse_release(12, 6);
    EXPECT_EQ(run_event_loop(),
              (Seen{"mouse 1 10,5", "mouse 1 12,6", "mouse 3 12,6", "mouse 0 12,6"}));
    pc::MouseRegs r;
    r.ax = 5;
    pc::int33(r);
    // The mask went from 1 to 3 with the left button held, so that change adds a press for the
    // right button only.
    EXPECT_EQ(r.bx, 1);  // the left button went down once
}

TEST_F(ScriptHostTest, StepsParsedFromText) {
    // Spaces and line breaks both separate steps. text:ab becomes two keystrokes, and the third
    // number of press is the button mask, which a move keeps.
    host.steps("F1  text:ab alt-down alt-up\npress:3,4,2 move:5,6 release:5,6 ticks:7 Alt+X");
    EXPECT_EQ(run_event_loop(), (Seen{"3B00 shift 00", "1E61 shift 00", "3062 shift 00", "alt down",
                                      "alt up", "mouse 2 3,4", "mouse 2 5,6", "mouse 0 5,6", "+7",
                                      "alt down, key waiting", "2D00 shift 08", "alt up"}));
    for (const char* bad : {"press:1", "press:a,b", "press:1,2,3,4", "move:1,2,3",
                            "ticks:", "ticks:-1", "text:", "Hyper+X", "release:1,"}) {
        EXPECT_THROW(host.steps(bad), std::invalid_argument) << bad;
    }
}

TEST_F(ScriptHostTest, WaitingOnTheTimerAdvancesTheClock) {
    const uint32_t start = host.now();
    const uint64_t polls = host.polls();
    uint32_t tick = 0;
    pc::bios_get_ticks(&tick);
    EXPECT_EQ(tick, start);
    while (tick < start + 3)
        pc::bios_get_ticks(&tick);
    EXPECT_EQ(host.now(), start + 3);
    // Each tick costs kIdlePolls polls that bring nothing new. The first read above is counted as
    // well, because polls was noted before it.
    EXPECT_EQ(host.polls() - polls, 3u * pc::ScriptHost::kIdlePolls);
    // An event loop does not let time run: only ticks steps move it there.
    host.ticks(100);
    EXPECT_EQ(run_event_loop(), (Seen{"+100"}));
}

TEST(ScriptHostClockTest, AWaitAcrossMidnightSeesTheFlagOnce) {
    pc::ScriptHost host(pc::kTicksPerDay - 1);
    pc::reset(pc::Config{}, host);
    uint32_t tick = 0;
    int flags = 0;
    pc::bios_get_ticks(&tick);
    EXPECT_EQ(tick, pc::kTicksPerDay - 1);
    // The first tick value is already far above 2, so the flag condition keeps the loop going
    // until midnight. After the wrap the second condition waits for tick 2, which gives a repeated
    // flag the chance to show.
    while (flags == 0 || tick < 2)
        flags += pc::bios_get_ticks(&tick);
    EXPECT_EQ(flags, 1);
    EXPECT_EQ(tick, 2u);
    pc::shutdown();
}

TEST_F(ScriptHostTest, ScriptEndsWhenTheStepsAreUsedUp) {
    const uint64_t polls = host.polls();
    EXPECT_THROW(pc::bios_key_read(), pc::ScriptEnd);
    // An empty script does not end at the first read but after kIdlePolls polls without a step.
    EXPECT_EQ(host.polls() - polls, uint64_t{pc::ScriptHost::kIdlePolls});
}

TEST_F(ScriptHostTest, ScriptEndsWhenTheProgramWaitsForNothing) {
    const uint64_t start = host.clock();
    uint32_t tick = 0;
    EXPECT_THROW(for (;;) pc::bios_get_ticks(&tick), pc::ScriptEnd);
    // Waiting on the clock alone keeps moving time, so kMaxIdleTicks limits it, and the end comes
    // with the first tick beyond that limit.
    EXPECT_EQ(host.clock() - start, pc::ScriptHost::kMaxIdleTicks + 1);
}

TEST_F(ScriptHostTest, CallbacksRunBetweenStepsAfterTheProgramReacted) {
    std::vector<uint16_t> read;
    std::vector<size_t> at_call;
    // The callback waits until the program comes back for another key. By then "a" is stored in
    // read, so the size seen is 1.
    host.key("a").call([&] { at_call.push_back(read.size()); }).key("b");
    try {
        for (;;)
            read.push_back(pc::bios_key_read());
    } catch (const pc::ScriptEnd&) {
    }
    EXPECT_EQ(read, (std::vector<uint16_t>{0x1E61, 0x3062}));
    EXPECT_EQ(at_call, (std::vector<size_t>{1}));
}

TEST_F(ScriptHostTest, ScreenDumpAsGlyphsAndAttributes) {
    uint16_t* cells = pc::video_memory(pc::kSegColour);
    cells[0] = 0x1F8E;               // Ä
    cells[5] = 0x0701;               // ☺
    cells[24 * 80 + 79] = 0x70DA;    // ┌
    cells[pc::kPageCells] = 0x0758;  // page 1, not displayed
    const std::string text = host.screen();
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
    // Six columns are given explicitly and 74 blanks complete the 80.
    EXPECT_EQ(text.substr(0, text.find('\n')), "Ä    ☺" + std::string(74, ' '));
    // The corner glyph takes three bytes in UTF-8, which with the newline makes four.
    EXPECT_EQ(text.substr(text.size() - 4), "┌\n");
    EXPECT_EQ(host.row(0, 0, 6), "Ä    ☺");
    // Five columns from 78 run past the edge, so only columns 78 and 79 come back.
    EXPECT_EQ(host.row(24, 78, 5), " ┌");
    EXPECT_EQ(host.ch(0, 0), 0x8E);
    EXPECT_EQ(host.attr(79, 24), 0x70);
    EXPECT_EQ(host.attr(80, 0), 0);

    const std::string with = host.screen(true);
    std::vector<std::string> lines;
    for (std::size_t p = 0, n; (n = with.find('\n', p)) != std::string::npos; p = n + 1) {
        lines.push_back(with.substr(p, n - p));
    }
    // With attributes, every glyph line is followed by a line of hex pairs, so 25 rows give 50
    // lines and the odd indexes hold attributes.
    ASSERT_EQ(lines.size(), 50u);
    std::string attrs = "1F";
    for (int i = 1; i < 80; ++i)
        attrs += "07";
    EXPECT_EQ(lines[1], attrs);
    // At two digits per cell, offset 156 is column 78, so the rest of the line covers the last two
    // cells.
    EXPECT_EQ(lines[49].substr(156), "0770");
    pc::bios_set_display_page(1);
    EXPECT_EQ(host.row(0, 0, 1), "X");
}

TEST_F(ScriptHostTest, CommandsAreRecordedAndExitThrows) {
    EXPECT_EQ(host.run_command("A:\\WORD\\WORD.EXE  C:\\WORD"), 0);
    // The result set here stays in force for later commands, as the two calls below show.
    host.set_command_result(-1);
    EXPECT_EQ(host.run_command("command"), -1);
    EXPECT_EQ(host.run_command("command"), -1);
    EXPECT_EQ(host.commands(),
              (std::vector<std::string>{"A:\\WORD\\WORD.EXE  C:\\WORD", "command", "command"}));
    try {
        host.exit_program(255);
        FAIL() << "exit_program returned";
    } catch (const pc::ProgramExit& e) {
        EXPECT_EQ(e.code, 255);
    }
}

// What a host reported about steps it never took, instead of failing this test.
struct Unused {
    // The text of the report, and the source line on which the step was added.
    std::string message;
    unsigned line = 0;
};
std::vector<Unused> g_unused;

void record_unused(const std::source_location& where, const std::string& message) {
    g_unused.push_back({message, static_cast<unsigned>(where.line())});
}

// Each case runs on a host of its own, which is destroyed inside the test.
class UnusedStepsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_unused.clear();
        // The previous handler is kept so that TearDown can put it back; hosts of other tests then
        // report as before.
        previous_ = pc::set_unused_step_handler(record_unused);
    }
    void TearDown() override { pc::set_unused_step_handler(previous_); }

    // Reads n keystrokes on a fresh machine, then lets the host go.
    static void read_keys(pc::ScriptHost& host, int n) {
        // The caller owns the host and destroys it after this returns, and only then are leftover
        // steps reported. n must not exceed the keystrokes in the script, or the read throws
        // pc::ScriptEnd.
        pc::reset(pc::Config{}, host);
        for (int i = 0; i < n; ++i)
            pc::bios_key_read();
        pc::shutdown();
    }

  private:
    pc::UnusedStepHandler previous_ = nullptr;
};

TEST_F(UnusedStepsTest, AHostLeftWithStepsReportsTheFirstOneAndWhereItWasAdded) {
    unsigned line = 0;
    {
        pc::ScriptHost host;
        host.key("a");
        // The + 1 names the line directly below, where the call step is added, so nothing may be
        // inserted between the two lines, not even a comment. The chain has to stay on one line
        // for the same reason.
        line = std::source_location::current().line() + 1;
        host.call([] { ADD_FAILURE() << "the program never got here"; }).key("b").steps("c");
        read_keys(host, 1);
    }
    ASSERT_EQ(g_unused.size(), 1u);
    EXPECT_EQ(g_unused[0].message,
              "script step 2 of 4 (call) was never taken: the host went away with 3 step(s) left");
    EXPECT_EQ(g_unused[0].line, line);
}

TEST_F(UnusedStepsTest, OnlyWholeStepsCount) {
    {
        pc::ScriptHost host;  // the program stops after the keystroke, before Alt goes up
        // The key itself was taken. Letting Alt go belongs to the same step, so its absence is not
        // reported.
        host.key("Alt+X");
        read_keys(host, 1);
    }
    {
        pc::ScriptHost host;  // used up
        host.steps("a F1").call([] {});
        pc::reset(pc::Config{}, host);
        EXPECT_THROW(for (;;) pc::bios_key_read(), pc::ScriptEnd);
        pc::shutdown();
    }
    EXPECT_TRUE(g_unused.empty());
    {
        pc::ScriptHost host;
        host.steps("a press:3,4 release:3,4");
        read_keys(host, 1);
    }
    ASSERT_EQ(g_unused.size(), 1u);
    // The button left out of the step text appears in the report as its default, 1.
    EXPECT_EQ(g_unused[0].message,
              "script step 2 of 3 (press:3,4,1) was never taken: the host went away with 2 step(s) "
              "left");
}

TEST_F(UnusedStepsTest, AnExitWithStepsLeftIsNoProgramExit) {
    {
        pc::ScriptHost host;
        // Two steps are queued and none is taken, so the exit must throw pc::UnusedSteps in place
        // of pc::ProgramExit.
        host.ticks(5).text("ä");
        try {
            host.exit_program(0);
            FAIL() << "exit_program returned";
        } catch (const pc::UnusedSteps& e) {
            const std::string what = e.what();
            // The message names the source file that added the step, so renaming the file means
            // changing this text.
            EXPECT_NE(what.find("script_host_test.cpp:"), std::string::npos) << what;
            EXPECT_NE(what.find("script step 1 of 2 (ticks:5) was never taken: the program ended"),
                      std::string::npos)
                << what;
        }
        // What the exit reported is not reported again.
    }
    EXPECT_TRUE(g_unused.empty());
    pc::ScriptHost host;
    host.key("Alt+F4");
    read_keys(host, 1);
    EXPECT_THROW(host.exit_program(3), pc::ProgramExit);  // the Alt release is no step
}

}  // namespace
