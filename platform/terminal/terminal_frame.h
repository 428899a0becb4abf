// The frame the renderer draws: what the user sees of the machine's screen (pc::visible_frame),
// with the cursor as a terminal can show it.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/visible_frame.h"

namespace pc::term {

struct Frame {
    std::array<uint16_t, 2000> cells{};  // the displayed page, pointer already applied
    bool mono = false;                   // mode 7
    uint8_t cursor_row = 0, cursor_col = 0;
    bool cursor_visible = false;
    bool cursor_block = false;  // by the BIOS shape lines (else underline)
    int16_t reverse_cell = -1;  // cell shown in reverse video (hardware mouse pointer), or -1
    // The cell the program names as the user's focus, or -1: the hidden cursor ends each frame
    // there, for screen readers and braille displays that follow it.
    int16_t focus_cell = -1;

    bool operator==(const Frame&) const = default;
};

// A visible frame for the terminal: the cursor shown only on the screen, as a block when its
// lines cover more than half the character cell, the hardware pointer's cell in reverse video.
Frame frame_of(const VisibleFrame& visible);

// The frame the user sees now: the displayed page with the mouse pointer drawn as the driver
// would (screen mask AND, pointer mask XOR) while the driver counter shows it. Video memory
// is not changed.
Frame capture_frame();

}  // namespace pc::term
