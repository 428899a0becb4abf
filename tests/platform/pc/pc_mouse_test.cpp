/*
 * Drives the mouse services by passing register sets to pc::int33 and checks the returned
 * registers and the pc::mouse_view snapshot. Movement and buttons come in through
 * pc::mouse_host_update, which takes cells and a button mask, while the driver answers in pixels,
 * eight to a cell. Driver state lasts from call to call, so the order of calls matters; tests that
 * need the defaults issue function 0 first.
 */
#include <vector>

#include "platform/pc/pc_fixture.h"

namespace {

using MouseTest = PcTest;

// int33 changes the registers in place, so the returned copy holds the answers together with any
// input the function left alone.
pc::MouseRegs call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0,
                   uint8_t* buffer = nullptr) {
    pc::MouseRegs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.es_dx = buffer;
    pc::int33(r);
    return r;
}

TEST_F(MouseTest, ResetAnswersAndSetsTheDriverDefaults) {
    // Showing the pointer and moving it to 8, 8 gives the reset something to undo.
    call(1);
    call(4, 0, 8, 8);
    const pc::MouseRegs r = call(0);
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(r.bx, 2);
    const pc::MouseView v = pc::mouse_view();
    EXPECT_TRUE(v.installed);
    EXPECT_EQ(v.counter, -1);
    EXPECT_EQ(v.x, 320);
    EXPECT_EQ(v.y, 100);
    EXPECT_TRUE(v.software_cursor);
    EXPECT_EQ(v.screen_mask, 0x77FF);
    EXPECT_EQ(v.cursor_mask, 0x7700);
    EXPECT_EQ(v.mickey_x, 8);
    EXPECT_EQ(v.mickey_y, 16);
    EXPECT_EQ(v.threshold, 64);
    EXPECT_EQ(v.page, 0);
    const pc::MouseRegs pos = call(3);
    // Shifting by 3 divides by the eight pixels of a cell: 320 gives column 40, and 100 gives row
    // 12 with half a cell dropped.
    EXPECT_EQ(pos.cx >> 3, 40);
    EXPECT_EQ(pos.dx >> 3, 12);
}

TEST_F(MouseTest, ShowHideCounterNeverGoesAboveZero) {
    call(0);
    struct Step {
        uint16_t function;
        int counter;
    };
    // Surplus shows are not saved up: after two of them, one hide already gives -1. Hides do add
    // up, so two hides need two shows to get back to 0.
    const Step steps[] = {{1, 0}, {1, 0}, {2, -1}, {2, -2}, {1, -1}, {1, 0}, {1, 0}};
    for (const Step& s : steps) {
        call(s.function);
        EXPECT_EQ(pc::mouse_view().counter, s.counter) << "after function " << s.function;
    }
}

TEST_F(MouseTest, PositionsArePixelsOfEightPerCellClampedToTheRanges) {
    call(0);
    pc::mouse_host_update(39, 12, 1);
    pc::MouseRegs r = call(3);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 312);
    EXPECT_EQ(r.dx, 96);

    call(4, 0, 320, 96);
    EXPECT_EQ(pc::mouse_view().x, 320);
    EXPECT_EQ(pc::mouse_view().y, 96);

    // The limits are put in order, giving columns 80 to 400, so x = 320 stays. The row range 16 to
    // 64 then pulls y from 96 to 64.
    call(7, 0, 400, 80);  // given the wrong way round
    call(8, 0, 16, 64);
    r = call(3);
    EXPECT_EQ(r.cx, 320);
    EXPECT_EQ(r.dx, 64);  // the new range moved the pointer into it
    // Host movement obeys the ranges too: 79 * 8 = 632 is cut to 400, and row 0 is raised to 16.
    pc::mouse_host_update(79, 0, 0);
    r = call(3);
    EXPECT_EQ(r.cx, 400);
    EXPECT_EQ(r.dx, 16);
    call(4, 0, 0xFFF0, 0);  // negative: to the minimum
    EXPECT_EQ(call(3).cx, 80);

    call(7, 0, 0, 5000);  // a range is kept on the screen
    pc::mouse_host_update(200, 3, 0);
    EXPECT_EQ(call(3).cx, 639);
}

