// Text video: the memory of both adapters' segments and the BIOS int 10h services on it.
#include <algorithm>
#include <array>

#include "platform/pc/internal.h"
#include "platform/pc/pc.h"

namespace pc {

namespace {

// Keeps text-mode video as plain arrays of 16-bit cells, attribute in the high byte and character
// in the low one. All the code works on the single g_video: its mode picks the mono or the colour
// array, its page picks the part that scroll and teletype change and that displayed_cells hands
// out. Each BIOS service flushes the speaker before it touches this state, and all but
// bios_get_mode finish with a refresh; the plain getters at the end do neither. video_reset fills
// both arrays and then sets the mode.
constexpr int kSegmentCells = kPages * kPageCells;
constexpr uint16_t kBlank = 0x0720;

struct Video {
    std::array<uint16_t, kSegmentCells> colour{};
    std::array<uint16_t, kSegmentCells> mono{};
    uint8_t mode = 3;
    uint8_t page = 0;
    std::array<uint8_t, kPages> row{}, col{};
    uint8_t start = 6, end = 7;
    std::optional<FocusCell> focus;
};

Video g_video;

uint16_t* segment_cells(bool mono_segment) {
    return mono_segment ? g_video.mono.data() : g_video.colour.data();
}

uint16_t* page_cells(uint8_t page) {
    return segment_cells(g_video.mode == 7) + page * kPageCells;
}

bool is_text_mode(uint8_t mode) {
    return mode == 2 || mode == 3 || mode == 7;
}

void set_mode(uint8_t value) {
    const uint8_t mode = value & 0x7F;
    // Only the 80 x 25 text modes exist here; a BIOS ignores a mode its adapter lacks.
    if (!is_text_mode(mode)) return;
    g_video.mode = mode;
    if ((value & 0x80) == 0) {
        auto* cells = segment_cells(mode == 7);
        std::fill(cells, cells + kSegmentCells, kBlank);
    }
    g_video.row.fill(0);
    g_video.col.fill(0);
    if (mode == 7) {
        g_video.start = 11;
        g_video.end = 12;
    } else {
        g_video.start = 6;
        g_video.end = 7;
    }
    g_video.page = 0;
    g_video.focus.reset();
}

// Moves the lines of the window by n (up when n > 0) and blanks the lines it frees.
void scroll(int n, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
            uint8_t right) {
    bottom = std::min<uint8_t>(bottom, kRows - 1);
    right = std::min<uint8_t>(right, kCols - 1);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    const int width = right - left + 1;
    if (lines == 0 || lines >= height) {
        n = 0;
        lines = static_cast<uint8_t>(height);
    }
    uint16_t* cells = page_cells(g_video.page);
    const uint16_t fill = static_cast<uint16_t>(attr << 8 | ' ');
    auto line = [&](int y) { return cells + y * kCols + left; };
    if (n > 0) {
        if (top == 0 && width == kCols) scrolled_off(cells, lines);
        for (int y = top; y + lines <= bottom; ++y)
            std::copy_n(line(y + lines), width, line(y));
        for (int y = bottom - lines + 1; y <= bottom; ++y)
            std::fill_n(line(y), width, fill);
    } else if (n < 0) {
        for (int y = bottom; y - lines >= top; --y)
            std::copy_n(line(y - lines), width, line(y));
        for (int y = top; y < top + lines; ++y)
            std::fill_n(line(y), width, fill);
    } else {
        for (int y = top; y <= bottom; ++y)
            std::fill_n(line(y), width, fill);
    }
}

// The BIOS beep of the teletype: channel 2 at 896 Hz, gate on, then off again.
void beep() {
    const uint8_t gate = port_in(0x61);
    speaker_flush();
    constexpr uint16_t divisor = 1331;
    port_out(0x43, 0xB6);
    port_out(0x42, divisor & 0xFF);
    port_out(0x42, divisor >> 8);
    port_out(0x61, gate | 0x03);
    speaker_flush();
    port_out(0x61, gate & ~0x03);
    speaker_flush();
}

}  // namespace

namespace internal {

// Both arrays are filled here because set_mode clears just the one its mode uses.
void video_reset(const Config& config) {
    g_video.colour.fill(kBlank);
    g_video.mono.fill(kBlank);
    set_mode(config.mono ? 7 : 3);
}

}  // namespace internal

uint16_t* video_memory(uint16_t segment) {
    if (segment == kSegColour) return g_video.colour.data();
    if (segment == kSegMono) return g_video.mono.data();
    return nullptr;
}

void bios_set_mode(uint8_t mode) {
    speaker_flush();
    set_mode(mode);
    refresh();
}

void bios_set_cursor_shape(uint8_t start, uint8_t end) {
    speaker_flush();
    g_video.start = start;
    g_video.end = end;
    refresh();
}

void bios_set_cursor_pos(uint8_t page, uint8_t row, uint8_t col) {
    speaker_flush();
    // The BIOS keeps a position off the screen as given: programs park the cursor there.
    if (page < kPages) {
        g_video.row[page] = row;
        g_video.col[page] = col;
    }
    refresh();
}

void bios_get_cursor(uint8_t page, uint8_t* row, uint8_t* col, uint8_t* start, uint8_t* end) {
    speaker_flush();
    const Cursor c = cursor(page);
    if (row) *row = c.row;
    if (col) *col = c.col;
    if (start) *start = c.start;
    if (end) *end = c.end;
    refresh();
}

void bios_set_display_page(uint8_t page) {
    speaker_flush();
    if (page < kPages) g_video.page = page;
    refresh();
}

void bios_scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right) {
    speaker_flush();
    scroll(1, lines, attr, top, left, bottom, right);
    refresh();
}

