/*
 * Checks the input layer on an emulated PC: key codes, letter case, the clock, and how EvtLesen
 * turns shift state, mouse state and the key queue into one event per call. The polling tests
 * either queue a script on the host and let ereignisse() poll until it ends, or set the machine
 * directly when several changes must be pending at once. A poll's result depends on what earlier
 * polls reported, so a test that polls builds its own Maschine.
 */
#include "input/event.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "input/pc_fixture.h"
#include "platform/pc/cp437.h"

namespace {

using Typen = std::vector<uint16_t>;

TEST(KbdAltCodeTest, TableForLettersInBothCasesAndDigits) {
    struct Fall {
        char zeichen;
        uint16_t code;
    };
    // The codes are 256 plus the scan code: Alt+A has scan code 0x1E, which is 30, so 'a' gives
    // 286. They follow the key's place on the keyboard, not the alphabet.
    static constexpr Fall kTabelle[] = {
        {'a', 286}, {'b', 304}, {'c', 302}, {'d', 288}, {'e', 274}, {'f', 289},
        {'g', 290}, {'h', 291}, {'i', 279}, {'j', 292}, {'k', 293}, {'l', 294},
        {'m', 306}, {'n', 305}, {'o', 280}, {'p', 281}, {'q', 272}, {'r', 275},
        {'s', 287}, {'t', 276}, {'u', 278}, {'v', 303}, {'w', 273}, {'x', 301},
        {'y', 277}, {'z', 300}, {'0', 385}, {'1', 376}, {'2', 377}, {'3', 378},
        {'4', 379}, {'5', 380}, {'6', 381}, {'7', 382}, {'8', 383}, {'9', 384},
    };
    for (const Fall& f : kTabelle) {
        EXPECT_EQ(KbdAltCode(static_cast<uint8_t>(f.zeichen)), f.code) << f.zeichen;
        if (f.zeichen >= 'a') {
            const auto gross = static_cast<uint8_t>(f.zeichen - 'a' + 'A');
            EXPECT_EQ(KbdAltCode(gross), f.code) << gross;
        }
    }
    // Umlauts, punctuation next to the ranges and the ends of the byte range have none.
    for (uint8_t ch : {uint8_t{0x84}, uint8_t{0x8E}, uint8_t{0x81}, uint8_t{0xE1}, uint8_t{'@'},
                       uint8_t{'['}, uint8_t{'`'}, uint8_t{'{'}, uint8_t{'/'}, uint8_t{':'},
                       uint8_t{' '}, uint8_t{0}, uint8_t{255}}) {
        EXPECT_EQ(KbdAltCode(ch), 0) << int{ch};
    }
}

TEST(ZchGrossTest, ChangesOnlyLettersAndTheThreeUmlauts) {
    for (int c = 0; c < 256; ++c) {
        uint8_t erwartet = static_cast<uint8_t>(c);
        if (c >= 'a' && c <= 'z') erwartet = static_cast<uint8_t>(c - 32);
        if (c == 0x84) erwartet = 0x8E;  // ä
        if (c == 0x94) erwartet = 0x99;  // ö
        if (c == 0x81) erwartet = 0x9A;  // ü
        EXPECT_EQ(ZchGross(static_cast<uint8_t>(c)), erwartet) << c;
    }
}

TEST(StrGrossStrKleinTest, InPlaceWithUmlautsOtherCharactersKept) {
    auto modul = "MNUAKTIV ÄÖÜ ß é │"_cp;
    EXPECT_EQ(StrKlein(modul.data()), modul.data());
    EXPECT_STREQ(modul.data(), "mnuaktiv äöü ß é │"_cp.data());

    // ß has no capital here and stays between the large letters, so the text keeps its length.
    auto text = "äöü straße é ─ 42"_cp;
    EXPECT_EQ(StrGross(text.data()), text.data());
    EXPECT_STREQ(text.data(), "ÄÖÜ STRAßE é ─ 42"_cp.data());

    char leer[] = "";
    EXPECT_STREQ(StrGross(leer), "");
    EXPECT_EQ(StrKlein(nullptr), nullptr);
}

class EvtLesenTest : public ::testing::Test {
  protected:
    // The pointer where the last reported position starts, so that no first move shows.
    void SetUp() override {
        MausInit();
        MausSetzen(0, 0);
    }
    Maschine pc_;
    pc::ScriptHost& host() { return pc_.host; }
};

TEST_F(EvtLesenTest, AltAloneGivesPressThenRelease) {
    host().alt_down().alt_up();
    const auto ev = ereignisse();
    ASSERT_EQ(typen(ev), (Typen{EVENT_ALT_PRESS, EVENT_ALT_RELEASE}));
    EXPECT_EQ(ev[0].umschalt & pc::kShiftAlt, pc::kShiftAlt);
    EXPECT_EQ(ev[1].umschalt & pc::kShiftAlt, 0);
}

TEST_F(EvtLesenTest, AltWithLetterGivesPressAltCodeRelease) {
    host().alt_down().key("Alt+A").alt_up();
    const auto ev = ereignisse();
    ASSERT_EQ(typen(ev), (Typen{EVENT_ALT_PRESS, EVENT_TASTE, EVENT_ALT_RELEASE}));
    EXPECT_EQ(ev[1].taste, 286);
}

TEST_F(EvtLesenTest, AltReleasedWithKeyWaitingGivesOnlyTheKey) {
    // Driven straight on the machine: both changes must be there before the poll starts.
    Event e{};
    pc::key_set_shift(pc::kShiftAlt);
    EvtLesen(&e);
    EXPECT_EQ(e.typ, EVENT_ALT_PRESS);
    // The key is queued before Alt goes up, so the next poll finds both. The key wins, and its
    // umschalt already shows Alt released.
    pc::key_push(0x1E00);  // Alt+A
    pc::key_set_shift(0);
    EvtLesen(&e);
    EXPECT_EQ(e.typ, EVENT_TASTE);
    EXPECT_EQ(e.taste, 286);
    EXPECT_EQ(e.umschalt & pc::kShiftAlt, 0);
    // Further empty polls show that the release is dropped, not put off until the queue is empty.
    for (int i = 0; i < 8; ++i) {
        EvtLesen(&e);
        EXPECT_EQ(e.typ, EVENT_NULL);
    }
}

TEST_F(EvtLesenTest, ButtonSequenceZeroOneBothOneZero) {
    // The mask is 1 for left, 2 for right and 3 for both. On the way 0, 1, 3, 1, 0 the step from 3
    // to 1 gives EVENT_B_RELEASE, and the left release follows only at 0.
    host().mouse_move(3, 3).mouse_press(3, 3, 1).mouse_press(3, 3, 3).mouse_press(3, 3, 1);
    host().mouse_release(3, 3);
    const auto ev = ereignisse();
    EXPECT_EQ(typen(ev), (Typen{EVENT_MOUSE_MOVE, EVENT_L_PRESS, EVENT_B_PRESS, EVENT_B_RELEASE,
                                EVENT_L_RELEASE}));
    ASSERT_EQ(ev.size(), 5u);
    EXPECT_EQ(ev[2].maustasten, 3);
    EXPECT_EQ(ev[3].maustasten, 1);
}

TEST_F(EvtLesenTest, LeftStraightToRightGivesNoEventThenRightRelease) {
    // The step from 1 to 2 gives no event but is remembered: the last step counts as 2 to 0 and so
    // releases the right button.
    host().mouse_move(3, 3).mouse_press(3, 3, 1).mouse_press(3, 3, 2).mouse_release(3, 3);
    EXPECT_EQ(typen(ereignisse()), (Typen{EVENT_MOUSE_MOVE, EVENT_L_PRESS, EVENT_R_RELEASE}));
}

TEST_F(EvtLesenTest, PressAtNewCellIsFollowedByMoveToTheSameCell) {
    // The press carries the new cell but does not count as reporting it, so the next poll still
    // sees a move from 0,0 to 7,4.
    host().mouse_press(7, 4);
    const auto ev = ereignisse();
    ASSERT_EQ(typen(ev), (Typen{EVENT_L_PRESS, EVENT_MOUSE_MOVE}));
    for (const Event& e : ev) {
        EXPECT_EQ(e.spalte, 7);
        EXPECT_EQ(e.zeile, 4);
        EXPECT_EQ(e.maustasten, 1);
    }
}

TEST_F(EvtLesenTest, MouseChangeComesBeforeAKeyOfTheSamePoll) {
    Event e{};
    pc::key_push(0x1C0D);  // Enter
    // Button, position and key are all pending now. One call gives one event, so it takes three
    // calls to reach the key.
    pc::mouse_host_update(5, 5, 1);
    EvtLesen(&e);
    EXPECT_EQ(e.typ, EVENT_L_PRESS);
    EXPECT_EQ(pc::key_waiting_count(), 1);
    EvtLesen(&e);
    EXPECT_EQ(e.typ, EVENT_MOUSE_MOVE);  // the press did not update the reported position
    EvtLesen(&e);
    EXPECT_EQ(e.typ, EVENT_TASTE);
    EXPECT_EQ(e.taste, 13);
    EXPECT_EQ(e.maustasten, 1);  // still held, and reported with the key
}

TEST_F(EvtLesenTest, KeyCodes) {
    struct Fall {
        const char* name;
        uint16_t code;
    };
    // Keys with a character give that character, so Ctrl+A is 1. Keys without one give 256 plus
    // the scan code: F1 with 0x3B gives 256 + 59 = 315.
    static constexpr Fall kTasten[] = {
        {"F1", 315},   {"Shift+Tab", 271}, {"Enter", 13},  {"Esc", 27},  {"Tab", 9},
        {"Ctrl+A", 1}, {"Ctrl+C", 3},      {"Ctrl+Z", 26}, {"F10", 324}, {"Alt+F1", 360},
        {"Up", 328},   {"PgDn", 337},      {"Home", 327},  {"End", 335}, {"a", 'a'},
    };
    for (const Fall& f : kTasten)
        host().key(f.name);
    std::vector<Event> ev;
    for (const Event& e : ereignisse()) {
        if (e.typ == EVENT_TASTE) ev.push_back(e);  // Alt+F1 also moves Alt down and up
    }
    ASSERT_EQ(ev.size(), std::size(kTasten));
    for (std::size_t i = 0; i < ev.size(); ++i) {
        EXPECT_EQ(ev[i].taste, kTasten[i].code) << kTasten[i].name;
        EXPECT_EQ(ev[i].wahl, 0);
    }
}

TEST(EvtLesenWithoutMouseTest, EmptyPollIsFreshAndClearsTheMouseFields) {
    Maschine pc_(ohneMaus());
    EXPECT_EQ(MausInit(), 255);
    // Neither bit is Alt, so the shift state reaches the record without raising an Alt event.
    pc::key_set_shift(pc::kShiftNum | pc::kShiftInsert);
    Event e;
    std::memset(&e, 0x5A, sizeof e);  // what a loop's record may hold from before
    EvtLesen(&e);
    EXPECT_EQ(e.typ, EVENT_NULL);
    EXPECT_EQ(e.taste, 0);
    EXPECT_EQ(e.wahl, 0);
    EXPECT_EQ(e.maustasten, 0);
    EXPECT_EQ(e.spalte, 0);
    EXPECT_EQ(e.zeile, 0);
    EXPECT_EQ(e.umschalt, pc::kShiftNum | pc::kShiftInsert);
    EXPECT_EQ(e.zeit, pc_.host.now());
    EXPECT_EQ(pc::mouse_call_log(), std::vector<uint16_t>{0});  // only the detection
}

TEST(EvtLesenWithoutMouseTest, KeyboardHelpers) {
    Maschine pc_(ohneMaus());
    EXPECT_EQ(KbdBereit(), 0);
    EXPECT_EQ(KbdLesen(), 0);
    pc::key_push(0x3B00);  // F1
    pc::key_push(0x2E03);  // Ctrl+C
    pc::key_set_shift(pc::kShiftCtrl);
    EXPECT_EQ(KbdBereit(), 1);
    EXPECT_EQ(KbdBereit(), 1);  // looking does not take it
    EXPECT_EQ(KbdLesen(), 315);
    EXPECT_EQ(KbdLesen(), 3);
    EXPECT_EQ(KbdBereit(), 0);
    EXPECT_EQ(KbdUmschalt(), pc::kShiftCtrl);
}

TEST(SysTicksTest, CountAndMidnightFlagOnce) {
    // Starts one tick before midnight: the first of the two ticks wraps the count to 0, the second
    // makes it 1.
    Maschine pc_(ohneMaus(), pc::kTicksPerDay - 1);
    uint32_t t = 0;
    EXPECT_EQ(SysTicks(&t), 0);
    EXPECT_EQ(t, pc::kTicksPerDay - 1);
    pc_.host.ticks(2);
    while (!pc_.host.done())
        KbdBereit();
    // The passed midnight is reported in the result and cleared by reading, so a caller that
    // ignores the first nonzero result loses the day change.
    EXPECT_NE(SysTicks(&t), 0);
    EXPECT_EQ(t, 1u);
    EXPECT_EQ(SysTicks(&t), 0);  // the read cleared it
}

}  // namespace