TEST_F(MouseTest, PressAndReleaseCountersPerButtonWithTheirPositions) {
    call(0);
    // Changes in the button mask count as presses and releases. Bit 0 goes down at 10, 5 and again
    // at 2, 2, and up at 20, 6; bit 1 goes down at 12, 5 and up at 21, 7.
    pc::mouse_host_update(10, 5, 1);
    pc::mouse_host_update(12, 5, 3);
    pc::mouse_host_update(20, 6, 2);
    pc::mouse_host_update(21, 7, 0);
    pc::mouse_host_update(2, 2, 1);

    pc::MouseRegs r = call(5, 0);
    EXPECT_EQ(r.ax, 1);  // buttons now
    EXPECT_EQ(r.bx, 2);
    EXPECT_EQ(r.cx, 16);
    EXPECT_EQ(r.dx, 16);
    r = call(5, 0);  // the count was cleared by the call, the position stays
    EXPECT_EQ(r.bx, 0);
    EXPECT_EQ(r.cx, 16);

    r = call(5, 1);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 96);
    EXPECT_EQ(r.dx, 40);
    r = call(6, 0);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 160);
    EXPECT_EQ(r.dx, 48);
    r = call(6, 1);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 168);
    EXPECT_EQ(r.dx, 56);
    EXPECT_EQ(call(6, 1).bx, 0);
}

TEST_F(MouseTest, MotionCountersInMickeysByTheRatio) {
    call(0);                           // at 320, 100
    pc::mouse_host_update(41, 12, 0);  // +8 px, -4 px
    pc::MouseRegs r = call(11);
    EXPECT_EQ(r.cx, 8);                         // 8 * 8 / 8
    // The unsigned register holds 0xFFF8, so the cast is needed to read it as -8.
    EXPECT_EQ(static_cast<int16_t>(r.dx), -8);  // -4 * 16 / 8
    r = call(11);
    EXPECT_EQ(r.cx, 0);
    EXPECT_EQ(r.dx, 0);
    call(15, 0, 3, 16);
    pc::mouse_host_update(42, 12, 0);  // 8 * 3 / 8 = 3
    pc::mouse_host_update(43, 12, 0);  // fractions carry over: 6
    pc::mouse_host_update(44, 12, 0);  // 9
    EXPECT_EQ(call(11).cx, 9);
}

TEST_F(MouseTest, TextPointerThresholdAndPage) {
    call(0);
    call(10, 0, 0x0000, 0x04B2);
    EXPECT_TRUE(pc::mouse_view().software_cursor);
    EXPECT_EQ(pc::mouse_view().screen_mask, 0);
    EXPECT_EQ(pc::mouse_view().cursor_mask, 0x04B2);
    call(10, 1, 6, 7);
    EXPECT_FALSE(pc::mouse_view().software_cursor);
    EXPECT_EQ(pc::mouse_view().hw_start, 6);
    EXPECT_EQ(pc::mouse_view().hw_end, 7);
    call(19, 0, 0, 30);
    EXPECT_EQ(pc::mouse_view().threshold, 30);
    // A threshold of 0 selects the default of 64 instead of being stored.
    call(19, 0, 0, 0);
    EXPECT_EQ(pc::mouse_view().threshold, 64);
    call(29, 3);
    EXPECT_EQ(call(30).bx, 3);
    call(29, 8);  // no such page
    EXPECT_EQ(call(30).bx, 3);
    const pc::MouseRegs r = call(12, 1, 2, 3);  // an event handler: not for text programs
    EXPECT_EQ(r.ax, 12);
    EXPECT_EQ(r.bx, 1);
}

