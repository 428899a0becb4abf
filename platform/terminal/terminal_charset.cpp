#include "platform/terminal/terminal_charset.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/pc/cp437.h"
#include "platform/pc/locale_text.h"

namespace pc::term {

namespace {

// The line-drawing character (VT100 name, as acsc pairs it) that fits a glyph, or 0.
char line_drawing_of(char32_t cp) {
    switch (cp) {
        case 0x2500:
        case 0x2550:
            return 'q';  // ─ ═
        case 0x2502:
        case 0x2551:
            return 'x';  // │ ║
        case 0x250C:
        case 0x2554:
        case 0x2552:
        case 0x2553:
            return 'l';  // ┌ ╔ ╒ ╓
        case 0x2510:
        case 0x2557:
        case 0x2555:
        case 0x2556:
            return 'k';  // ┐ ╗ ╕ ╖
        case 0x2514:
        case 0x255A:
        case 0x2558:
        case 0x2559:
            return 'm';  // └ ╚ ╘ ╙
        case 0x2518:
        case 0x255D:
        case 0x255B:
        case 0x255C:
            return 'j';  // ┘ ╝ ╛ ╜
        case 0x251C:
        case 0x2560:
        case 0x255E:
        case 0x255F:
            return 't';  // ├ ╠ ╞ ╟
        case 0x2524:
        case 0x2563:
        case 0x2561:
        case 0x2562:
            return 'u';  // ┤ ╣ ╡ ╢
        case 0x252C:
        case 0x2566:
        case 0x2564:
        case 0x2565:
            return 'w';  // ┬ ╦ ╤ ╥
        case 0x2534:
        case 0x2569:
        case 0x2567:
        case 0x2568:
            return 'v';  // ┴ ╩ ╧ ╨
        case 0x253C:
        case 0x256C:
        case 0x256A:
        case 0x256B:
            return 'n';  // ┼ ╬ ╪ ╫
        case 0x2591:
        case 0x2592:
            return 'a';  // ░ ▒: the checker board
        case 0x2593:
        case 0x2588:
            return '0';  // ▓ █: the block
        case 0x2580:
            return 'o';  // ▀: the scan line at the top
        case 0x2584:
            return 's';  // ▄: the one at the bottom
        case 0x2666:
        case 0x25A0:
            return '`';  // ♦ ■: the diamond
        case 0x2191:
        case 0x25B2:
            return '-';  // ↑ ▲
        case 0x2193:
        case 0x25BC:
            return '.';  // ↓ ▼
        case 0x2190:
        case 0x25C4:
            return ',';  // ← ◄
        case 0x2192:
        case 0x25BA:
            return '+';  // → ►
        case 0x00B0:
            return 'f';  // °
        case 0x00B1:
            return 'g';  // ±
        case 0x2264:
            return 'y';  // ≤
        case 0x2265:
            return 'z';  // ≥
        case 0x03C0:
            return '{';  // π
        case 0x00A3:
            return '}';  // £
        case 0x00B7:
        case 0x2219:
        case 0x2022:
            return '~';  // · ∙ •
        default:
            return 0;
    }
}

Glyph byte_glyph(char c, bool line_drawing = false) {
    Glyph g;
    g.bytes[0] = c;
    g.len = 1;
    g.line_drawing = line_drawing;
    return g;
}

}  // namespace

std::string terminal_refusal(const char* term, const TermCaps& caps) {
    const std::string t = term != nullptr ? term : "";
    if (t == "dumb" || (caps.found && !caps.cursor_addressing))
        return "the terminal (TERM=" + t +
               ") cannot place the cursor; start the program in a terminal such as xterm";
    return {};
}

std::string locale_codeset() {
    const LocaleCtype ctype = environment_ctype();
    if (ctype.name.empty() || ctype.name == "C" || ctype.name == "POSIX" ||
        is_utf8_codeset(ctype.codeset))
        return "";
    return ctype.codeset;
}

Charset::Charset() {
    for (int b = 0; b < 256; ++b) {
        std::string s;
        utf8_append(s, kCp437ToUnicode[b]);
        glyphs_[b].len = static_cast<uint8_t>(s.size());
        std::memcpy(glyphs_[b].bytes.data(), s.data(), s.size());
    }
}

Charset::Charset(CharsetMode mode, const TermCaps& caps) : Charset() {
    mode_ = mode;
    if (mode_ != CharsetMode::Utf8) set_up(caps);
}

Charset::Charset(std::string_view codeset, const TermCaps& caps) : Charset() {
    if (codeset.empty()) return;
    mode_ = CharsetMode::Latin1;  // one byte a glyph, as codeset_ has them
    codeset_ = codeset;
    set_up(caps);
}

void Charset::set_up(const TermCaps& caps) {
    // The terminal's character for each line-drawing name.
    char acs[128] = {};
    if (!caps.smacs.empty() && !caps.rmacs.empty()) {
        for (std::size_t i = 0; i + 1 < caps.acsc.size(); i += 2) {
            const auto name = static_cast<unsigned char>(caps.acsc[i]);
            const auto c = static_cast<unsigned char>(caps.acsc[i + 1]);
            if (name < 128 && c > 0x20 && c < 0x7F) acs[name] = static_cast<char>(c);
        }
    }
    const CodesetBytes own(mode_ == CharsetMode::Latin1, codeset_);
    bool any_acs = false;
    for (int b = 0; b < 256; ++b) {
        if (b >= 0x20 && b < 0x7F) continue;  // ASCII as it is
        const char32_t cp = kCp437ToUnicode[b];
        if (const int byte = own(cp); byte >= 0) {
            glyphs_[b] = byte_glyph(static_cast<char>(byte));
        } else if (const char name = line_drawing_of(cp); name != 0 && acs[int(name)] != 0) {
            glyphs_[b] = byte_glyph(acs[int(name)], true);
            any_acs = true;
        } else {
            glyphs_[b] = byte_glyph(cp437_nearest_ascii(static_cast<uint8_t>(b)));
        }
    }
    if (any_acs) {
        smacs_ = caps.smacs;
        rmacs_ = caps.rmacs;
        enacs_ = caps.enacs;
    }
}

std::string Charset::encode(std::string_view utf8) const {
    if (mode_ == CharsetMode::Utf8) return std::string(utf8);
    const CodesetBytes own(mode_ == CharsetMode::Latin1, codeset_);
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t cp = utf8_next(utf8, i);
        const int byte = own(cp);
        out += byte >= 0 ? static_cast<char>(byte) : nearest_ascii(cp);
    }
    return out;
}

}  // namespace pc::term
