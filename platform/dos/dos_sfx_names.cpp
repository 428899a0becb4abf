// Entry names as the archive stores them. A name is shown byte for byte as code page 437, as a
// DOS self-extractor would have written it: a control byte in a name shows as its glyph and
// never moves the cursor, so that no name can hide or forge a line.
#include <algorithm>
#include <cstdint>

#include "platform/dos/dos_sfx_parts.h"
#include "platform/pc/cp437.h"
#include "platform/pc/pc.h"

namespace pc::dos_impl {

void write_glyphs(std::string_view bytes) {
    for (const char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        if (b >= 0x20) {
            bios_teletype(b);
            continue;
        }
        // A blank through the teletype moves the cursor (wrapping, scrolling); the glyph then
        // goes into the cell it wrote, one row up when the page scrolled.
        const uint8_t page = display_page();
        const Cursor at = cursor(page);
        const int row = std::min<int>(at.row, kRows - 1), col = std::min<int>(at.col, kCols - 1);
        bios_teletype(' ');
        const bool scrolled = row == kRows - 1 && col == kCols - 1;
        uint16_t& cell = video_memory(
            display_segment())[page * kPageCells + (scrolled ? row - 1 : row) * kCols + col];
        cell = static_cast<uint16_t>((cell & 0xFF00) | b);
    }
}

std::string shown_name(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t from = i;
        const char32_t cp = utf8_next(utf8, i);
        const int b = cp == 0xFFFD ? -1 : unicode_to_cp437(cp);
        if (b > 0) {
            out += static_cast<char>(b);
        } else {
            out.append(utf8.substr(from, i - from));
        }
    }
    return out;
}

std::string host_spelling(std::string_view stored) {
    std::string out;
    for (const char c : stored) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x80) {
            out += c;
        } else {
            utf8_append(out, kCp437ToUnicode[b]);
        }
    }
    return out;
}

}  // namespace pc::dos_impl
