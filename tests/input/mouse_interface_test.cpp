/*
 * Checks the layer over the mouse driver: detection, show and hide, conversion between cells and
 * pixels, and saving the driver's state. Library calls go in on one side; on the other the
 * emulated driver is read through mouse_view() for its state and mouse_call_log() for the function
 * numbers it received. Detection runs once, by MausInit or by the first other operation, so a log
 * that has not been cleared begins with 0.
 */
#include "input/mouse.h"

#include <gtest/gtest.h>

#include <vector>

#include "input/pc_fixture.h"
#include "platform/pc/memory.h"

namespace {

using Aufrufe = std::vector<uint16_t>;

TEST(MausWithoutDriverTest, EveryOperationGivesItsDefaultAndTouchesNothing) {
    Maschine pc_(ohneMaus());
    EXPECT_EQ(MausInit(), 255);
    EXPECT_EQ(mausDa, 0);
    EXPECT_EQ(MausVerbergen(), 1);
    EXPECT_EQ(MausZeigen(), 0);
    EXPECT_EQ(MausSeiteLesen(), 255);
    EXPECT_EQ(MausSichern(), 0);
    EXPECT_EQ(MausLaden(), 0);
    EXPECT_EQ(MausTextKoord(0), 1);
    // Distinct start values show that the out parameters stay untouched without a driver, so a
    // caller must set them before the call.
    uint16_t b = 7, c = 8, r = 9, s = 10;
    MausStatus(&b, &c, &r);
    MausDruckInfo(0, &s, &b, &c, &r);
    int16_t h = -5, v = 6;
    MausBewegung(&h, &v);
    EXPECT_EQ((std::vector<int>{b, c, r, s, h, v}), (std::vector<int>{7, 8, 9, 10, -5, 6}));
    MausSetzen(1, 1);
    MausSoftCursor(0, 0x04B2);
    MausTempo(1, 1);
    // The driver was asked once, by the detection, and never again.
    EXPECT_EQ(pc::mouse_call_log(), Aufrufe{0});
    EXPECT_EQ(MausInit(), 255);
    EXPECT_EQ(pc::mouse_call_log(), Aufrufe{0});
}

class MausTest : public ::testing::Test {
  protected:
    Maschine pc_;
};

TEST_F(MausTest, DetectionOnceByTheFirstOperation) {
    EXPECT_EQ(mausDa, 0);
    EXPECT_EQ(MausVerbergen(), 1);  // the reset left the pointer hidden
    EXPECT_EQ(mausDa, 1);
    EXPECT_EQ(MausInit(), 2);
    EXPECT_EQ(pc::mouse_call_log(), Aufrufe{0});
}

TEST_F(MausTest, ShowAndHideCallTheDriverOnlyOnAChange) {
    EXPECT_EQ(MausInit(), 2);
    EXPECT_EQ(pc::mouse_view().counter, -1);
    EXPECT_EQ(MausZeigen(), 1);
    EXPECT_EQ(pc::mouse_view().counter, 0);
    EXPECT_EQ(MausZeigen(), 0);
    EXPECT_EQ(pc::mouse_view().counter, 0);
    EXPECT_EQ(MausVerbergen(), 0);
    EXPECT_EQ(MausVerbergen(), 1);
    EXPECT_EQ(pc::mouse_view().counter, -1);  // never below -1
    // Five operations made three driver calls: the detection, one show and one hide. The driver
    // counts nested hides, so a repeated hide passed on to it would need as many shows to undo.
    EXPECT_EQ(pc::mouse_call_log(), (Aufrufe{0, 1, 2}));
    // The caller pattern: the nested write leaves the pointer hidden, the outer one shows it.
    MausZeigen();
    // A result of 0 means this call hid the pointer, 1 that it was hidden already. Here aussen is
    // 0 and innen is 1, so only the outer writer shows it again.
    const uint16_t aussen = MausVerbergen();
    const uint16_t innen = MausVerbergen();
    if (innen == 0) MausZeigen();
    EXPECT_EQ(pc::mouse_view().counter, -1);
    if (aussen == 0) MausZeigen();
    EXPECT_EQ(pc::mouse_view().counter, 0);
}

TEST_F(MausTest, PositionsAreConvertedBetweenPixelsAndCells) {
    MausInit();
    EXPECT_EQ(MausTextKoord(0), 0);
    MausSetzen(312, 96);  // pixels while the flag is off
    EXPECT_EQ(MausTextKoord(1), 1);
    uint16_t b = 9, c = 0, r = 0;
    MausStatus(&b, &c, &r);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 39);
    EXPECT_EQ(r, 12);
    MausSetzen(40, 12);
    EXPECT_EQ(pc::mouse_view().x, 320);
    EXPECT_EQ(pc::mouse_view().y, 96);
    MausSetzen(317, 101);            // not a multiple of 8 after the conversion off
    EXPECT_EQ(MausTextKoord(7), 1);  // other values keep the flag
    // Ranges go to the driver converted: the pointer is kept inside columns 10-20.
    MausBereichX(10, 20);
    MausBereichY(2, 3);
    // A cell is 8 pixels wide and high. Column 79 is pixel 632, beyond the limit of 20 * 8 = 160,
    // and row 0 lies above row 2, so both are clamped.
    MausSetzen(79, 0);
    MausStatus(&b, &c, &r);
    EXPECT_EQ(c, 20);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(pc::mouse_view().x, 160);
}

