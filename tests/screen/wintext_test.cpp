/*
 * Checks text output into a screen region by writing through the window functions and then reading
 * cells, attributes and the cursor back from the emulated PC. The fixture builds a fresh machine
 * with one small, recognisable region. Tests position the cursor relative to that region but read
 * the screen in absolute coordinates, so expected positions add 10 and 5. The current region, the
 * cursor, letzterFehler and printPuffer are shared global state, so a test that needs a clean
 * start in the middle calls SetUp again.
 */
#include "screen/wintext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "input/pc_fixture.h"
#include "platform/pc/memory.h"
#include "screen/region.h"
#include "screen/winaktiv.h"
#include "screen/window.h"

namespace {

// The character sits in the low byte and the attribute in the high byte: zelle('c', 0x11) is
// 0x1163.
constexpr Cell zelle(uint8_t ch, uint8_t attr) {
    return static_cast<Cell>(ch | attr << 8);
}

// Absolute, zero-based coordinates, row by row with 80 cells each: (10, 5) is index 410. The index
// is not range-checked.
Cell am(int x, int y) {
    return pc::displayed_cells()[y * 80 + x];
}

std::pair<int, int> cursor() {
    const pc::Cursor c = pc::cursor(0);
    return {c.col, c.row};
}

// Region (10, 5) of 10 x 3, rows "0123456789", "abcdefghij", "ABCDEFGHIJ", each row in its
// own attribute; '.' around it.
class WinTextTest : public ::testing::Test {
  protected:
    // Must stay repeatable, because tests also call it directly between steps.
    void SetUp() override {
        pc_.reset();  // one machine at a time
        pc_ = std::make_unique<Maschine>(ohneMaus());
        i_WinNeustart();
        letzterFehler = 0;
        VidFuelleBild('.', 0x07);
        // 0x4F differs from the row attributes 0x10 to 0x12, so a cell blanked by the region can
        // be told from one that kept its old attribute.
        ASSERT_EQ(WinBereich(10, 5, 10, 3, 0x4F), 1);
        const char* zeilen[3] = {"0123456789", "abcdefghij", "ABCDEFGHIJ"};
        for (int r = 0; r < 3; ++r)
            VidSchreibeAttr(10, 5 + r, zeilen[r], static_cast<uint8_t>(0x10 + r));
    }
    void TearDown() override {
        i_WinNeustart();
        pc_.reset();
    }

    static std::string zeile(int r) {
        std::string s;
        for (int x = 10; x < 20; ++x)
            s += static_cast<char>(am(x, 5 + r) & 0xFF);
        return s;
    }
    static std::vector<std::string> region() { return {zeile(0), zeile(1), zeile(2)}; }

    // Nothing outside the region changed.
    static void rundumUnveraendert() {
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 80; ++x)
                if (x < 10 || x >= 20 || y < 5 || y >= 8) {
                    // A failed ASSERT leaves just this helper; the calling test carries on.
                    ASSERT_EQ(am(x, y), zelle('.', 0x07)) << x << "," << y;
                }
    }

    std::unique_ptr<Maschine> pc_;
};

using Zeilen = std::vector<std::string>;

TEST_F(WinTextTest, TeletypeCases) {
    struct Fall {
        const char* name;
        uint16_t x, y;  // start, relative
        const char* text;
        Zeilen soll;
        std::pair<int, int> cursor;  // relative
    };
    // In the scrolling cases the text ends up higher than it was written: 'Z' goes to (9, 2), the
    // scroll lifts it to row 1, and the cursor waits at (0, 2). The tab from column 8 blanks
    // columns 8 and 9, then 0 and 1 of the next row, so 'Z' lands at (2, 1).
    const Fall faelle[] = {
        {"wrap at the right edge", 8, 0, "xyz", {"01234567xy", "zbcdefghij", "ABCDEFGHIJ"}, {1, 1}},
        {"last cell scrolls", 9, 2, "Z", {"abcdefghij", "ABCDEFGHIZ", "          "}, {0, 2}},
        {"two line feeds at the bottom scroll twice",
         0,
         2,
         "ab\n\n",
         {"abCDEFGHIJ", "          ", "          "},
         {0, 2}},
        {"line feed returns the carriage",
         4,
         0,
         "x\ny",
         {"0123x56789", "ybcdefghij", "ABCDEFGHIJ"},
         {1, 1}},
        {"carriage return alone overwrites the row",
         0,
         1,
         "xyz\rQ",
         {"0123456789", "Qyzdefghij", "ABCDEFGHIJ"},
         {1, 1}},
        {"backspace at the left edge does nothing",
         0,
         1,
         "\bK",
         {"0123456789", "Kbcdefghij", "ABCDEFGHIJ"},
         {1, 1}},
        {"backspace moves back without erasing",
         2,
         0,
         "ab\b\bc",
         {"01cb456789", "abcdefghij", "ABCDEFGHIJ"},
         {3, 0}},
        {"tab is four blanks, wrapping",
         8,
         0,
         "\tZ",
         {"01234567  ", "  Zdefghij", "ABCDEFGHIJ"},
         {3, 1}},
        {"vertical tab and form feed are ignored",
         0,
         0,
         "a\v\fb",
         {"ab23456789", "abcdefghij", "ABCDEFGHIJ"},
         {2, 0}},
    };
    for (const Fall& f : faelle) {
        // Every case gets its own machine, so a scroll or overwrite in one cannot affect the next.
        SetUp();
        ASSERT_EQ(WinSetzeCursor(f.x, f.y), 1);
        const int n = WinPrintf("%s", f.text);
        // The result counts formatted characters, not cells: "\tZ" gives 2 although it fills five
        // cells.
        EXPECT_EQ(n, static_cast<int>(std::string(f.text).size())) << f.name;
        EXPECT_EQ(region(), f.soll) << f.name;
        EXPECT_EQ(cursor(), std::make_pair(10 + f.cursor.first, 5 + f.cursor.second)) << f.name;
        rundumUnveraendert();
        TearDown();
    }
    // The loop ended with TearDown; this gives the framework's own TearDown a machine to
    // dismantle.
    SetUp();
}

