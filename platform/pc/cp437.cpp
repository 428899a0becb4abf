/*
 * Converts text between code page 437 and UTF-8 by way of Unicode code points: a table lookup per
 * byte one way, a decoding and a reverse lookup per character the other.
 */
#include "platform/pc/cp437.h"

namespace pc {

void utf8_append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // The lead byte holds the top bits and the next byte the low six: E9h becomes C3h A9h.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string cp437_glyph_utf8(uint8_t ch) {
    std::string out;
    utf8_append(out, kCp437ToUnicode[ch]);
    return out;
}

std::string cp437_to_utf8(std::string_view text) {
    std::string out;
    // Only a first guess: code points from 800h up take three bytes or more.
    out.reserve(text.size() * 2);
    for (const char c : text)
        utf8_append(out, kCp437ToUnicode[static_cast<unsigned char>(c)]);
    return out;
}

std::string utf8_to_cp437(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const int b = unicode_to_cp437(utf8_next(text, i));
        // A character without a code page 437 byte is dropped, not replaced.
        if (b >= 0) out += static_cast<char>(b);
    }
    return out;
}

}  // namespace pc
