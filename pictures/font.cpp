/*
 * Loads a console font in layers: load_screen_font checks that a font suits the PC screen,
 * load_psf reads the file into memory, and parse_psf takes the bytes apart. parse_psf brings both
 * header versions to the same few values, checks the glyph area against the size of the data, and
 * then fills the index from the Unicode table behind the glyphs. A failure at any layer comes back
 * as nullopt with the reason in error, and load_psf puts the path in front of what parse_psf
 * reports.
 */
#include "pictures/font.h"

#include <zlib.h>

#include <cstdio>

#include "platform/pc/cp437.h"

namespace pictures {

namespace {

// The bytes go through uint8_t because char may be signed, and a byte from 80h up would otherwise
// spread its sign over the upper bits. The bytes 34h 12h give 1234h. Callers check the length
// first.
uint32_t le16(std::string_view b, std::size_t at) {
    return uint8_t(b[at]) | uint32_t(uint8_t(b[at + 1])) << 8;
}
uint32_t le32(std::string_view b, std::size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

// Version 1: 16-bit code points, FFFEh before the sequences of a glyph, FFFFh after it.
bool read_table1(std::string_view t, int count, Font& f, std::string& error) {
    std::size_t at = 0;
    for (int g = 0; g < count; ++g) {
        bool sequences = false;
        for (;;) {
            if (at + 2 > t.size()) {
                error = "the Unicode table ends early";
                return false;
            }
            const uint32_t v = le16(t, at);
            at += 2;
            if (v == 0xFFFF) break;
            if (v == 0xFFFE) sequences = true;
            // emplace keeps an existing entry, so a code point listed for several glyphs belongs
            // to the first of them. What follows the sequence mark is skipped up to the end of the
            // glyph, since the index is keyed by single code points.
            if (!sequences) f.index.emplace(char32_t(v), g);
        }
    }
    return true;
}

// Version 2: UTF-8, FEh before the sequences of a glyph, FFh after it.
bool read_table2(std::string_view t, int count, Font& f, std::string& error) {
    std::size_t at = 0;
    for (int g = 0; g < count; ++g) {
        bool sequences = false;
        for (;;) {
            if (at >= t.size()) {
                error = "the Unicode table ends early";
                return false;
            }
            const auto b = uint8_t(t[at]);
            // FEh and FFh occur nowhere in UTF-8, so both marks can be tested before any decoding.
            if (b == 0xFF) {
                ++at;
                break;
            }
            if (b == 0xFE) {
                sequences = true;
                ++at;
                continue;
            }
            // Cuts out one character, the lead byte with the continuation bytes (80h to BFh)
            // behind it, so that the decoder sees no byte of the next entry. E2h 82h ACh is taken
            // as one piece of three bytes.
            std::size_t end = at + 1;
            while (end < t.size() && (uint8_t(t[end]) & 0xC0) == 0x80)
                ++end;
            const std::string_view code = t.substr(at, end - at);
            std::size_t i = 0;
            const char32_t cp = pc::utf8_next(code, i);
            at = end;
            // The decoder must use up the whole piece. U+FFFD counts as an error unless the table
            // really spells that character out as EFh BFh BDh.
            if (i != code.size() || (cp == 0xFFFD && code != "\xEF\xBF\xBD")) {
                error = "the Unicode table has malformed UTF-8";
                return false;
            }
            if (!sequences) f.index.emplace(cp, g);
        }
    }
    return true;
}

}  // namespace

std::optional<Font> parse_psf(std::string_view b, std::string& error) {
    Font f;
    int count = 0;
    std::size_t glyphs_at = 0, glyph_bytes = 0;
    bool table = false, version2 = false;
    if (b.size() >= 4 && uint8_t(b[0]) == 0x36 && uint8_t(b[1]) == 0x04) {
        const auto mode = uint8_t(b[2]);
        count = (mode & 1) ? 512 : 256;
        table = (mode & 6) != 0;
        f.width = 8;
        // This header stores no width: glyphs are 8 pixels wide, one byte a row. With 256 glyphs
        // of 16 rows the glyphs take 4096 bytes, and the table starts at offset 4100. A height of
        // 0 is refused further down.
        f.height = uint8_t(b[3]);
        f.row_bytes = 1;
        glyphs_at = 4;
        glyph_bytes = f.height;
    } else if (b.size() >= 32 && le32(b, 0) == 0x864AB572) {
        const uint32_t header = le32(b, 8), flags = le32(b, 12), length = le32(b, 16),
                       charsize = le32(b, 20), height = le32(b, 24), width = le32(b, 28);
        // These limits keep the later int conversions and the size product small: at most 65536
        // glyphs of 512 bytes. charsize must agree with rows padded to whole bytes, so 9 x 16
        // pixels need 2 * 16 = 32, because Font::pixel computes its offsets from exactly that
        // layout.
        if (header < 32 || length == 0 || length > 65536 || width == 0 || width > 64 ||
            height == 0 || height > 64 || charsize != (width + 7) / 8 * height) {
            error = "the PSF 2 header is not sound";
            return std::nullopt;
        }
        count = int(length);
        table = (flags & 1) != 0;
        version2 = true;
        f.width = int(width);
        f.height = int(height);
        f.row_bytes = int((width + 7) / 8);
        glyphs_at = header;
        glyph_bytes = charsize;
    } else {
        error = "not a PSF font";
        return std::nullopt;
    }
    if (f.height == 0) {
        error = "the font has no rows";
        return std::nullopt;
    }
    const std::size_t end = glyphs_at + glyph_bytes * count;
    if (b.size() < end) {
        error = "the glyphs end early";
        return std::nullopt;
    }
    if (!table) {
        error = "the font has no Unicode table";
        return std::nullopt;
    }
    f.glyphs.assign(b.begin() + glyphs_at, b.begin() + end);
    const std::string_view t = b.substr(end);
    if (!(version2 ? read_table2(t, count, f, error) : read_table1(t, count, f, error)))
        return std::nullopt;
    return f;
}

std::optional<Font> load_psf(const std::string& path, std::string& error) {
    gzFile in = gzopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = path + ": cannot be opened";
        return std::nullopt;
    }
    std::string bytes;
    char buf[16384];
    int n;
    // gzread passes a file that is not compressed through unchanged, so both kinds take this path.
    // It gives 0 at the end and a negative number on an error, which is kept until the file is
    // closed.
    while ((n = gzread(in, buf, sizeof buf)) > 0)
        bytes.append(buf, std::size_t(n));
    const bool failed = n < 0;
    gzclose(in);
    if (failed) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    auto font = parse_psf(bytes, error);
    if (!font) error = path + ": " + error;
    return font;
}

std::optional<Font> load_screen_font(const std::string& path, std::string& error) {
    auto font = load_psf(path, error);
    if (!font) return font;
    if (font->width != 8) {
        error = path + ": the font is " + std::to_string(font->width) + " pixels wide, not 8";
        return std::nullopt;
    }
    // Every screen byte must lead to a glyph here, or render would draw its cell as bare
    // background without any message.
    for (int c = 0; c < 256; ++c) {
        if (font->glyph_of(pc::kCp437ToUnicode[c]) < 0) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02X", c);
            error = path + ": no glyph for the character " + hex + "h";
            return std::nullopt;
        }
    }
    return font;
}

}  // namespace pictures