TEST_F(WinTextTest, TabWidthEightAfterThreeCharacters) {
    ASSERT_EQ(WinBereich(10, 5, 20, 2, 0x4F), 1);  // wide enough for the whole tab
    // Zero queries the width without changing it; another value sets it and is returned.
    EXPECT_EQ(WinTabweite(0), 4);
    EXPECT_EQ(WinTabweite(8), 8);
    EXPECT_EQ(WinTabweite(0), 8);
    WinSetzeCursor(0, 0);
    EXPECT_EQ(WinPrintf("abc\tZ"), 5);
    std::string zeile0;
    for (int x = 10; x < 30; ++x)
        zeile0 += static_cast<char>(am(x, 5) & 0xFF);
    // The tab adds a fixed number of blanks instead of advancing to a tab stop: 3 + 8 puts 'Z' in
    // column 11, where a stop at 8 would have put it in column 8.
    EXPECT_EQ(zeile0.substr(0, 12), "abc        Z");
    EXPECT_EQ(cursor(), std::make_pair(22, 5));
}

TEST_F(WinTextTest, WinZeichenAtTheLastCellScrollsAndKeepsAttributes) {
    WinSetzeCursor(9, 2);
    WinZeichen('Z');
    EXPECT_EQ(region(), (Zeilen{"abcdefghij", "ABCDEFGHIZ", "          "}));
    EXPECT_EQ(cursor(), std::make_pair(10, 7));
    // Lines move with their attributes; the new line is blank in the region attribute.
    EXPECT_EQ(am(12, 5), zelle('c', 0x11));
    EXPECT_EQ(am(19, 6), zelle('Z', 0x12));
    EXPECT_EQ(am(12, 7), zelle(' ', 0x4F));
    rundumUnveraendert();

    WinSetzeCursor(3, 0);
    WinZeichen('q');
    // Row 0 now holds the line that was row 1, so 'q' takes over its attribute 0x11.
    EXPECT_EQ(am(13, 5), zelle('q', 0x11));
    EXPECT_EQ(cursor(), std::make_pair(14, 5));
}

TEST_F(WinTextTest, NoOutputWithTheCursorOutsideTheRegion) {
    // One cell beyond each edge, then the screen origin. The right and lower limits are exclusive:
    // 10 + 10 = 20 and 5 + 3 = 8 are already outside.
    const std::vector<std::pair<int, int>> draussen = {{9, 5}, {20, 5}, {10, 4}, {10, 8}, {0, 0}};
    for (const auto& [x, y] : draussen) {
        // Placed in absolute coordinates, since WinSetzeCursor refuses positions outside the
        // region.
        VidSetzeCursor(x, y);
        EXPECT_EQ(WinPrintf("%s", "text"), -1) << x << "," << y;
        WinZeichen('x');
        EXPECT_EQ(region(), (Zeilen{"0123456789", "abcdefghij", "ABCDEFGHIJ"}));
        EXPECT_EQ(cursor(), std::make_pair(x, y));
        rundumUnveraendert();
    }
    // A region without interior (a 2 x 2 window) takes no output at all.
    ASSERT_EQ(WinBereich(11, 6, 0, 0, 0x4F), 1);
    VidSetzeCursor(11, 6);
    EXPECT_EQ(WinPrintf("x"), -1);
    WinZeichen('x');
    EXPECT_EQ(WinSetzeCursor(0, 0), 0);
    EXPECT_EQ(letzterFehler, 6);
    EXPECT_EQ(region(), (Zeilen{"0123456789", "abcdefghij", "ABCDEFGHIJ"}));
}

TEST_F(WinTextTest, PrintfOnTheFrameOfTheTopWindowGivesMinusOne) {
    Window* w = WinEinrichten(30, 10, 20, 6);
    ASSERT_NE(WinAktivieren(w), 0);
    // Taken after activation, so it holds the frame corner that the refused output must leave
    // alone.
    const Cell ecke = am(30, 10);
    VidSetzeCursor(30, 10);
    EXPECT_EQ(WinPrintf("%d", 42), -1);
    EXPECT_EQ(am(30, 10), ecke);
    EXPECT_EQ(am(31, 11), zelle(' ', 0x70));
}

