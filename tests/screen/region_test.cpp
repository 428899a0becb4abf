#include "screen/region.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/mouse.h"
#include "platform/pc/pc.h"
#include "platform/script/script_host.h"

namespace {

// The character is in the low byte and the attribute in the high byte, as in text-mode video
// memory: zelle('.', 0x07) is 0x072E.
constexpr Cell zelle(uint8_t ch, uint8_t attr) {
    return static_cast<Cell>(ch | attr << 8);
}
// Must match the VidFuelleBild calls in the tests; otherwise changed() would report the whole
// screen.
constexpr Cell kGrund = zelle('.', 0x07);

class RegionTest : public ::testing::Test {
  protected:
    // SetUp has already run this without a mouse when a test calls it again with one, so it has to
    // work on a PC that is already set up.
    void start(bool mouse) {
        pc::Config config;
        config.mouse = mouse;
        pc::reset(config, host_);
        i_VidNeustart();
        i_MausZuruecksetzen();
        letzterFehler = 0;
        WinBereich(0, 0, 80, 25, 0x07);
        VidFuelleBild('.', 0x07);
        // Region cell (0,0) is screen cell (10,5), and the last one, (19,2), is (29,7).
        ASSERT_EQ(WinBereich(10, 5, 20, 3, 0x1F), 1);
        // Comes last, so that mouse calls made during the setup are not counted.
        pc::mouse_clear_call_log();
    }
    void SetUp() override { start(false); }
    void TearDown() override {
        i_MausZuruecksetzen();
        pc::shutdown();
    }

    // Takes screen coordinates, not region ones: (29,7) is cell 7 * 80 + 29 = 589.
    static Cell at(int x, int y) { return pc::video_memory(pc::kSegColour)[y * 80 + x]; }

    // Every screen cell that differs from the background, as "x,y=char/attr" entries.
    static std::vector<std::string> changed() {
        // Goes row by row from the left, and expected lists must keep that order. A '.' written in
        // 0x07 cannot be told from the background and is not listed.
        std::vector<std::string> out;
        for (int y = 0; y < 25; ++y) {
            for (int x = 0; x < 80; ++x) {
                const Cell c = at(x, y);
                if (c == kGrund) continue;
                char buf[32];
                std::snprintf(buf, sizeof buf, "%d,%d=%c/%02X", x, y, c & 0xFF, c >> 8);
                out.emplace_back(buf);
            }
        }
        return out;
    }

