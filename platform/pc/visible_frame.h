// What the user sees of the emulated PC's screen: the displayed page with the mouse pointer as
// the driver shows it, the mode and the BIOS cursor. The driver keeps its pointer out of video
// memory (a program reads back what it wrote), so whoever shows the screen (a host, a picture)
// takes it from here and the pointer is drawn in this one place.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/pc/pc.h"

namespace pc {

// The mouse pointer where the driver shows it, in text cells.
struct ShownPointer {
    uint8_t col = 0, row = 0;
    bool software = true;  // the cell changed by the masks; else the hardware pointer's lines
    uint16_t screen_mask = 0x77FF, cursor_mask = 0x7700;
    uint16_t first_line = 6, last_line = 7;  // the hardware pointer's scan lines

    bool operator==(const ShownPointer&) const = default;
};

struct VisibleFrame {
    std::array<uint16_t, kCols * kRows> cells{};  // the page, the software pointer on it
    bool mono = false;                            // mode 7
    std::optional<ShownPointer> pointer;          // while the driver shows it on this page
    Cursor cursor{};                 // the BIOS cursor of the page: position and shape lines
    bool cursor_visible = false;     // its shape is on (start line without bit 5)
    std::optional<FocusCell> focus;  // where the program says the user's attention is

    // The cell the hardware pointer marks (row * 80 + column), or -1.
    int hardware_pointer_cell() const;
};

// A cell under the software pointer: (cell AND screen mask) XOR cursor mask.
uint16_t software_pointer_cell(uint16_t cell, uint16_t screen_mask, uint16_t cursor_mask);

// The 2000 cells of a page as they look with the pointer on them; the cursor is left off.
VisibleFrame visible_frame(const uint16_t* page, bool mono,
                           const std::optional<ShownPointer>& pointer);

// The machine's screen now: the displayed page, and the pointer while the driver is installed,
// its counter is 0 and its page is the one displayed. Video memory is not changed.
VisibleFrame visible_frame();

}  // namespace pc
