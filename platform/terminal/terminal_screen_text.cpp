#include "platform/terminal/terminal_screen_text.h"

#include <algorithm>

namespace pc::term {

std::string screen_as_text(const uint16_t* cells, int cursor_row, int cursor_col, bool mono,
                           const Charset* charset) {
    static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC colour order -> ANSI
    static const Charset kUtf8;
    const Charset& set = charset != nullptr ? *charset : kUtf8;
    std::string out;
    bool acs = false;
    if (!set.acs_on().empty()) out += set.acs_enable();
    cursor_row = std::clamp(cursor_row, 0, 24);
    for (int row = 0; row <= cursor_row; ++row) {
        const uint16_t* line = cells + row * 80;
        int end = row == cursor_row ? std::clamp(cursor_col, 0, 80) : 80;
        // Blanks on black look like the terminal's own background.
        while (end > 0) {
            const uint8_t ch = line[end - 1] & 0xFF, attr = line[end - 1] >> 8;
            const bool blank = ch == 0 || ch == 0x20 || ch == 0xFF;
            const bool dark = mono ? (attr & 0x77) != 0x70 : (attr & 0x70) == 0;
            if (!(blank && dark)) break;
            --end;
        }
        if (row == cursor_row && end == 0) break;
        int pen = -1;
        for (int col = 0; col < end; ++col) {
            const uint8_t ch = line[col] & 0xFF, attr = line[col] >> 8;
            if (attr != pen) {
                pen = attr;
                const int fg = attr & 7, bg = (attr >> 4) & 7;
                const bool bright = attr & 8;
                out += "\x1b[0";
                if (mono) {
                    if (fg == 0 && bg == 7) out += ";7";
                    if (fg == 1) out += ";4";
                    if (bright) out += ";1";
                    if (fg == 0 && bg == 0) out += ";8";
                } else {
                    out += ";" + std::to_string((bright ? 90 : 30) + kAnsi[fg]);
                    out += ";" + std::to_string(40 + kAnsi[bg]);
                }
                if (attr & 0x80) out += ";5";
                out += "m";
            }
            const Glyph& g = set.glyph(ch);
            if (g.line_drawing != acs) out += g.line_drawing ? set.acs_on() : set.acs_off();
            acs = g.line_drawing;
            out.append(g.bytes.data(), g.len);
        }
        if (acs) out += set.acs_off();
        acs = false;
        if (pen >= 0) out += "\x1b[0m";
        out += "\r\n";
    }
    return out;
}

}  // namespace pc::term