    pc::ScriptHost host_;
};

using Cells = std::vector<std::string>;

TEST_F(RegionTest, SingleCellsRelativeToTheRegion) {
    struct Fall {
        uint16_t x, y;
        Cells want;
    };
    // With x = 0xFFFF, adding the region's column 10 in 16 bits would give 9, a real screen cell
    // left of the region. Nothing may be written there.
    const Fall faelle[] = {
        {0, 0, {"10,5=A/4E"}},
        {19, 2, {"29,7=A/4E"}},
        {20, 0, {}},  // one past the right edge
        {0, 3, {}},   // one past the bottom
        {0xFFFF, 0, {}},
    };
    for (const Fall& f : faelle) {
        VidFuelleBild('.', 0x07);
        WinSetzeZelle(f.x, f.y, 'A', 0x4E);
        EXPECT_EQ(changed(), f.want) << f.x << "," << f.y;
    }

    // Attribute and character are changed apart, each keeping the other half: c/4E becomes c/70,
    // then d/70. The two writes outside leave no trace.
    WinSetzeZelle(19, 2, 'c', 0x4E);
    WinSetzeAttr(19, 2, 0x70);
    WinSetzeZeichen(19, 2, 'd');
    WinSetzeAttr(20, 2, 0x70);
    WinSetzeZeichen(0, 3, 'e');
    EXPECT_EQ(changed(), Cells{"29,7=d/70"});
    EXPECT_EQ(WinHoleZelle(19, 2), zelle('d', 0x70));
    EXPECT_EQ(WinHoleAttr(19, 2), 0x70);
    EXPECT_EQ(WinHoleZeichen(19, 2), 'd');
    // Outside the region the reads give 0, not the cell of the screen that lies there.
    EXPECT_EQ(WinHoleZelle(20, 2), 0);
    EXPECT_EQ(WinHoleAttr(0, 3), 0);
    EXPECT_EQ(WinHoleZeichen(20, 0), 0);
}

TEST_F(RegionTest, EmptyRegionTakesNoWrites) {
    // A width or height of 0 is accepted as a region, and every cell then counts as outside it,
    // even (0,0).
    ASSERT_EQ(WinBereich(40, 10, 0, 3, 0x07), 1);
    WinSetzeZelle(0, 0, 'x', 0x70);
    WinSchreibe(0, 0, "abc");
    WinFuelleZelle(0, 0, 5, 5, 'x', 0x70);
    ASSERT_EQ(WinBereich(40, 10, 3, 0, 0x07), 1);
    WinSetzeZelle(0, 0, 'x', 0x70);
    WinFuelleAttr(1, 0, 2, 2, 0x70);
    EXPECT_EQ(changed(), Cells{});
    EXPECT_EQ(WinHoleZelle(0, 0), 0);
}

TEST_F(RegionTest, RectanglesAreClippedToTheRegion) {
    // From (15,1) there are 20 - 15 = 5 columns and 3 - 1 = 2 rows left, so 10 of the 50 cells are
    // drawn.
    WinFuelleZelle(15, 1, 10, 5, '#', 0x4F);
    EXPECT_EQ(changed(), (Cells{"25,6=#/4F", "26,6=#/4F", "27,6=#/4F", "28,6=#/4F", "29,6=#/4F",
                                "25,7=#/4F", "26,7=#/4F", "27,7=#/4F", "28,7=#/4F", "29,7=#/4F"}));
    // Clipped to two cells of the last row, where only the attribute changes. The next call
    // changes only characters in the last column, so (29,7) gets both and becomes '+' in 0x1E.
    WinFuelleAttr(18, 2, 5, 5, 0x1E);
    WinFuelleZeichen(19, 1, 1, 9, '+');
    EXPECT_EQ(at(28, 7), zelle('#', 0x1E));
    EXPECT_EQ(at(29, 7), zelle('+', 0x1E));
    EXPECT_EQ(at(29, 6), zelle('+', 0x4F));
    EXPECT_EQ(at(30, 7), kGrund);
    EXPECT_EQ(at(29, 8), kGrund);
    WinFuelleZelle(20, 0, 3, 3, 'x', 0x70);  // start cell outside: nothing
    WinFuelleZelle(0, 0, 0, 3, 'x', 0x70);   // nothing to fill
    // Still the ten cells of the first fill: the later calls changed some of them but added none.
    EXPECT_EQ(changed().size(), 10u);

    // The clipped width is the buffer's row length in both directions.
    std::vector<Cell> buffer(11, 0xABCD);
    WinPufferSichern(15, 1, 10, 5, buffer.data());
    const std::vector<Cell> want = {zelle('#', 0x4F),
                                    zelle('#', 0x4F),
                                    zelle('#', 0x4F),
                                    zelle('#', 0x4F),
                                    zelle('+', 0x4F),
                                    zelle('#', 0x4F),
                                    zelle('#', 0x4F),
                                    zelle('#', 0x4F),
                                    zelle('#', 0x1E),
                                    zelle('+', 0x1E),
                                    0xABCD};
    EXPECT_EQ(buffer, want);
    VidFuelleBild('.', 0x07);
    // Clipped to 3 x 3, so rows are taken from the buffer three cells at a time. Entry 4, the '+',
    // lands in the middle at (28,6), and entry 8 at (29,7).
    WinPufferZeigen(17, 0, 8, 9, buffer.data());
    EXPECT_EQ(changed(), (Cells{"27,5=#/4F", "28,5=#/4F", "29,5=#/4F", "27,6=#/4F", "28,6=+/4F",
                                "29,6=#/4F", "27,7=#/4F", "28,7=#/4F", "29,7=#/1E"}));
}

// The screen cells of a rectangle in the order changed() lists them.
Cells rechteck(int x0, int y0, int w, int h, char ch, uint8_t attr) {
    Cells out;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%d,%d=%c/%02X", x, y, ch, attr);
            out.emplace_back(buf);
        }
    }
    return out;
}

