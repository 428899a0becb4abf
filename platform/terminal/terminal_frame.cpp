#include "platform/terminal/terminal_frame.h"

#include <algorithm>

namespace pc::term {

Frame frame_of(const VisibleFrame& visible) {
    Frame f;
    f.cells = visible.cells;
    f.mono = visible.mono;
    const pc::Cursor& c = visible.cursor;
    f.cursor_row = c.row;
    f.cursor_col = c.col;
    // Off the screen is how programs often hide it.
    f.cursor_visible = visible.cursor_visible && c.row < kRows && c.col < kCols;
    // Block when the lines cover more than half the character cell (8 lines, 14 in mode 7).
    const int height = f.mono ? 14 : 8;
    const int start = std::min(c.start & 0x1F, height - 1),
              end = std::min(c.end & 0x1F, height - 1);
    const int covered = start <= end ? end - start + 1 : height - start + end + 1;
    f.cursor_block = covered * 2 > height;
    f.reverse_cell = static_cast<int16_t>(visible.hardware_pointer_cell());
    if (visible.focus)
        f.focus_cell = static_cast<int16_t>(visible.focus->row * kCols + visible.focus->col);
    return f;
}

Frame capture_frame() {
    return frame_of(visible_frame());
}

}  // namespace pc::term
