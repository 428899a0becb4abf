// What the terminal's entry in the terminfo database and the user's locale allow: whether the
// terminal can place the cursor at all, and how the code page 437 glyphs reach a terminal that
// does not take UTF-8 (the line-drawing set for the boxes, the terminal's own 8-bit characters
// where it has them, the nearest ASCII otherwise).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc::term {

// The capabilities of a terminfo entry that matter here.
struct TermCaps {
    bool found = false;             // the entry exists
    bool cursor_addressing = true;  // cup; assumed where there is no entry
    std::string acsc;               // pairs: line-drawing character, what the terminal wants
    std::string smacs, rmacs;       // line-drawing set on and off
    std::string enacs;              // makes the line-drawing set reachable (screen, tmux)
};

// The entry of TERM (null or empty: none), without padding.
TermCaps terminfo_caps(const char* term);

// Why the terminal cannot be used (TERM=dumb, an entry without cursor addressing), as one
// line; empty when it can. A TERM without an entry is taken as xterm-like.
std::string terminal_refusal(const char* term, const TermCaps& caps);

// The code set of the locale the environment names for LC_CTYPE; empty when the terminal is
// to get UTF-8: a UTF-8 locale, C, POSIX, or a locale that is not installed.
std::string locale_codeset();

// How the terminal takes characters: UTF-8; ISO-8859-1 (an 8-bit terminal, such as xterm in
// the C locale); 7-bit ASCII.
enum class CharsetMode : uint8_t { Utf8, Latin1, Ascii };

struct Glyph {
    std::array<char, 4> bytes{};
    uint8_t len = 0;
    bool line_drawing = false;  // sent inside smacs ... rmacs
};

class Charset {
  public:
    // Every glyph as UTF-8.
    Charset();
    // Latin1: a glyph ISO-8859-1 has is that byte; Ascii: none above 7Eh. Else one of the
    // line-drawing set where the terminal's acsc has a fitting one (double lines as single
    // ones); else the nearest ASCII. Utf8 as Charset().
    Charset(CharsetMode mode, const TermCaps& caps);
    // For a code set other than UTF-8: a glyph the code set has as one byte is that byte; else
    // one of the line-drawing set where the terminal's acsc has a fitting one (double lines as
    // single ones); else the nearest ASCII. An empty code set gives UTF-8.
    Charset(std::string_view codeset, const TermCaps& caps);

    bool utf8() const { return mode_ == CharsetMode::Utf8; }
    const Glyph& glyph(uint8_t ch) const { return glyphs_[ch]; }
    // The sequences around line-drawing glyphs; empty for UTF-8.
    const std::string& acs_on() const { return smacs_; }
    const std::string& acs_off() const { return rmacs_; }
    const std::string& acs_enable() const { return enacs_; }
    // UTF-8 text (one column a code point) for the terminal, a column a code point still.
    std::string encode(std::string_view utf8) const;

  private:
    // The glyphs of a mode other than Utf8 (codeset_, when set, names the code set for iconv).
    void set_up(const TermCaps& caps);

    CharsetMode mode_ = CharsetMode::Utf8;
    std::array<Glyph, 256> glyphs_{};
    std::string codeset_;
    std::string smacs_, rmacs_, enacs_;
};

}  // namespace pc::term