TEST_F(RegionTest, ARectangleReachingTheLastColumnOrRowIsKeptWholeOneMoreIsClipped) {
    // The region covers screen columns 10-29 and rows 5-7.
    struct Fall {
        uint16_t x, y, w, h;
        int sx, sy, sw, sh;  // what reaches the screen
    };
    const Fall faelle[] = {
        {15, 0, 5, 1, 25, 5, 5, 1},                                // up to the last column
        {15, 0, 6, 1, 25, 5, 5, 1},                                // one column more
        {0, 1, 1, 2, 10, 6, 1, 2},                                 // down to the last row
        {0, 1, 1, 3, 10, 6, 1, 2},                                 // one row more
        {19, 2, 1, 1, 29, 7, 1, 1},                                // the bottom-right cell
        {19, 2, 2, 2, 29, 7, 1, 1},  {0, 0, 20, 3, 10, 5, 20, 3},  // the whole region
        {0, 0, 21, 4, 10, 5, 20, 3},
    };
    for (const Fall& f : faelle) {
        VidFuelleBild('.', 0x07);
        WinFuelleZelle(f.x, f.y, f.w, f.h, '#', 0x4F);
        EXPECT_EQ(changed(), rechteck(f.sx, f.sy, f.sw, f.sh, '#', 0x4F))
            << f.x << "," << f.y << " " << f.w << "x" << f.h;
    }
}

TEST_F(RegionTest, StringsWrapInsideTheRegionAndStopAtTheBottomRight) {
    // Two characters fit on the first row, the rest goes on at the region's left edge. The
    // attribute read back is the background's 0x07, not the region's 0x1F.
    WinSchreibe(18, 0, "ABCDE");
    EXPECT_EQ(changed(), (Cells{"28,5=A/07", "29,5=B/07", "10,6=C/07", "11,6=D/07", "12,6=E/07"}));

    VidFuelleBild('.', 0x07);
    WinSchreibeAttr(19, 2, "XYZ", 0x4E);
    EXPECT_EQ(changed(), Cells{"29,7=X/4E"});

    VidFuelleBild('.', 0x07);
    // The 22nd letter, v, takes the last cell; w to z are dropped and do not start again at the
    // top left, as the check of (10,5) shows.
    WinSchreibeAttr(18, 1, "abcdefghijklmnopqrstuvwxyz", 0x4E);
    const Cells got = changed();
    ASSERT_EQ(got.size(), 22u);  // 2 on row 6, 20 on row 7, then the stop
    EXPECT_EQ(got.front(), "28,6=a/4E");
    EXPECT_EQ(got.back(), "29,7=v/4E");
    EXPECT_EQ(at(10, 5), kGrund);

    VidFuelleBild('.', 0x07);
    // A start right of the region writes nothing; it does not move on to the next row.
    WinSchreibe(20, 0, "abc");
    WinSchreibe(0, 0, "");
    EXPECT_EQ(changed(), Cells{});
}

