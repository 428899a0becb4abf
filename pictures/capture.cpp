#include "pictures/capture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/pc/pc.h"
#include "platform/pc/visible_frame.h"
#include "platform/script/script_host.h"

namespace pictures {

Screen capture() {
    Screen s;
    // The page as video memory holds it: a dump keeps the pointer beside the cells.
    const uint16_t* cells = pc::displayed_cells();
    std::copy(cells, cells + s.cells.size(), s.cells.begin());
    const pc::VisibleFrame seen = pc::visible_frame();
    s.mono = seen.mono;
    if (seen.pointer) s.pointer = pointer_of(*seen.pointer);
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
    if (font && write_png(render(pc::visible_frame(), *font), path, error)) return true;
    std::fprintf(stderr, "pictures: %s\n", error.c_str());
    return false;
}

}  // namespace pictures
