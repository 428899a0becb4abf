/*
 * Checks the text-mode video services against the cell memory they work on. A cell is 16 bits,
 * with the attribute in the high byte and the character in the low byte, and 0x0720 is the blank
 * cell after a reset. Tests prepare cells through direct memory writes, call a service, then read
 * back cells, cursor and page. Cursor positions belong to a page, the cursor shape is common to
 * all pages, and scrolling and teletype output act on the page being displayed.
 */
#include <cstring>

#include "platform/pc/pc_fixture.h"

namespace {

using VideoTest = PcTest;

uint16_t cell(uint16_t segment, int page, int x, int y) {
    // Pages are 2048 cells apart although 25 rows of 80 fill only 2000, so page and row offsets
    // must be computed separately. Page 1, column 5, row 2 is 2048 + 160 + 5 = 2213. The
    // coordinates are not checked, and the segment must be one that video_memory knows, since it
    // returns null for others.
    return pc::video_memory(segment)[page * pc::kPageCells + y * pc::kCols + x];
}

void put(int x, int y, uint16_t value) {
    pc::video_memory(pc::kSegColour)[y * pc::kCols + x] = value;
}

// Writes a column of distinct characters (row number) into column x of page 0.
void mark_rows(int x, uint8_t attr) {
    // Row 0 gets 'A' and row 24 gets 'Y', so a moved cell shows which row it came from. With
    // attribute 0x07, row 4 becomes 0x0745.
    for (int y = 0; y < pc::kRows; ++y)
        put(x, y, static_cast<uint16_t>(attr << 8 | ('A' + y)));
}

TEST_F(VideoTest, ResetGivesBlankColourModeWithCursorHome) {
    EXPECT_EQ(pc::video_mode(), 3);
    EXPECT_EQ(pc::display_segment(), pc::kSegColour);
    EXPECT_EQ(pc::displayed_cells(), pc::video_memory(pc::kSegColour));
    // Both segments must be blank, not just the displayed one, and the loop also covers the spare
    // cells between pages.
    for (uint16_t seg : {pc::kSegColour, pc::kSegMono}) {
        const uint16_t* cells = pc::video_memory(seg);
        for (int i = 0; i < pc::kPages * pc::kPageCells; ++i)
            ASSERT_EQ(cells[i], 0x0720) << i;
    }
    EXPECT_EQ(pc::video_memory(0xA000), nullptr);
    // The outputs start with values other than those expected, so a service that fails to write
    // them is noticed.
    uint8_t cols = 0, page = 9;
    EXPECT_EQ(pc::bios_get_mode(&cols, &page), 3);
    EXPECT_EQ(cols, 80);
    EXPECT_EQ(page, 0);
    uint8_t row = 9, col = 9, start = 0, end = 0;
    pc::bios_get_cursor(0, &row, &col, &start, &end);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 7);
    EXPECT_TRUE(pc::cursor_visible());
}

TEST_F(VideoTest, PageOneStartsAtByteOffset4096AndShowsWhenSelected) {
    // Seen as bytes, the character comes first and the attribute second: 'X' (0x58) followed by
    // 0x1E reads as the cell 0x1E58.
    auto* bytes = reinterpret_cast<uint8_t*>(pc::video_memory(pc::kSegColour));
    bytes[4096] = 'X';
    bytes[4097] = 0x1E;
    EXPECT_EQ(cell(pc::kSegColour, 1, 0, 0), 0x1E58);
    EXPECT_EQ(pc::displayed_cells()[0], 0x0720);
    pc::bios_set_display_page(1);
    EXPECT_EQ(pc::display_page(), 1);
    EXPECT_EQ(pc::displayed_cells()[0], 0x1E58);
    uint8_t page = 0;
    pc::bios_get_mode(nullptr, &page);
    EXPECT_EQ(page, 1);
    pc::bios_set_display_page(8);  // no such page: nothing changes
    EXPECT_EQ(pc::display_page(), 1);
}

TEST_F(VideoTest, MonoModeUsesSegmentB000) {
    pc::Config mono = config;
    mono.mono = true;
    Restart(mono);
    EXPECT_EQ(pc::video_mode(), 7);
    EXPECT_EQ(pc::display_segment(), pc::kSegMono);
    EXPECT_EQ(pc::displayed_cells(), pc::video_memory(pc::kSegMono));
    const pc::Cursor c = pc::cursor(0);
    EXPECT_EQ(c.start, 11);
    EXPECT_EQ(c.end, 12);
    pc::video_memory(pc::kSegMono)[5] = 0x0F41;
    EXPECT_EQ(pc::displayed_cells()[5], 0x0F41);
    EXPECT_EQ(cell(pc::kSegColour, 0, 5, 0), 0x0720);
}

