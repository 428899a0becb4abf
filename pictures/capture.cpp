#include "pictures/capture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/pc/pc.h"
#include "platform/script/script_host.h"

namespace pictures {

Screen capture() {
    Screen s;
    const uint16_t* cells = pc::displayed_cells();
    std::copy(cells, cells + s.cells.size(), s.cells.begin());
    s.mono = pc::video_mode() == 7;
    // The driver draws the pointer on its page while its counter is 0; the position is in
    // pixels of the 640 x 200 virtual screen, 8 x 8 to a cell.
    const pc::MouseView m = pc::mouse_view();
    if (m.installed && m.counter == 0 && m.page == pc::display_page()) {
        Pointer p;
        p.col = std::min(m.x / 8, kCols - 1);
        p.row = std::min(m.y / 8, kRows - 1);
        p.software = m.software_cursor;
        p.screen_mask = m.screen_mask;
        p.cursor_mask = m.cursor_mask;
        p.first_line = m.hw_start;
        p.last_line = m.hw_end;
        s.pointer = p;
    }
    return s;
}

bool write_png(const pc::ScriptHost& host, const std::string& path) {
    if (&pc::host() != &host) {
        std::fprintf(stderr, "pictures: the machine runs on another host\n");
        return false;
    }
    const char* font_path = std::getenv("KALDO_FONT");
    std::string error;
    const auto font = load_screen_font(font_path && *font_path ? font_path : kVgaFontPath, error);
    if (font && write_png(render(capture(), *font), path, error)) return true;
    std::fprintf(stderr, "pictures: %s\n", error.c_str());
    return false;
}

}  // namespace pictures
