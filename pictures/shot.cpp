#include "pictures/shot.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/pc/cp437.h"

namespace pictures {

namespace {

// How a cell shows: glyph, colours (indices of kVgaColours), underline.
struct Look {
    uint8_t ch, fg, bg;
    bool underline;
};

// Colour text: foreground bits 0-3, background bits 4-6; bit 7 blinks, and a picture shows its
// "on" phase: the character as it is.
// Mode 7 as the monochrome adapter shows it (foreground bits 0-2, background bits 4-6):
//   fg 0, bg 0 (00h 08h 80h 88h)  invisible: a blank
//   fg 0, bg 7 (70h F0h)          inverse: black on grey; with bit 3 dark grey on grey
//   fg 1 (01h 09h 71h ...)        underlined
//   anything else                 grey on black; bit 3 makes it white
Look look_of(uint16_t cell, bool mono) {
    const auto ch = uint8_t(cell & 0xFF), a = uint8_t(cell >> 8);
    // Cell 1E41h gives character 41h in colour 14 on background 1. Bit 7 is masked off, so a
    // blinking cell keeps its normal background.
    if (!mono) return {ch, uint8_t(a & 0x0F), uint8_t((a >> 4) & 7), false};
    const int fg = a & 7, bg = (a >> 4) & 7;
    const bool bright = a & 8;
    if (fg == 0 && bg == 0) return {' ', 7, 0, false};
    if (fg == 0 && bg == 7) return {ch, uint8_t(bright ? 8 : 0), 7, false};
    // The background bits are dropped here: 71h shows as underlined grey on black, just like 01h.
    return {ch, uint8_t(bright ? 15 : 7), 0, fg == 1};
}

// VGA repeats the eighth column into the ninth for the line-drawing characters, so that
// their lines join; the others get a blank ninth column.
bool ninth_repeats(uint8_t ch) {
    return ch >= 0xC0 && ch <= 0xDF;
}

// Pads with zeros to the given width. The attribute lines depend on it, since parse_dump cuts them
// into pairs of digits.
void hex_byte(std::string& out, unsigned v, int digits) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%0*X", digits, v);
    out += buf;
}

// A newline at the very end adds no empty line, while empty lines in between are kept. The views
// point into text, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

bool hex_digits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(uint8_t(c)); });
}

// strtol needs a terminated string, hence the copy. The whole word must be used up, so "12x"
// fails, and a number too large for long is clamped by strtol and then fails the range check,
// provided hi is below the largest long. out may be overwritten even when the result is false.
bool number(std::string_view word, int base, long lo, long hi, long& out) {
    if (word.empty()) return false;
    std::string s(word);
    char* end = nullptr;
    out = std::strtol(s.c_str(), &end, base);
    return *end == 0 && out >= lo && out <= hi;
}

std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

}  // namespace

pc::VisibleFrame visible_frame(const Screen& screen) {
    std::optional<pc::ShownPointer> shown;
    const auto& p = screen.pointer;
    if (p && p->col >= 0 && p->col < kCols && p->row >= 0 && p->row < kRows) {
        pc::ShownPointer s;
        s.col = uint8_t(p->col);
        s.row = uint8_t(p->row);
        s.software = p->software;
        s.screen_mask = p->screen_mask;
        s.cursor_mask = p->cursor_mask;
        // Lines above the cell count as its first one, as when they are drawn.
        s.first_line = uint16_t(std::clamp(p->first_line, 0, 0xFFFF));
        s.last_line = uint16_t(std::clamp(p->last_line, 0, 0xFFFF));
        shown = s;
    }
    return pc::visible_frame(screen.cells.data(), screen.mono, shown);
}

Pointer pointer_of(const pc::ShownPointer& shown) {
    return Pointer{shown.col,         shown.row,        shown.software, shown.screen_mask,
                   shown.cursor_mask, shown.first_line, shown.last_line};
}

Image render(const pc::VisibleFrame& frame, const Font& font) {
    const int cw = font.width + 1, ch = font.height;
    Image img;
    img.width = kCols * cw;
    img.height = kRows * ch;
    img.pixels.assign(std::size_t(img.width) * img.height, 0);
    const int hardware_pointer = frame.hardware_pointer_cell();
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kCols; ++col) {
            const Look l = look_of(frame.cells[row * kCols + col], frame.mono);
            const int glyph = font.glyph_of(pc::kCp437ToUnicode[l.ch]);
            for (int y = 0; y < ch; ++y) {
                uint8_t* out = &img.pixels[std::size_t(row * ch + y) * img.width + col * cw];
                for (int x = 0; x < cw; ++x) {
                    const int gx = x < font.width ? x : ninth_repeats(l.ch) ? font.width - 1 : -1;
                    const bool on = glyph >= 0 && gx >= 0 && font.pixel(glyph, gx, y);
                    out[x] = on ? l.fg : l.bg;
                }
                if (l.underline && y == ch - 1) std::fill(out, out + cw, l.fg);
            }
            // The hardware pointer is the cursor lines in the cell's foreground colour.
            if (row * kCols + col == hardware_pointer) {
                const int first = std::clamp(int(frame.pointer->first_line), 0, ch - 1);
                const int last = std::clamp(int(frame.pointer->last_line), 0, ch - 1);
                for (int y = first; y <= last; ++y) {
                    uint8_t* out = &img.pixels[std::size_t(row * ch + y) * img.width + col * cw];
                    std::fill(out, out + cw, l.fg);
                }
            }
        }
    }
    return img;
}

