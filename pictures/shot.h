// A screenshot of the emulated PC's text screen: the 80 x 25 cells as VGA shows them with a
// console font (9-pixel cells, the VGA colours, mode 7's looks, blink in its "on" phase) and
// the mouse pointer as the driver puts it on the screen, written as a PNG.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pictures/font.h"
#include "platform/pc/visible_frame.h"

namespace pictures {

constexpr int kCols = 80, kRows = 25;

// The VGA colours in the PC's order, as 0xRRGGBB.
inline constexpr std::array<uint32_t, 16> kVgaColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The mouse pointer as the driver shows it on a text screen (pc::visible_frame draws it): a
// software pointer changes the cell to (cell AND screen mask) XOR cursor mask; the hardware one
// shows cursor lines.
struct Pointer {
    int col = 0, row = 0;
    bool software = true;
    uint16_t screen_mask = 0x77FF, cursor_mask = 0x7700;
    int first_line = 6, last_line = 7;  // hardware pointer
};

// A screen as a dump holds it: the cells without the pointer, and the pointer beside them.
struct Screen {
    std::array<uint16_t, kCols * kRows> cells{};  // low byte character, high byte attribute
    bool mono = false;                            // mode 7
    std::optional<Pointer> pointer;               // where it is shown
};

// What the user sees of a screen: the pointer on its cells as the machine puts it there (a
// pointer outside the 80 x 25 cells is not shown).
pc::VisibleFrame visible_frame(const Screen& screen);
// The pointer of a visible frame as a dump writes it.
Pointer pointer_of(const pc::ShownPointer& shown);

// Pixels as indices into kVgaColours.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint32_t rgb(int x, int y) const { return kVgaColours[pixels[std::size_t(y) * width + x]]; }
};

// The font must have a glyph for each byte of code page 437 (load_screen_font).
Image render(const pc::VisibleFrame& frame, const Font& font);
Image render(const Screen& screen, const Font& font);

// Writes the image as an indexed PNG; false and a reason when it cannot.
bool write_png(const Image& image, const std::string& path, std::string& error);

// The text form of a screen: the script host's dump with attributes (25 lines of 80
// characters as UTF-8, each followed by a line of 80 two-digit hex attributes), then "mono"
// for mode 7 and the pointer, "pointer COL ROW SCREENMASK CURSORMASK" (hex) or
// "pointer COL ROW lines FIRST LAST", when it is shown.
std::string dump(const Screen& screen);
// Reads that form; the attribute lines may be left out (all 07h). nullopt and a reason (with
// the line) when the text is none.
std::optional<Screen> parse_dump(std::string_view text, std::string& error);

}  // namespace pictures
