#include "platform/pc/locale_text.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>

#include "platform/pc/cp437.h"

namespace pc {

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

const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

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

}  // namespace

char cp437_nearest_ascii(uint8_t ch) {
    return kAscii[ch];
}

char nearest_ascii(char32_t cp) {
    if (cp < 0x80) return static_cast<char>(cp);
    if (cp == 0x00D7) return 'x';
    const int b = unicode_to_cp437(cp);
    return b >= 0 ? kAscii[b] : '?';
}

CodesetBytes::CodesetBytes(bool latin1, const std::string& codeset)
    : latin1_(latin1),
      cd_(codeset.empty() ? kNoIconv : iconv_open(codeset.c_str(), "UTF-8")),
      iconv_(!codeset.empty()) {}

CodesetBytes::~CodesetBytes() {
    if (cd_ != kNoIconv) iconv_close(cd_);
}

int CodesetBytes::operator()(char32_t cp) const {
    int b = -1;
    if (cp < 0x80)
        b = static_cast<int>(cp);
    else if (iconv_)
        b = cd_ != kNoIconv ? one_byte(cd_, cp) : -1;
    else if (latin1_ && cp >= 0xA0 && cp <= 0xFF)
        b = static_cast<int>(cp);
    return b < 0x20 || b == 0x7F ? -1 : b;
}

LocaleCtype environment_ctype() {
    const char* current = setlocale(LC_CTYPE, nullptr);
    const std::string saved = current != nullptr ? current : "C";
    LocaleCtype result;
    if (const char* name = setlocale(LC_CTYPE, ""); name != nullptr) {
        result.name = name;
        result.codeset = nl_langinfo(CODESET);
    }
    setlocale(LC_CTYPE, saved.c_str());
    return result;
}

bool is_utf8_codeset(std::string_view codeset) {
    return codeset == "UTF-8" || codeset == "utf8";
}

LocaleText::LocaleText(const std::string& codeset) {
    const bool utf8 = codeset.empty() || is_utf8_codeset(codeset);
    const CodesetBytes own(false, utf8 ? std::string() : codeset);
    for (int b = 0; b < 256; ++b) {
        const char32_t cp = kCp437ToUnicode[b];
        std::string& g = glyphs_[b];
        if (utf8) {
            utf8_append(g, cp);
        } else if (b >= 0x20 && b < 0x7F) {
            g = static_cast<char>(b);
        } else {
            const int byte = own(cp);
            g = byte >= 0 ? static_cast<char>(byte) : kAscii[b];
        }
    }
}

std::string LocaleText::encode(std::string_view cp437) const {
    std::string out;
    out.reserve(cp437.size());
    for (const char c : cp437)
        out += glyphs_[static_cast<unsigned char>(c)];
    return out;
}

}  // namespace pc
