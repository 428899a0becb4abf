// Turns the displayed PC screen into the bytes a terminal needs, by difference against the
// last frame sent.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/options.h"

namespace pc::term {

struct Frame {
    std::array<uint16_t, 2000> cells{};  // the displayed page, pointer already applied
    bool mono = false;                   // mode 7
    uint8_t cursor_row = 0, cursor_col = 0;
    bool cursor_visible = false;
    bool cursor_block = false;           // by the BIOS shape lines (else underline)
};

// The frame the user sees: the displayed page with the mouse pointer drawn as the driver
// would (screen mask AND, pointer mask XOR) while the driver counter shows it.
Frame capture_frame();

class Renderer {
public:
    explicit Renderer(ColorMode colors, bool synchronized_output = true);
    // Bytes that bring the terminal from the last frame to this one; the screen of 80 x 25
    // is centred in a terminal of cols x rows (at least 80 x 25).
    std::string render(const Frame& frame, int cols, int rows);
    // The next render repaints everything (after a resize, a resume, a shell).
    void invalidate();
    // The short German notice shown while the terminal is smaller than 80 x 25.
    std::string render_too_small(int cols, int rows);

private:
    ColorMode colors_;
    bool sync_;
    bool valid_ = false;
    Frame last_{};
    int cols_ = 0, rows_ = 0;
};

}  // namespace pc::term
