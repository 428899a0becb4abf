// A console font in PSF form (version 1 or 2, gzip-compressed or not) with its Unicode table:
// the glyphs a screenshot is drawn with, found by the code point a screen byte stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pictures {

// The VGA 8 x 16 font of the Debian package console-data, the one of its fonts that has all
// 256 glyphs of code page 437.
inline constexpr const char* kVgaFontPath = "/usr/share/consolefonts/default8x16.psf.gz";

struct Font {
    int width = 0, height = 0;
    int row_bytes = 0;                        // bytes of one glyph row, the leftmost pixel in bit 7
    std::vector<uint8_t> glyphs;              // each glyph height * row_bytes bytes, in font order
    std::unordered_map<char32_t, int> index;  // code point -> glyph (single code points only)

    int glyph_of(char32_t cp) const {
        const auto it = index.find(cp);
        return it == index.end() ? -1 : it->second;
    }
    bool pixel(int glyph, int x, int y) const {
        const uint8_t b = glyphs[(std::size_t(glyph) * height + y) * row_bytes + x / 8];
        return (b >> (7 - x % 8)) & 1;
    }
};

// The font from the bytes of a PSF file; nullopt and a reason when they are none or the font
// has no Unicode table.
std::optional<Font> parse_psf(std::string_view bytes, std::string& error);
// Reads a PSF file, gzip-compressed or plain.
std::optional<Font> load_psf(const std::string& path, std::string& error);
// A font fit for the PC's screen: 8 pixels wide, with a glyph for each code page 437 byte.
std::optional<Font> load_screen_font(const std::string& path, std::string& error);

}  // namespace pictures
