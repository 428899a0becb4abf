#include "platform/pc/visible_frame.h"

#include <algorithm>

namespace pc {

int VisibleFrame::hardware_pointer_cell() const {
    if (!pointer || pointer->software) return -1;
    return pointer->row * kCols + pointer->col;
}

uint16_t software_pointer_cell(uint16_t cell, uint16_t screen_mask, uint16_t cursor_mask) {
    return static_cast<uint16_t>((cell & screen_mask) ^ cursor_mask);
}

VisibleFrame visible_frame(const uint16_t* page, bool mono,
                           const std::optional<ShownPointer>& pointer) {
    VisibleFrame f;
    std::copy(page, page + f.cells.size(), f.cells.begin());
    f.mono = mono;
    f.pointer = pointer;
    if (pointer && pointer->software) {
        uint16_t& cell = f.cells[pointer->row * kCols + pointer->col];
        cell = software_pointer_cell(cell, pointer->screen_mask, pointer->cursor_mask);
    }
    return f;
}

VisibleFrame visible_frame() {
    const uint8_t page = display_page();
    std::optional<ShownPointer> pointer;
    // The position is in pixels of the 640 x 200 virtual screen, 8 x 8 to a cell.
    const MouseView m = mouse_view();
    if (m.installed && m.counter == 0 && m.page == page) {
        ShownPointer p;
        p.col = static_cast<uint8_t>(std::min(m.x / 8, kCols - 1));
        p.row = static_cast<uint8_t>(std::min(m.y / 8, kRows - 1));
        p.software = m.software_cursor;
        p.screen_mask = m.screen_mask;
        p.cursor_mask = m.cursor_mask;
        p.first_line = m.hw_start;
        p.last_line = m.hw_end;
        pointer = p;
    }
    VisibleFrame f = visible_frame(displayed_cells(), video_mode() == 7, pointer);
    f.cursor = cursor(page);
    f.cursor_visible = cursor_visible();
    f.focus = focus();
    return f;
}

}  // namespace pc
