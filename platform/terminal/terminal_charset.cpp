#include "platform/terminal/terminal_charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/pc/cp437.h"

namespace pc::term {

namespace {

// The nearest ASCII of each glyph outside 20h-7Eh, one column each:
//  - letters without their accents, ligatures by their first letter, ß as s, the Greek
//    letters by the first Latin letter of their transliteration (Φ F, Θ T), µ as u,
//    superscripts and ordinals as their letter or digit;
//  - box drawing: single horizontals -, double ones =, verticals |, corners, tees and crosses +;
//  - shades by their density (░ . ▒ : ▓ #), █ #, the half blocks by where they are
//    (▀ " ▄ _ ▌ [ ▐ ]), ■ o;
//  - arrows and pointers by their direction (< > ^ v, | and - for the two-headed ones);
//  - round symbols o, filled ones with a hole #, the other pictures (suits, signs, notes) *;
//  - signs as the ASCII one they stand for or look most like (‼ !, ¶ P, § S, ▬ -, ∟ L, ¢ c,
//    £ L, ¥ Y, ₧ P, ¿ ?, ¡ !, ⌐ and ¬ -, ½ and ¼ %, « <, ≡ =, ± +, ≥ >, ÷ /, ≈ ~, ° o, the dots
//    ., √ v, ∞ 8, ∩ n, ⌠ ( ⌡ ), ⌂ ^);
//  - the blanks (00h, FFh) as blanks.
constexpr std::string_view kAscii =
    " oo****o#o#*****"  // 00-0F
    "><|!PS-|^v><L-^v"  // 10-1F
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
    "abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAA"   // 80-8F
    "EaAooouuyOUcLYPf"   // 90-9F
    "aiounNao?--%%!<>"   // A0-AF
    ".:#|++++++|+++++"   // B0-BF
    "++++-++++++++=++"   // C0-CF
    "+++++++++++#_[]\""  // D0-DF
    "asGpSsutFTOd8fen"   // E0-EF
    "=+><()/~o..vn2o ";  // F0-FF
static_assert(kAscii.size() == 256);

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

// The one byte the code set has for a code point, or -1 (a code point it lacks or gives as
// more than one byte: those are often two columns wide).
int one_byte(iconv_t cd, char32_t cp) {
    std::string in;
    utf8_append(in, cp);
    char out[8];
    char* ip = in.data();
    char* op = out;
    std::size_t il = in.size(), ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0) return -1;
    // Back to the initial shift state: a stateful code set that needs more is no help here.
    if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<std::size_t>(-1)) return -1;
    if (op - out != 1) return -1;
    return static_cast<unsigned char>(out[0]);
}

// The terminal's own byte for a code point, or -1: from a locale's code set through iconv,
// else ISO-8859-1 or ASCII as they are. Never a control character.
class OwnBytes {
  public:
    OwnBytes(CharsetMode mode, const std::string& codeset)
        : latin1_(mode == CharsetMode::Latin1),
          cd_(codeset.empty() ? kNone : iconv_open(codeset.c_str(), "UTF-8")),
          iconv_(!codeset.empty()) {}
    ~OwnBytes() {
        if (cd_ != kNone) iconv_close(cd_);
    }
    OwnBytes(const OwnBytes&) = delete;
    OwnBytes& operator=(const OwnBytes&) = delete;

    int operator()(char32_t cp) const {
        int b = -1;
        if (cp < 0x80)
            b = static_cast<int>(cp);
        else if (iconv_)
            b = cd_ != kNone ? one_byte(cd_, cp) : -1;
        else if (latin1_ && cp >= 0xA0 && cp <= 0xFF)
            b = static_cast<int>(cp);
        return b < 0x20 || b == 0x7F ? -1 : b;
    }

  private:
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
    bool latin1_;
    iconv_t cd_;
    bool iconv_;  // a locale's code set, known to iconv or not
};

Glyph byte_glyph(char c, bool line_drawing = false) {
    Glyph g;
    g.bytes[0] = c;
    g.len = 1;
    g.line_drawing = line_drawing;
    return g;
}

// The nearest ASCII of a code point outside code page 437 (the notices' ×).
char ascii_of(char32_t cp) {
    if (cp < 0x80) return static_cast<char>(cp);
    if (cp == 0x00D7) return 'x';
    const int b = unicode_to_cp437(cp);
    return b >= 0 ? kAscii[b] : '?';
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
    // Asked of the locale the environment names, and the program's own left as it was.
    const char* current = setlocale(LC_CTYPE, nullptr);
    const std::string saved = current != nullptr ? current : "C";
    const char* name = setlocale(LC_CTYPE, "");
    std::string codeset;
    if (name != nullptr && std::strcmp(name, "C") != 0 && std::strcmp(name, "POSIX") != 0) {
        codeset = nl_langinfo(CODESET);
        if (codeset == "UTF-8" || codeset == "utf8") codeset.clear();
    }
    setlocale(LC_CTYPE, saved.c_str());
    return codeset;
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
    const OwnBytes own(mode_, codeset_);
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
            glyphs_[b] = byte_glyph(kAscii[b]);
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
    const OwnBytes own(mode_, codeset_);
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t cp = utf8_next(utf8, i);
        const int byte = own(cp);
        out += byte >= 0 ? static_cast<char>(byte) : ascii_of(cp);
    }
    return out;
}

}  // namespace pc::term