void bios_scroll_down(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                      uint8_t right) {
    speaker_flush();
    scroll(-1, lines, attr, top, left, bottom, right);
    refresh();
}

void bios_teletype(uint8_t ch) {
    speaker_flush();
    const uint8_t page = g_video.page;
    uint16_t* cells = page_cells(page);
    // A cursor parked off the screen writes at the nearest edge, never outside the page.
    int row = std::min<int>(g_video.row[page], kRows - 1);
    int col = std::min<int>(g_video.col[page], kCols - 1);
    bool line_feed = false;
    switch (ch) {
        case 0x07:
            beep();
            break;
        case 0x08:
            if (col > 0) --col;
            break;
        case 0x0A:
            line_feed = true;
            break;
        case 0x0D:
            col = 0;
            break;
        default: {
            uint16_t& cell = cells[row * kCols + col];
            cell = static_cast<uint16_t>((cell & 0xFF00) | ch);
            if (++col == kCols) {
                col = 0;
                line_feed = true;
            }
            break;
        }
    }
    if (line_feed) {
        if (row < kRows - 1) {
            ++row;
        } else {
            const uint8_t attr = static_cast<uint8_t>(cells[row * kCols + col] >> 8);
            scroll(1, 1, attr, 0, 0, kRows - 1, kCols - 1);
        }
    }
    g_video.row[page] = static_cast<uint8_t>(row);
    g_video.col[page] = static_cast<uint8_t>(col);
    refresh();
}

uint8_t bios_get_mode(uint8_t* columns, uint8_t* page) {
    speaker_flush();
    if (columns) *columns = kCols;
    if (page) *page = g_video.page;
    return g_video.mode;
}

uint8_t video_mode() {
    return g_video.mode;
}
uint8_t display_page() {
    return g_video.page;
}
uint16_t display_segment() {
    return g_video.mode == 7 ? kSegMono : kSegColour;
}
const uint16_t* displayed_cells() {
    return page_cells(g_video.page);
}

// A page out of range gives position 0,0 with the real shape.
Cursor cursor(uint8_t page) {
    if (page >= kPages) return {0, 0, g_video.start, g_video.end};
    return {g_video.row[page], g_video.col[page], g_video.start, g_video.end};
}

// Bit 5 of the start line hides the cursor.
bool cursor_visible() {
    return (g_video.start & 0x20) == 0;
}

void set_focus(uint8_t row, uint8_t col) {
    if (row < kRows && col < kCols)
        g_video.focus = FocusCell{row, col};
    else
        g_video.focus.reset();
}

void clear_focus() {
    g_video.focus.reset();
}

std::optional<FocusCell> focus() {
    return g_video.focus;
}

}  // namespace pc