TEST_F(RegionTest, WinBereichChecksTheScreen) {
    struct Fall {
        uint16_t x, y, w, h;
        uint16_t result;
    };
    const Fall faelle[] = {
        {0, 0, 80, 25, 1}, {1, 0, 80, 1, 0}, {0, 24, 80, 1, 1},    {0, 1, 80, 25, 0},
        {79, 24, 1, 1, 1}, {0, 0, 81, 1, 0}, {0xFFFF, 0, 2, 1, 0},  // no 16-bit wrap of x + width
    };
    for (const Fall& f : faelle) {
        // Sets a known region before each case, so that a refused call can be seen to leave all
        // five fields as they were, with letzterFehler at 2.
        ASSERT_EQ(WinBereich(10, 5, 20, 3, 0x1F), 1);
        letzterFehler = 0;
        EXPECT_EQ(WinBereich(f.x, f.y, f.w, f.h, 0x70), f.result) << f.x << "," << f.y;
        const OutputRegion want =
            f.result ? OutputRegion{f.x, f.y, f.w, f.h, 0x70} : OutputRegion{10, 5, 20, 3, 0x1F};
        EXPECT_EQ(letzterFehler, f.result ? 0 : 2);
        EXPECT_EQ(outputRegion.x, want.x);
        EXPECT_EQ(outputRegion.y, want.y);
        EXPECT_EQ(outputRegion.width, want.width);
        EXPECT_EQ(outputRegion.height, want.height);
        EXPECT_EQ(outputRegion.attribute, want.attribute);
    }
}

TEST_F(RegionTest, NoMouseCallWithoutADriver) {
    EXPECT_EQ(MausInit(), 255);
    ASSERT_EQ(mausDa, 0);
    // Drops whatever MausInit itself called while looking for the driver; from here on the log
    // must stay empty.
    pc::mouse_clear_call_log();
    WinSetzeZelle(1, 1, 'x', 0x07);
    WinSchreibe(0, 0, "abc");
    WinFuelleZelle(0, 0, 3, 3, 'y', 0x07);
    EXPECT_EQ(WinHoleZeichen(1, 1), 'y');
    EXPECT_TRUE(pc::mouse_call_log().empty());
    EXPECT_EQ(at(10, 5), zelle('y', 0x07));
}

TEST_F(RegionTest, PointerHiddenOnlyByTheOutermostAccess) {
    start(true);
    ASSERT_NE(MausInit(), 255);
    ASSERT_EQ(MausZeigen(), 1);
    ASSERT_EQ(pc::mouse_view().counter, 0);

    // Shown pointer: each access hides it and shows it again.
    pc::mouse_clear_call_log();
    WinSetzeZelle(1, 1, 'x', 0x07);
    EXPECT_EQ(pc::mouse_call_log(), (std::vector<uint16_t>{2, 1}));
    EXPECT_EQ(pc::mouse_view().counter, 0);
    pc::mouse_clear_call_log();
    WinFuelleZelle(0, 0, 50, 50, 'y', 0x07);
    WinSchreibeAttr(0, 0, "abc", 0x70);
    EXPECT_EQ(pc::mouse_call_log(), (std::vector<uint16_t>{2, 1, 2, 1}));

    // Outside the region: no access, the pointer is not touched.
    pc::mouse_clear_call_log();
    WinSetzeZelle(20, 0, 'x', 0x07);
    WinFuelleAttr(0, 3, 1, 1, 0x07);
    EXPECT_EQ(WinHoleZelle(0, 3), 0);
    EXPECT_TRUE(pc::mouse_call_log().empty());

    // An enclosing hide keeps it hidden through the inner accesses.
    pc::mouse_clear_call_log();
    const uint16_t outer = WinMausAus();
    EXPECT_EQ(outer, 1);
    WinSetzeZelle(2, 2, 'z', 0x07);
    WinSchreibe(0, 1, "inner");
    EXPECT_EQ(pc::mouse_view().counter, -1);
    WinMausAn(outer);
    EXPECT_EQ(pc::mouse_call_log(), (std::vector<uint16_t>{2, 1}));
    EXPECT_EQ(pc::mouse_view().counter, 0);

    // Hidden by someone else: it stays hidden.
    ASSERT_EQ(MausVerbergen(), 0);
    pc::mouse_clear_call_log();
    WinSetzeZelle(3, 2, 'w', 0x07);
    EXPECT_EQ(pc::mouse_view().counter, -1);
    EXPECT_EQ(at(13, 7), zelle('w', 0x07));
}

}  // namespace