TEST_F(MausTest, PressAndReleaseInfoInCells) {
    MausInit();
    pc::mouse_host_update(10, 5, 1);
    pc::mouse_host_update(12, 6, 0);
    uint16_t status = 9, anzahl = 0, c = 0, r = 0;
    // The status is the present button state, 0 after the release, while count and position belong
    // to the press at 10,5.
    MausDruckInfo(0, &status, &anzahl, &c, &r);
    EXPECT_EQ((std::vector<int>{status, anzahl, c, r}), (std::vector<int>{0, 1, 10, 5}));
    MausLoslassInfo(0, &status, &anzahl, &c, &r);
    EXPECT_EQ((std::vector<int>{status, anzahl, c, r}), (std::vector<int>{0, 1, 12, 6}));
}

TEST_F(MausTest, PointerShapeSpeedAndPageReachTheDriverUnconverted) {
    MausSoftCursor(0, 0x04B2);
    EXPECT_TRUE(pc::mouse_view().software_cursor);
    EXPECT_EQ(pc::mouse_view().screen_mask, 0);
    EXPECT_EQ(pc::mouse_view().cursor_mask, 0x04B2);
    MausHardCursor(6, 7);
    EXPECT_FALSE(pc::mouse_view().software_cursor);
    EXPECT_EQ(pc::mouse_view().hw_start, 6);
    EXPECT_EQ(pc::mouse_view().hw_end, 7);
    MausTempo(16, 24);
    EXPECT_EQ(pc::mouse_view().mickey_x, 16);
    EXPECT_EQ(pc::mouse_view().mickey_y, 24);
    MausSchwelle(100);
    EXPECT_EQ(pc::mouse_view().threshold, 100);
    MausSeiteSetzen(1);
    EXPECT_EQ(MausSeiteLesen(), 1);
    // Motion counters are mickeys, not cells: 4 cells right at 16 mickeys per 8 pixels.
    int16_t h = 0, v = 0;
    // Reading clears the counters, so this first call drops older motion and the second measures
    // only the move to column 44.
    MausBewegung(&h, &v);
    pc::mouse_host_update(44, 12, 0);
    MausBewegung(&h, &v);
    EXPECT_EQ(h, 4 * 16);
}

TEST_F(MausTest, SaveAndLoadTwice) {
    const long vorher = pc::mem_live_blocks();
    MausTempo(16, 24);
    // A saved state holds one memory block. MausLaden restores and frees it, so a further load
    // returns 0 without calling the driver.
    EXPECT_EQ(MausSichern(), 1);
    EXPECT_EQ(pc::mem_live_blocks(), vorher + 1);
    MausTempo(50, 50);
    EXPECT_EQ(MausLaden(), 1);
    EXPECT_EQ(pc::mouse_view().mickey_x, 16);
    EXPECT_EQ(pc::mem_live_blocks(), vorher);
    pc::mouse_clear_call_log();
    EXPECT_EQ(MausLaden(), 0);
    EXPECT_TRUE(pc::mouse_call_log().empty());

    // A second save replaces the first without leaking it; the later state comes back.
    MausSichern();
    MausTempo(30, 30);
    EXPECT_EQ(MausSichern(), 1);
    EXPECT_EQ(pc::mem_live_blocks(), vorher + 1);
    MausTempo(50, 50);
    EXPECT_EQ(MausLaden(), 1);
    EXPECT_EQ(pc::mouse_view().mickey_x, 30);
    EXPECT_EQ(pc::mem_live_blocks(), vorher);
}

TEST_F(MausTest, SaveWithoutMemoryKeepsTheStateSavedBefore) {
    MausTempo(16, 24);
    ASSERT_EQ(MausSichern(), 1);
    MausTempo(30, 30);
    // Makes the next allocation fail. The old state may only be given up once the new block is
    // there, hence 16 comes back and not 30.
    pc::mem_fail_nth(1);
    EXPECT_EQ(MausSichern(), 0);
    pc::mem_fail_nth(0);
    EXPECT_EQ(MausLaden(), 1);
    EXPECT_EQ(pc::mouse_view().mickey_x, 16);
    EXPECT_EQ(MausLaden(), 0);
}

}  // namespace
