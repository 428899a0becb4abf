// Code page 437 in the user's locale, for whatever shows the screen's characters outside the
// emulated PC: the terminal host's renderer and the headless host's lines of text. UTF-8 in a
// UTF-8 locale; in any other code set the glyph it has as one byte, else the nearest ASCII.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <iconv.h>

namespace pc {

// The nearest ASCII of each glyph, one printable column each (blanks for 00h and FFh).
char cp437_nearest_ascii(uint8_t ch);
// The nearest ASCII of a code point: ASCII as it is, code page 437's glyphs as above, × as x,
// anything else ?.
char nearest_ascii(char32_t cp);

// The one byte a code set has for a code point (through iconv), ISO-8859-1 or 7-bit ASCII as
// they are; never a control character. -1 when it has none, or gives it as more than one
// byte (those are often two columns wide).
class CodesetBytes {
  public:
    // latin1: without a code set, ISO-8859-1 (else ASCII).
    CodesetBytes(bool latin1, const std::string& codeset);
    ~CodesetBytes();
    CodesetBytes(const CodesetBytes&) = delete;
    CodesetBytes& operator=(const CodesetBytes&) = delete;
    int operator()(char32_t cp) const;

  private:
    bool latin1_;
    iconv_t cd_;
    bool iconv_;  // a code set was named, known to iconv or not
};

// The locale the environment names for LC_CTYPE: its name ("C", "de_DE.UTF-8"; "" when it is
// not installed) and its code set as nl_langinfo names it. The program's own locale is left
// as it was.
struct LocaleCtype {
    std::string name;
    std::string codeset;
};
LocaleCtype environment_ctype();
bool is_utf8_codeset(std::string_view codeset);

// Text of code page 437 as a code set writes it; UTF-8 when the code set is (or is empty).
class LocaleText {
  public:
    explicit LocaleText(const std::string& codeset);
    // Each byte as its glyph (00h a blank).
    std::string encode(std::string_view cp437) const;

  private:
    std::array<std::string, 256> glyphs_;
};

}  // namespace pc