TEST_F(VideoTest, SetModeClearsOnlyItsSegmentUnlessBit7) {
    // Page 3 of the colour segment and page 0 of the mono segment are marked, and cursor, shape
    // and page are moved off their defaults, so each mode change shows what it resets and what it
    // leaves.
    pc::video_memory(pc::kSegColour)[3 * pc::kPageCells + 7] = 0x1F41;
    pc::video_memory(pc::kSegMono)[7] = 0x0F42;
    pc::bios_set_cursor_pos(2, 4, 5);
    pc::bios_set_cursor_shape(0x20, 0);
    pc::bios_set_display_page(2);

    // 0x83 is mode 3 with bit 7 set. The bit spares only the cells: page, cursor positions and
    // shape still go back to their defaults.
    pc::bios_set_mode(0x83);  // keep the memory
    EXPECT_EQ(cell(pc::kSegColour, 3, 7, 0), 0x1F41);
    EXPECT_EQ(pc::display_page(), 0);
    EXPECT_EQ(pc::cursor(2).row, 0);
    EXPECT_EQ(pc::cursor(2).col, 0);
    EXPECT_TRUE(pc::cursor_visible());

    pc::bios_set_mode(3);
    EXPECT_EQ(cell(pc::kSegColour, 3, 7, 0), 0x0720);
    EXPECT_EQ(cell(pc::kSegMono, 0, 7, 0), 0x0F42);

    pc::bios_set_mode(7);
    EXPECT_EQ(pc::display_segment(), pc::kSegMono);
    EXPECT_EQ(cell(pc::kSegMono, 0, 7, 0), 0x0720);
    EXPECT_EQ(pc::cursor(0).start, 11);

    pc::bios_set_mode(0x13);  // a graphics mode does not exist here
    EXPECT_EQ(pc::video_mode(), 7);
}

TEST_F(VideoTest, CursorPositionPerPageAndOneShape) {
    pc::bios_set_cursor_pos(0, 10, 5);
    pc::bios_set_cursor_pos(1, 3, 79);
    pc::bios_set_cursor_pos(9, 1, 1);  // no such page: ignored
    uint8_t row, col, start, end;
    pc::bios_get_cursor(0, &row, &col, &start, &end);
    EXPECT_EQ(row, 10);
    EXPECT_EQ(col, 5);
    pc::bios_get_cursor(1, &row, &col, &start, &end);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(col, 79);

    pc::bios_set_cursor_shape(0x20, 0x07);
    EXPECT_FALSE(pc::cursor_visible());
    pc::bios_get_cursor(1, &row, &col, &start, &end);
    EXPECT_EQ(start, 0x20);
    EXPECT_EQ(end, 0x07);
    EXPECT_EQ(pc::cursor(0).start, 0x20);  // the shape is shared by all pages
    pc::bios_set_cursor_shape(0, 13);
    EXPECT_TRUE(pc::cursor_visible());
    pc::bios_set_cursor_shape(0x26, 0x07);
    EXPECT_FALSE(pc::cursor_visible());
}

TEST_F(VideoTest, ScrollUpAndDownMoveTheWindowAndFillWithTheAttribute) {
    // Column 10 lies inside the scrolled window and column 20 outside it.
    mark_rows(10, 0x07);
    mark_rows(20, 0x07);
    pc::bios_scroll_up(2, 0x1E, 5, 10, 9, 15);                // rows 5-9, columns 10-15
    EXPECT_EQ(cell(pc::kSegColour, 0, 10, 4), 0x0700 | 'E');  // above: untouched
    // Moving up two lines brings row 7 ('H') to row 5 and row 9 ('J') to row 7. Rows 8 and 9 have
    // no source left in the window and are filled with 0x1E20.
    EXPECT_EQ(cell(pc::kSegColour, 0, 10, 5), 0x0700 | 'H');
    EXPECT_EQ(cell(pc::kSegColour, 0, 10, 7), 0x0700 | 'J');
    EXPECT_EQ(cell(pc::kSegColour, 0, 10, 8), 0x1E20);
    EXPECT_EQ(cell(pc::kSegColour, 0, 15, 9), 0x1E20);
    EXPECT_EQ(cell(pc::kSegColour, 0, 10, 10), 0x0700 | 'K');  // below: untouched
    EXPECT_EQ(cell(pc::kSegColour, 0, 20, 8), 0x0700 | 'I');   // right of it: untouched
    EXPECT_EQ(cell(pc::kSegColour, 0, 16, 8), 0x0720);

    mark_rows(10, 0x07);
    // Down by one line, row 5 becomes the blank, row 6 receives 'F' from row 5, and the 'J' of row
    // 9 drops out of the window.
    pc::bios_scroll_down(1, 0x4F, 5, 10, 9, 10);
    EXPECT_EQ(cell(pc::kSegColour, 0, 10, 5), 0x4F20);
    EXPECT_EQ(cell(pc::kSegColour, 0, 10, 6), 0x0700 | 'F');
    EXPECT_EQ(cell(pc::kSegColour, 0, 10, 9), 0x0700 | 'I');
    EXPECT_EQ(cell(pc::kSegColour, 0, 10, 10), 0x0700 | 'K');
}

