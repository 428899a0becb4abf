// A screen as a dump holds it, turned into what the user sees by the machine's visible frame.
#include <gtest/gtest.h>

#include <utility>

#include "pictures/capture.h"
#include "pictures/shot.h"
#include "platform/pc/pc.h"
#include "platform/script/script_host.h"

namespace {

pictures::Screen filled(uint16_t cell) {
    pictures::Screen s;
    s.cells.fill(cell);
    return s;
}

// The dump's pointer reaches the frame field by field; one beyond the 80 x 25 cells is not
// shown (it is no cell of the next row).
TEST(PicturesFrameTest, TheDumpsPointerOnTheCellsOnly) {
    pictures::Screen s = filled(0x1E41);
    s.mono = true;
    s.pointer = pictures::Pointer{79, 24, true, 0x0000, 0x4F18, 0, 0};
    pc::VisibleFrame f = pictures::visible_frame(s);
    EXPECT_TRUE(f.mono);
    EXPECT_EQ(f.cells[1999], 0x4F18);
    EXPECT_EQ(f.cells[1998], 0x1E41);

    s.pointer = pictures::Pointer{3, 2, false, 0, 0, 12, 13};
    f = pictures::visible_frame(s);
    EXPECT_EQ(f.hardware_pointer_cell(), 2 * 80 + 3);
    ASSERT_TRUE(f.pointer);
    EXPECT_EQ(f.pointer->first_line, 12);
    EXPECT_EQ(f.pointer->last_line, 13);
    EXPECT_EQ(f.cells, s.cells);

    for (const auto& [col, row] : {std::pair{80, 5}, std::pair{-1, 5}, std::pair{0, 25}}) {
        s.pointer = pictures::Pointer{col, row, true, 0x0000, 0x4F18, 0, 0};
        f = pictures::visible_frame(s);
        EXPECT_FALSE(f.pointer) << col << "," << row;
        EXPECT_EQ(f.cells, s.cells) << col << "," << row;
    }
}

// The machine's screen for a dump: the cells as video memory holds them, the pointer beside
// them as the frame shows it.
TEST(PicturesFrameTest, CaptureKeepsThePointerBesideTheCells) {
    pc::ScriptHost host;
    pc::reset(pc::Config{}, host);
    pc::video_memory(pc::kSegColour)[12 * 80 + 40] = 0x1741;
    pc::MouseRegs r;
    r.ax = 1;
    pc::int33(r);
    pictures::Screen s = pictures::capture();
    EXPECT_EQ(s.cells[12 * 80 + 40], 0x1741) << "the software pointer is not in the cells";
    ASSERT_TRUE(s.pointer);
    EXPECT_TRUE(s.pointer->software);
    EXPECT_EQ(s.pointer->screen_mask, 0x77FF);
    EXPECT_EQ(s.pointer->cursor_mask, 0x7700);
    r.ax = 10;
    r.bx = 1;
    r.cx = 5;
    r.dx = 7;
    pc::int33(r);
    s = pictures::capture();
    ASSERT_TRUE(s.pointer);
    EXPECT_EQ(s.pointer->col, 40);
    EXPECT_EQ(s.pointer->row, 12);
    EXPECT_FALSE(s.pointer->software);
    EXPECT_EQ(s.pointer->first_line, 5);
    EXPECT_EQ(s.pointer->last_line, 7);
    pc::shutdown();
}

}  // namespace