TEST_F(WinTextTest, TextTakesTheAttributeOfAFreshlyClearedWindow) {
    Window* w = WinEinrichten(30, 10, 20, 6);
    WinFarben(w, 0, 0, 0x3E);
    ASSERT_NE(WinAktivieren(w), 0);
    // Activation has already put the cursor in the first interior cell, one in from the frame, so
    // the text needs no WinSetzeCursor.
    EXPECT_EQ(cursor(), std::make_pair(31, 11));
    // The '*' takes its width from the argument 3, giving "  x" and 12 characters in total.
    EXPECT_EQ(WinPrintf("%s %c %d|%*s|", "ab", 'c', -7, 3, "x"), 12);
    const std::string soll = "ab c -7|  x|";
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(am(31 + i, 11), zelle(soll[i], 0x3E)) << i;
    EXPECT_EQ(printPuffer[0], 0);  // emptied after the call
}

TEST_F(WinTextTest, FormattingStaysInsideItsBuffer) {
    ASSERT_EQ(WinBereich(0, 0, 80, 25, 0x07), 1);
    WinSetzeCursor(0, 0);
    // 600 characters do not fit: 511 are written, the rest is cut off.
    EXPECT_EQ(WinPrintf("%600s", "x"), 511);
    // 511 = 6 * 80 + 31, so the cursor stops at (31, 6). The last cell written is (30, 6), and the
    // '.' under the cursor is untouched.
    EXPECT_EQ(cursor(), std::make_pair(511 % 80, 511 / 80));
    EXPECT_EQ(am(510 % 80, 510 / 80), zelle(' ', 0x07));
    EXPECT_EQ(am(511 % 80, 511 / 80), zelle('.', 0x07));
    EXPECT_EQ(printPuffer[0], 0);
    // Empty text gives 0, which keeps it distinct from the -1 for refused output.
    EXPECT_EQ(WinPrintf("%s", ""), 0);
}

TEST_F(WinTextTest, BellSoundsWithoutMovingTheCursor) {
    pc::tone_log_clear();
    const uint32_t t0 = pc_->host.now();
    WinSetzeCursor(2, 1);
    // The bell counts towards the result but takes no cell: three characters, two columns moved.
    EXPECT_EQ(WinPrintf("a\ab"), 3);
    EXPECT_EQ(zeile(1), "ababefghij");
    EXPECT_EQ(cursor(), std::make_pair(14, 6));
    const std::vector<pc::ToneEvent>& log = pc::tone_log();
    // One tone leaves two entries, the start at 200 and the stop at frequency 0, two ticks later.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].frequency, 200u);
    EXPECT_EQ(log[1].frequency, 0u);
    EXPECT_GE(log[0].tick, t0);
    EXPECT_EQ(log[1].tick - log[0].tick, 2u);
}

TEST_F(WinTextTest, SetCursorClearAndScroll) {
    EXPECT_EQ(WinSetzeCursor(9, 2), 1);
    EXPECT_EQ(cursor(), std::make_pair(19, 7));
    for (const auto& [x, y] : std::vector<std::pair<uint16_t, uint16_t>>{{10, 0}, {0, 3}}) {
        // Reset on each pass, so the 6 from the first refusal cannot satisfy the second check.
        letzterFehler = 0;
        EXPECT_EQ(WinSetzeCursor(x, y), 0);
        EXPECT_EQ(letzterFehler, 6);
        EXPECT_EQ(cursor(), std::make_pair(19, 7));
    }

    WinRollen(1);
    EXPECT_EQ(region(), (Zeilen{"abcdefghij", "ABCDEFGHIJ", "          "}));
    EXPECT_EQ(am(10, 7), zelle(' ', 0x4F));
    rundumUnveraendert();
    WinRollen(5);  // more lines than the region has: cleared
    EXPECT_EQ(region(), (Zeilen{"          ", "          ", "          "}));

    SetUp();
    // Covers just the middle row, so the rows above and below show whether the clearing stays
    // within the region.
    ASSERT_EQ(WinBereich(10, 6, 10, 1, 0x2A), 1);
    WinRollen(1);  // one row high: cleared
    EXPECT_EQ(region(), (Zeilen{"0123456789", "          ", "ABCDEFGHIJ"}));
    EXPECT_EQ(am(15, 6), zelle(' ', 0x2A));

    SetUp();
    WinLoeschen();
    for (int y = 5; y < 8; ++y)
        for (int x = 10; x < 20; ++x)
            EXPECT_EQ(am(x, y), zelle(' ', 0x4F)) << x << "," << y;
    // Clearing also sends the cursor to the region's top left corner.
    EXPECT_EQ(cursor(), std::make_pair(10, 5));
    rundumUnveraendert();
}

}  // namespace