TEST_F(VideoTest, ScrollClearsForZeroOrTooManyLinesAndClipsToTheScreen) {
    struct Case {
        uint8_t lines;
        bool down;
    };
    // The window is clipped from 200, 200 to row 24 and column 79, which leaves five rows. Zero
    // lines, exactly five and far too many must therefore all clear it, in both directions.
    for (const Case c : {Case{0, false}, Case{5, false}, Case{200, true}, Case{0, true}}) {
        mark_rows(0, 0x07);
        mark_rows(79, 0x07);
        if (c.down) {
            pc::bios_scroll_down(c.lines, 0x30, 20, 70, 200, 200);
        } else {
            pc::bios_scroll_up(c.lines, 0x30, 20, 70, 200, 200);
        }
        for (int y = 20; y < 25; ++y)
            ASSERT_EQ(cell(pc::kSegColour, 0, 79, y), 0x3020) << y;
        EXPECT_EQ(cell(pc::kSegColour, 0, 79, 19), 0x0700 | 'T');
        EXPECT_EQ(cell(pc::kSegColour, 0, 0, 24), 0x0700 | 'Y');
        EXPECT_EQ(cell(pc::kSegColour, 1, 0, 0), 0x0720);  // nothing spills into page 1
    }
    mark_rows(0, 0x07);
    pc::bios_scroll_up(1, 0x30, 10, 5, 9, 5);  // top below bottom: nothing
    EXPECT_EQ(cell(pc::kSegColour, 0, 5, 9), 0x0720);
}

TEST_F(VideoTest, ScrollActsOnTheDisplayedPage) {
    // The same row is marked on both pages with different characters, so the result shows which
    // page moved.
    pc::video_memory(pc::kSegColour)[pc::kPageCells + pc::kCols] = 0x0741;  // page 1, row 1
    put(0, 1, 0x0742);
    pc::bios_set_display_page(1);
    pc::bios_scroll_up(1, 0x07, 0, 0, 24, 79);
    EXPECT_EQ(cell(pc::kSegColour, 1, 0, 0), 0x0741);
    EXPECT_EQ(cell(pc::kSegColour, 0, 0, 1), 0x0742);
}

void type(const char* text) {
    for (const char* p = text; *p; ++p)
        pc::bios_teletype(static_cast<uint8_t>(*p));
}

TEST_F(VideoTest, TeletypeWritesCharactersKeepingAttributesAndWrapsAtColumn79) {
    put(78, 3, 0x1E20);
    put(79, 3, 0x2F20);
    pc::bios_set_cursor_pos(0, 3, 78);
    // 'b' fills column 79 and the cursor goes on to row 4, column 0, where 'c' lands. The prepared
    // attributes 0x1E and 0x2F stay because only the low byte is written.
    type("abc");
    EXPECT_EQ(cell(pc::kSegColour, 0, 78, 3), 0x1E00 | 'a');
    EXPECT_EQ(cell(pc::kSegColour, 0, 79, 3), 0x2F00 | 'b');
    EXPECT_EQ(cell(pc::kSegColour, 0, 0, 4), 0x0700 | 'c');
    EXPECT_EQ(pc::cursor(0).row, 4);
    EXPECT_EQ(pc::cursor(0).col, 1);
}