// Function 27 gives back what functions 15 and 19 set, as a PC driver does: the ratios in
// mickeys per 8 pixels and the double-speed threshold.
TEST_F(MouseTest, SensitivityReportsTheRatiosAndTheThreshold) {
    call(0);
    // The inputs differ from the expected answers, so a function that leaves the registers alone
    // cannot pass.
    pc::MouseRegs r = call(27, 0x1111, 0x2222, 0x3333);
    EXPECT_EQ(r.bx, 8);
    EXPECT_EQ(r.cx, 16);
    EXPECT_EQ(r.dx, 64);
    call(15, 0, 1, 2);
    call(19, 0, 0, 30);
    pc::mouse_host_update(10, 3, 1);  // moving and pressing leaves the ratios alone
    call(4, 0, 0, 0);
    r = call(27);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 2);
    EXPECT_EQ(r.dx, 30);
    call(15, 0, 15, 30);
    r = call(27);
    EXPECT_EQ(r.bx, 15);
    EXPECT_EQ(r.cx, 30);
    call(0);  // the reset brings the defaults back
    r = call(27);
    EXPECT_EQ(r.bx, 8);
    EXPECT_EQ(r.cx, 16);
    EXPECT_EQ(r.dx, 64);
}

TEST_F(MouseTest, StateSavedAndRestoredThroughTheCallersBuffer) {
    call(0);
    call(1);
    call(10, 0, 0, 0x04B2);
    call(15, 0, 4, 12);
    pc::mouse_host_update(39, 12, 0);
    const uint16_t size = call(21).bx;
    ASSERT_GT(size, 0);
    std::vector<uint8_t> buffer(size);
    call(22, 0, 0, 0, buffer.data());
    const pc::MouseView saved = pc::mouse_view();

    // Everything checked after the restore is changed here first: counter, pointer type and masks,
    // ratios, position and page. Without that, a restore that did nothing would pass.
    call(2);
    call(2);
    call(10, 1, 1, 2);
    call(15, 0, 8, 16);
    call(4, 0, 0, 0);
    call(29, 5);

    call(23, 0, 0, 0, buffer.data());
    const pc::MouseView v = pc::mouse_view();
    EXPECT_EQ(v.counter, saved.counter);
    EXPECT_EQ(v.x, 312);
    EXPECT_EQ(v.y, 96);
    EXPECT_TRUE(v.software_cursor);
    EXPECT_EQ(v.cursor_mask, 0x04B2);
    EXPECT_EQ(v.mickey_x, 4);
    EXPECT_EQ(v.mickey_y, 12);
    EXPECT_EQ(v.page, 0);

    std::vector<uint8_t> junk(size, 0);  // never filled by function 22: ignored
    // The hide moves the counter from the restored 0 to -1, the value that must survive the
    // refused buffer.
    call(2);
    call(23, 0, 0, 0, junk.data());
    EXPECT_EQ(pc::mouse_view().counter, -1);
    call(22);  // without a buffer: nothing happens
    call(23);
}

TEST_F(MouseTest, WithoutADriverNoRegisterChanges) {
    pc::Config none = config;
    none.mouse = false;
    Restart(none);
    // Functions 0 to 30 make the 31 log entries expected below. Register ax keeps the function
    // number, so function 0 does not answer 0xFFFF and a program can tell that no driver is there.
    for (uint16_t f = 0; f <= 30; ++f) {
        uint8_t buffer[4] = {1, 2, 3, 4};
        const pc::MouseRegs r = call(f, 0x1111, 0x2222, 0x3333, buffer);
        ASSERT_EQ(r.ax, f);
        ASSERT_EQ(r.bx, 0x1111) << f;
        ASSERT_EQ(r.cx, 0x2222) << f;
        ASSERT_EQ(r.dx, 0x3333) << f;
        ASSERT_EQ(buffer[0], 1) << f;
    }
    EXPECT_FALSE(pc::mouse_view().installed);
    EXPECT_EQ(pc::mouse_call_log().size(), 31u);  // the calls were made all the same
    pc::mouse_host_update(1, 1, 1);
    EXPECT_EQ(pc::mouse_view().buttons, 0);
}

TEST_F(MouseTest, CallLogListsTheFunctions) {
    pc::mouse_clear_call_log();
    call(0);
    call(1);
    call(3);
    EXPECT_EQ(pc::mouse_call_log(), (std::vector<uint16_t>{0, 1, 3}));
    pc::mouse_clear_call_log();
    EXPECT_TRUE(pc::mouse_call_log().empty());
}

}  // namespace
