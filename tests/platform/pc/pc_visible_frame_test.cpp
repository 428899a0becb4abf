#include "platform/pc/visible_frame.h"

#include <array>
#include <optional>
#include <utility>

#include "platform/pc/pc_fixture.h"

namespace {

using VisibleFrameTest = PcTest;

void mouse(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::MouseRegs r{ax, bx, cx, dx};
    pc::int33(r);
}

// Every cell of a page but one holds `fill`; that one (col, row) holds `special`.
void paint(uint16_t* page, uint16_t fill, int col, int row, uint16_t special) {
    for (int i = 0; i < pc::kCols * pc::kRows; ++i)
        page[i] = fill;
    page[row * pc::kCols + col] = special;
}

// The cells that differ from `fill` but for the one at `except`.
int others_changed(const pc::VisibleFrame& f, uint16_t fill, int except) {
    int n = 0;
    for (int i = 0; i < pc::kCols * pc::kRows; ++i)
        if (i != except && f.cells[i] != fill) ++n;
    return n;
}

// (cell AND screen mask) XOR cursor mask, worked out bit by bit.
TEST(SoftwarePointerCellTest, AndsTheScreenMaskThenXorsTheCursorMask) {
    const struct {
        uint16_t cell, screen, cursor, seen;
    } cases[] = {
        {0x1E41, 0x77FF, 0x7700, 0x6141},  // the default masks: 1Eh -> 16h -> 61h
        {0x1741, 0x77FF, 0x7700, 0x6041},  // blink and bright background bits go first
        {0x1741, 0x0000, 0x04B2, 0x04B2},  // a pointer of its own: character B2h in 04h
        {0x9FDB, 0xFFFF, 0x0000, 0x9FDB},  // masks that leave the cell
        {0x0720, 0xFF00, 0x0018, 0x0718},  // the attribute kept, the character replaced
    };
    for (const auto& c : cases)
        EXPECT_EQ(pc::software_pointer_cell(c.cell, c.screen, c.cursor), c.seen)
            << std::hex << c.cell;
}

// A page that is not the machine's (a dump): the pointer on its cell, nothing else changed.
TEST(VisibleFrameOfAPageTest, ThePointerChangesOnlyItsCell) {
    std::array<uint16_t, 2000> page{};
    paint(page.data(), 0x1720, 79, 24, 0x1E41);
    pc::ShownPointer p;
    p.col = 79;
    p.row = 24;
    pc::VisibleFrame f = pc::visible_frame(page.data(), true, p);
    EXPECT_TRUE(f.mono);
    EXPECT_EQ(f.cells[1999], 0x6141);
    EXPECT_EQ(others_changed(f, 0x1720, 1999), 0);
    EXPECT_EQ(f.hardware_pointer_cell(), -1);
    EXPECT_FALSE(f.cursor_visible);

    p.software = false;
    f = pc::visible_frame(page.data(), false, p);
    EXPECT_EQ(f.cells[1999], 0x1E41);
    EXPECT_EQ(f.hardware_pointer_cell(), 1999);

    f = pc::visible_frame(page.data(), false, std::nullopt);
    EXPECT_EQ(f.cells, page);
    EXPECT_FALSE(f.pointer);
    EXPECT_EQ(f.hardware_pointer_cell(), -1);
}

TEST_F(VisibleFrameTest, SoftwarePointerAtItsCellOnlyVideoMemoryUntouched) {
    uint16_t* vm = pc::video_memory(pc::kSegColour);
    paint(vm, 0x1720, 39, 12, 0x1E41);
    mouse(0);
    mouse(1);
    // Every pixel of the cell is that cell: (312..319, 96..103) is column 39, row 12.
    for (const auto& [x, y] : {std::pair{312, 96}, std::pair{319, 103}}) {
        mouse(4, 0, uint16_t(x), uint16_t(y));
        const pc::VisibleFrame f = pc::visible_frame();
        ASSERT_TRUE(f.pointer);
        EXPECT_EQ(f.pointer->col, 39);
        EXPECT_EQ(f.pointer->row, 12);
        EXPECT_TRUE(f.pointer->software);
        EXPECT_EQ(f.cells[12 * 80 + 39], 0x6141) << x << "," << y;
        EXPECT_EQ(others_changed(f, 0x1720, 12 * 80 + 39), 0);
        EXPECT_EQ(f.hardware_pointer_cell(), -1);
    }
    EXPECT_EQ(vm[12 * 80 + 39], 0x1E41);
    // The installer's masks; the bottom right corner, one pixel short of the next cell.
    mouse(10, 0, 0x0000, 0x04B2);
    mouse(4, 0, 639, 199);
    const pc::VisibleFrame f = pc::visible_frame();
    EXPECT_EQ(f.cells[1999], 0x04B2);
    EXPECT_EQ(f.cells[12 * 80 + 39], 0x1E41);
    EXPECT_EQ(others_changed(f, 0x1720, 12 * 80 + 39), 1);
    ASSERT_TRUE(f.pointer);
    EXPECT_EQ(f.pointer->screen_mask, 0x0000);
    EXPECT_EQ(f.pointer->cursor_mask, 0x04B2);
}

// The pointer shows only while the counter is 0: after the reset it is -1, each hide takes one
// more show.
TEST_F(VisibleFrameTest, ThePointerShowsOnlyWhileTheCounterIsZero) {
    uint16_t* vm = pc::video_memory(pc::kSegColour);
    paint(vm, 0x0720, 40, 12, 0x0741);  // where the reset puts the pointer: (320, 100)
    mouse(0);
    const struct {
        uint16_t function;
        bool shown;
    } steps[] = {{1, true}, {2, false}, {2, false}, {1, false}, {1, true}};
    EXPECT_FALSE(pc::visible_frame().pointer) << "after the reset";
    EXPECT_EQ(pc::visible_frame().cells[12 * 80 + 40], 0x0741);
    for (const auto& s : steps) {
        mouse(s.function);
        const pc::VisibleFrame f = pc::visible_frame();
        EXPECT_EQ(bool(f.pointer), s.shown) << "after function " << s.function;
        EXPECT_EQ(f.cells[12 * 80 + 40], s.shown ? 0x7041 : 0x0741);
    }
}

TEST_F(VisibleFrameTest, NoPointerWithoutADriver) {
    pc::Config none;
    none.mouse = false;
    Restart(none);
    mouse(1);
    const pc::VisibleFrame f = pc::visible_frame();
    EXPECT_FALSE(f.pointer);
    EXPECT_EQ(others_changed(f, 0x0720, -1), 0);
}

// The hardware pointer leaves the cell as it is and names its lines.
TEST_F(VisibleFrameTest, HardwarePointerMarksItsCellWithItsLines) {
    uint16_t* vm = pc::video_memory(pc::kSegColour);
    paint(vm, 0x1720, 5, 3, 0x1E41);
    mouse(0);
    mouse(1);
    mouse(10, 1, 12, 13);
    mouse(4, 0, 5 * 8 + 7, 3 * 8);
    const pc::VisibleFrame f = pc::visible_frame();
    EXPECT_EQ(f.cells[3 * 80 + 5], 0x1E41);
    EXPECT_EQ(others_changed(f, 0x1720, 3 * 80 + 5), 0);
    EXPECT_EQ(f.hardware_pointer_cell(), 3 * 80 + 5);
    ASSERT_TRUE(f.pointer);
    EXPECT_FALSE(f.pointer->software);
    EXPECT_EQ(f.pointer->first_line, 12);
    EXPECT_EQ(f.pointer->last_line, 13);
}

// Mode 7 shows the monochrome segment, with its cursor lines, the pointer on it alike.
TEST_F(VisibleFrameTest, MonoModeShowsTheMonochromeSegment) {
    pc::bios_set_mode(7);
    pc::video_memory(pc::kSegColour)[0] = 0x1E42;
    paint(pc::video_memory(pc::kSegMono), 0x0720, 40, 12, 0x0F41);
    pc::bios_set_cursor_pos(0, 2, 9);
    mouse(0);
    mouse(1);
    const pc::VisibleFrame f = pc::visible_frame();
    EXPECT_TRUE(f.mono);
    EXPECT_EQ(f.cells[0], 0x0720);
    EXPECT_EQ(f.cells[12 * 80 + 40], 0x7041);  // 0Fh -> 07h -> 70h
    EXPECT_EQ(f.cursor.row, 2);
    EXPECT_EQ(f.cursor.col, 9);
    EXPECT_EQ(f.cursor.start, 11);
    EXPECT_EQ(f.cursor.end, 12);
    EXPECT_TRUE(f.cursor_visible);
    pc::bios_set_mode(3);
    EXPECT_FALSE(pc::visible_frame().mono);
}

// Page 1 displayed: its cells and its cursor. The driver draws on its own page only
// (function 29), never on video memory.
TEST_F(VisibleFrameTest, DisplayPageOtherThanZeroWithThePointersPage) {
    uint16_t* vm = pc::video_memory(pc::kSegColour);
    paint(vm, 0x0720, 10, 4, 0x1E41);
    paint(vm + pc::kPageCells, 0x4F20, 10, 4, 0x2F42);
    pc::bios_set_cursor_pos(0, 3, 7);
    pc::bios_set_cursor_pos(1, 9, 11);
    mouse(0);
    mouse(1);
    mouse(4, 0, 80, 32);  // cell (10, 4)
    pc::bios_set_display_page(1);
    pc::VisibleFrame f = pc::visible_frame();
    EXPECT_FALSE(f.pointer) << "the pointer is on page 0";
    EXPECT_EQ(f.cells[4 * 80 + 10], 0x2F42);
    EXPECT_EQ(others_changed(f, 0x4F20, 4 * 80 + 10), 0);
    EXPECT_EQ(f.cursor.row, 9);
    EXPECT_EQ(f.cursor.col, 11);

    mouse(29, 1);
    f = pc::visible_frame();
    ASSERT_TRUE(f.pointer);
    EXPECT_EQ(f.cells[4 * 80 + 10], 0x5042);  // 2Fh -> 27h -> 50h
    EXPECT_EQ(vm[pc::kPageCells + 4 * 80 + 10], 0x2F42);
    EXPECT_EQ(vm[4 * 80 + 10], 0x1E41);

    pc::bios_set_display_page(0);
    f = pc::visible_frame();
    EXPECT_FALSE(f.pointer);
    EXPECT_EQ(f.cells[4 * 80 + 10], 0x1E41);
    EXPECT_EQ(f.cursor.row, 3);
    EXPECT_EQ(f.cursor.col, 7);
}

// The BIOS cursor as the displayed page has it; start bit 5 switches it off.
TEST_F(VisibleFrameTest, BiosCursorPositionShapeAndVisibility) {
    pc::bios_set_cursor_pos(0, 24, 79);
    pc::bios_set_cursor_shape(0, 7);
    pc::VisibleFrame f = pc::visible_frame();
    EXPECT_EQ(f.cursor.row, 24);
    EXPECT_EQ(f.cursor.col, 79);
    EXPECT_EQ(f.cursor.start, 0);
    EXPECT_EQ(f.cursor.end, 7);
    EXPECT_TRUE(f.cursor_visible);
    pc::bios_set_cursor_shape(0x26, 7);
    f = pc::visible_frame();
    EXPECT_FALSE(f.cursor_visible);
    EXPECT_EQ(f.cursor.start, 0x26);
}

}  // namespace