Image render(const Screen& screen, const Font& font) {
    return render(visible_frame(screen), font);
}

bool write_png(const Image& image, const std::string& path, std::string& error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGB_COLORMAP;
    png.colormap_entries = kVgaColours.size();
    std::array<uint8_t, kVgaColours.size() * 3> colormap{};
    for (std::size_t i = 0; i < kVgaColours.size(); ++i) {
        // The colours are packed as RRGGBB, and the map wants three separate bytes in that order:
        // AA5500h becomes AAh, 55h, 00h.
        colormap[i * 3] = uint8_t(kVgaColours[i] >> 16);
        colormap[i * 3 + 1] = uint8_t(kVgaColours[i] >> 8);
        colormap[i * 3 + 2] = uint8_t(kVgaColours[i]);
    }
    // A pixel is one byte, so the distance from row to row equals the width.
    if (png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), image.width,
                                colormap.data()) == 0) {
        error = path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

std::string dump(const Screen& screen) {
    std::string out;
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kCols; ++col)
            pc::utf8_append(out, pc::kCp437ToUnicode[screen.cells[row * kCols + col] & 0xFF]);
        out += '\n';
        for (int col = 0; col < kCols; ++col)
            hex_byte(out, screen.cells[row * kCols + col] >> 8, 2);
        out += '\n';
    }
    if (screen.mono) out += "mono\n";
    if (const auto& p = screen.pointer) {
        out += "pointer " + std::to_string(p->col) + " " + std::to_string(p->row) + " ";
        if (p->software) {
            hex_byte(out, p->screen_mask, 4);
            out += ' ';
            hex_byte(out, p->cursor_mask, 4);
        } else {
            out += "lines " + std::to_string(p->first_line) + " " + std::to_string(p->last_line);
        }
        out += '\n';
    }
    return out;
}

std::optional<Screen> parse_dump(std::string_view text, std::string& error) {
    const std::vector<std::string_view> lines = lines_of(text);
    Screen s;
    std::size_t at = 0;
    auto fail = [&](std::size_t line, const std::string& why) {
        error = "line " + std::to_string(line + 1) + ": " + why;
        return std::nullopt;
    };
    // Each row uses up one line, or two when an attribute line follows; the second step is taken
    // inside the body.
    for (int row = 0; row < kRows; ++row, ++at) {
        if (at >= lines.size()) return fail(at, "the screen has fewer than 25 rows");
        std::vector<char32_t> cps;
        for (std::size_t i = 0; i < lines[at].size();)
            cps.push_back(pc::utf8_next(lines[at], i));
        // Counts characters, not bytes, since one outside ASCII takes several bytes in UTF-8.
        if (cps.size() != kCols) return fail(at, "a row is not 80 characters");
        for (int col = 0; col < kCols; ++col) {
            const int b = pc::unicode_to_cp437(cps[col]);
            if (b < 0) return fail(at, "a character outside code page 437");
            // 07h, grey on black, holds for a row that brings no attribute line.
            s.cells[row * kCols + col] = uint16_t(0x0700 | b);
        }
        // An attribute line cannot be confused with the next row of characters: a row made of hex
        // digits alone is 80 bytes long, and this one must have 160.
        if (at + 1 < lines.size() && lines[at + 1].size() == 2 * kCols &&
            hex_digits(lines[at + 1])) {
            ++at;
            for (int col = 0; col < kCols; ++col) {
                long a = 0;
                // The result needs no check, because the line is known to hold hex digits and two
                // of them cannot exceed 255.
                number(lines[at].substr(col * 2, 2), 16, 0, 255, a);
                uint16_t& cell = s.cells[row * kCols + col];
                cell = uint16_t((cell & 0xFF) | a << 8);
            }
        }
    }
    // After the rows, "mono" and "pointer" lines may come in any order with blank lines between
    // them, and a later pointer replaces an earlier one.
    for (; at < lines.size(); ++at) {
        const std::vector<std::string_view> w = words_of(lines[at]);
        if (w.empty()) continue;
        if (w.size() == 1 && w[0] == "mono") {
            s.mono = true;
            continue;
        }
        Pointer p;
        long col = 0, row = 0, a = 0, b = 0;
        // The word count is tested before w[1] and w[2] are read; the order of the conditions
        // matters.
        if (w[0] != "pointer" || w.size() < 5 || !number(w[1], 10, 0, kCols - 1, col) ||
            !number(w[2], 10, 0, kRows - 1, row))
            return fail(at, "expected \"mono\" or \"pointer COL ROW ...\"");
        p.col = int(col);
        p.row = int(row);
        if (w.size() == 5 && w[3] != "lines" && number(w[3], 16, 0, 0xFFFF, a) &&
            number(w[4], 16, 0, 0xFFFF, b)) {
            p.screen_mask = uint16_t(a);
            p.cursor_mask = uint16_t(b);
        } else if (w.size() == 6 && w[3] == "lines" && number(w[4], 10, 0, 31, a) &&
                   number(w[5], 10, 0, 31, b)) {
            p.software = false;
            p.first_line = int(a);
            p.last_line = int(b);
        } else {
            return fail(at, "expected \"SCREENMASK CURSORMASK\" or \"lines FIRST LAST\"");
        }
        s.pointer = p;
    }
    return s;
}

}  // namespace pictures