TEST_F(VideoTest, TeletypeControlCharacters) {
    pc::bios_set_cursor_pos(0, 2, 0);
    // The backspace moves the cursor from column 2 to 1 without erasing, and 'X' then overwrites
    // the 'b'.
    type("ab\bX");
    EXPECT_EQ(cell(pc::kSegColour, 0, 1, 2) & 0xFF, 'X');
    type("\r\b");  // back to column 0; backspace stops there
    EXPECT_EQ(pc::cursor(0).col, 0);
    type("Z\n");  // line feed: next row, same column
    EXPECT_EQ(cell(pc::kSegColour, 0, 0, 2) & 0xFF, 'Z');
    EXPECT_EQ(pc::cursor(0).row, 3);
    EXPECT_EQ(pc::cursor(0).col, 1);

    pc::tone_log_clear();
    type("\a");  // bell: a tone, nothing written, cursor stays
    EXPECT_EQ(cell(pc::kSegColour, 0, 1, 3), 0x0720);
    EXPECT_EQ(pc::cursor(0).col, 1);
    const auto& log = pc::tone_log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].frequency, 896u);
    EXPECT_EQ(log[1].frequency, 0u);
    EXPECT_EQ(pc::speaker_frequency(), 0u);
}

TEST_F(VideoTest, TeletypeScrollsAtTheBottomWithTheAttributeAtTheCursor) {
    // The fill attribute comes from the cell where the cursor lands after wrapping. That is 0x1E
    // at column 0, not the 0x5F of the cell just written, and it has to be read before the scroll
    // moves that row up.
    mark_rows(0, 0x07);
    put(79, 24, 0x5F20);
    put(0, 24, 0x1E00 | 'Y');
    pc::bios_set_cursor_pos(0, 24, 79);
    type("!");  // last cell: wraps to column 0 and scrolls
    EXPECT_EQ(cell(pc::kSegColour, 0, 0, 0), 0x0700 | 'B');
    EXPECT_EQ(cell(pc::kSegColour, 0, 79, 23), 0x5F00 | '!');
    EXPECT_EQ(cell(pc::kSegColour, 0, 0, 23), 0x1E00 | 'Y');
    EXPECT_EQ(cell(pc::kSegColour, 0, 0, 24), 0x1E20);  // from the cell at (0, 24)
    EXPECT_EQ(cell(pc::kSegColour, 0, 79, 24), 0x1E20);
    EXPECT_EQ(pc::cursor(0).row, 24);
    EXPECT_EQ(pc::cursor(0).col, 0);

    // A line feed keeps column 5, so this time the attribute 0x4E is taken from there and fills
    // the whole new row.
    put(5, 24, 0x4E20);
    pc::bios_set_cursor_pos(0, 24, 5);
    type("\n");
    EXPECT_EQ(cell(pc::kSegColour, 0, 5, 23), 0x4E20);
    EXPECT_EQ(cell(pc::kSegColour, 0, 0, 24), 0x4E20);
    EXPECT_EQ(pc::cursor(0).row, 24);
    EXPECT_EQ(pc::cursor(0).col, 5);
}

TEST_F(VideoTest, TeletypeUsesTheDisplayedPageAndItsCursor) {
    pc::bios_set_display_page(2);
    pc::bios_set_cursor_pos(2, 1, 1);
    pc::bios_set_cursor_pos(0, 5, 5);
    type("Q");
    EXPECT_EQ(cell(pc::kSegColour, 2, 1, 1) & 0xFF, 'Q');
    EXPECT_EQ(pc::cursor(2).col, 2);
    EXPECT_EQ(pc::cursor(0).col, 5);
    EXPECT_EQ(cell(pc::kSegColour, 0, 5, 5), 0x0720);
}

TEST_F(VideoTest, TeletypeWithTheCursorParkedOffScreenStaysOnThePage) {
    // Row 25 is stored as given; only the write brings it back to row 24.
    pc::bios_set_cursor_pos(0, 25, 0);  // programs hide the cursor this way
    EXPECT_EQ(pc::cursor(0).row, 25);
    type("W");
    EXPECT_EQ(cell(pc::kSegColour, 0, 0, 24) & 0xFF, 'W');
    EXPECT_EQ(cell(pc::kSegColour, 1, 0, 0), 0x0720);
}

// Counts the presentations the services ask for.
struct CountingHost : pc::ScriptHost {
    int refreshes = 0;
    void refresh() override { ++refreshes; }
};

TEST(VideoRefreshTest, CursorAndTeletypeCallsPresentTheScreen) {
    CountingHost host;
    pc::reset(pc::Config{}, host);
    pc::bios_set_cursor_pos(0, 1, 1);
    // A count of exactly 1 also shows that the reset added no presentation of its own.
    EXPECT_EQ(host.refreshes, 1);
    pc::bios_set_cursor_shape(6, 7);
    EXPECT_EQ(host.refreshes, 2);
    // Reading the cursor presents the screen as well, and all four outputs may be null.
    pc::bios_get_cursor(0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(host.refreshes, 3);
    pc::bios_teletype('x');
    EXPECT_EQ(host.refreshes, 4);
    pc::shutdown();
}

}  // namespace
