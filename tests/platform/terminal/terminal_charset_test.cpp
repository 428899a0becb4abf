#include "platform/terminal/terminal_charset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace {

using pc::term::Charset;
using pc::term::TermCaps;

// Written out as xterm's and screen's terminfo entries have them.
TermCaps xterm_caps() {
    TermCaps c;
    c.found = true;
    // acsc is a list of pairs: the VT100 letter of a glyph, then the byte this terminal wants for
    // it. Here each letter stands for itself, as in "qq" for ─. With no pair for 0, + or . there
    // is no block and no arrow.
    c.acsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    c.smacs = "\x1b(0";
    c.rmacs = "\x1b(B";
    return c;
}

TermCaps screen_caps() {
    TermCaps c;
    c.found = true;
    c.acsc = "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    // SO and SI only switch between G0 and G1. enacs must first put ASCII in G0 and the
    // line-drawing set in G1, or SO may select some other set.
    c.smacs = "\x0e";
    c.rmacs = "\x0f";
    c.enacs = "\x1b(B\x1b)0";
    return c;
}

struct GlyphCase {
    const char* what;
    uint8_t ch;
    const char* bytes;
    // True when the byte means the glyph only between acs_on and acs_off; outside them "l" is just
    // the letter.
    bool line_drawing;
};

void expect_glyphs(const Charset& set, std::initializer_list<GlyphCase> cases, const char* name) {
    for (const GlyphCase& c : cases) {
        const pc::term::Glyph& g = set.glyph(c.ch);
        // The length is given explicitly, so the glyph needs no terminating NUL and a surplus byte
        // fails the comparison.
        EXPECT_EQ(std::string(g.bytes.data(), g.len), c.bytes) << name << ": " << c.what;
        EXPECT_EQ(g.line_drawing, c.line_drawing) << name << ": " << c.what;
    }
}

TEST(CharsetTest, Latin1WithTheLineDrawingSetOfXterm) {
    const Charset set("ISO-8859-1", xterm_caps());
    EXPECT_FALSE(set.utf8());
    EXPECT_EQ(set.acs_on(), "\x1b(0");
    EXPECT_EQ(set.acs_off(), "\x1b(B");
    expect_glyphs(set,
                  {
                      {"A as it is", 0x41, "A", false},
                      {"ä in the code set", 0x84, "\xE4", false},
                      {"Ü", 0x9A, "\xDC", false},
                      {"ß", 0xE1, "\xDF", false},
                      {"§ of the control range", 0x15, "\xA7", false},
                      {"½", 0xAB, "\xBD", false},
                      {"° in the code set before the line-drawing one", 0xF8, "\xB0", false},
                      {"the blank FFh", 0xFF, "\xA0", false},
                      {"╔ as a single corner", 0xC9, "l", true},
                      {"═", 0xCD, "q", true},
                      {"│", 0xB3, "x", true},
                      {"┼", 0xC5, "n", true},
                      {"╜", 0xBD, "j", true},
                      {"╟", 0xC7, "t", true},
                      {"▒", 0xB1, "a", true},
                      {"≤", 0xF3, "y", true},
                      {"π", 0xE3, "{", true},
                      {"█: xterm has no block", 0xDB, "#", false},
                      {"→: nor arrows", 0x1A, ">", false},
                      {"☺", 0x01, "o", false},
                      {"α", 0xE0, "a", false},
                      {"√", 0xFB, "v", false},
                      {"⌂", 0x7F, "^", false},
                      {"the blank 00h", 0x00, " ", false},
                  },
                  "latin1/xterm");
}

TEST(CharsetTest, WhatTheTerminalAndTheCodeSetOffer) {
    // screen's set has the block and the arrows, and needs enacs.
    const Charset screen("ISO-8859-1", screen_caps());
    EXPECT_EQ(screen.acs_enable(), "\x1b(B\x1b)0");
    expect_glyphs(screen, {{"█", 0xDB, "0", true}, {"→", 0x1A, "+", true}, {"↓", 0x19, ".", true}},
                  "latin1/screen");
    // No entry, or one without smacs: ASCII boxes, nothing to switch.
    TermCaps no_switch = xterm_caps();
    // acsc stays filled, but without smacs its letters cannot be reached, so the result must equal
    // that of an empty TermCaps.
    no_switch.smacs.clear();
    for (const TermCaps& caps : {TermCaps{}, no_switch}) {
        const Charset set("ISO-8859-1", caps);
        EXPECT_EQ(set.acs_on(), "");
        expect_glyphs(set,
                      {{"╔", 0xC9, "+", false},
                       {"═", 0xCD, "=", false},
                       {"─", 0xC4, "-", false},
                       {"║", 0xBA, "|", false},
                       {"▓", 0xB2, "#", false},
                       {"ä", 0x84, "\xE4", false}},
                      "latin1/none");
    }
    // Latin-9 lacks ½; KOI8-R has the boxes itself and no umlauts; ASCII has neither.
    expect_glyphs(Charset("ISO-8859-15", xterm_caps()),
                  {{"½", 0xAB, "%", false}, {"ä", 0x84, "\xE4", false}}, "latin9");
    // The code set wins over xterm's line drawing: ─ is the plain byte 80h, not a switched q, and
    // ╔ stays double as A5h.
    expect_glyphs(Charset("KOI8-R", xterm_caps()),
                  {{"─ in the code set", 0xC4, "\x80", false},
                   {"ä", 0x84, "a", false},
                   {"╔", 0xC9, "\xA5", false}},
                  "koi8-r");
    // This is the name glibc gives plain ASCII.
    expect_glyphs(Charset("ANSI_X3.4-1968", xterm_caps()),
                  {{"ß", 0xE1, "s", false}, {"┐", 0xBF, "k", true}, {"Ç", 0x80, "C", false}},
                  "ascii");
    // A code set iconv does not know: ASCII and the line-drawing set.
    expect_glyphs(Charset("NO-SUCH-CODESET", xterm_caps()),
                  {{"ü", 0x81, "u", false}, {"└", 0xC0, "m", true}}, "unknown");
    // No code set: UTF-8.
    const Charset utf8("", xterm_caps());
    EXPECT_TRUE(utf8.utf8());
    expect_glyphs(utf8, {{"╔", 0xC9, "\xE2\x95\x94", false}, {"ä", 0x84, "\xC3\xA4", false}},
                  "utf8");
}

// The nearest ASCII of every code page 437 glyph, worked out from the glyphs' Unicode names
// (letters without accents, Greek by transliteration, box drawings by their lines, arrows by
// their direction, shades by density, blocks by where they are), checked against
// iconv's ASCII//TRANSLIT where that gives one column.
constexpr const char* kExpectedAscii[16] = {
    " oo****o#o#*****", "><|!PS-|^v><L-^v",  " !\"#$%&'()*+,-./", "0123456789:;<=>?",
    "@ABCDEFGHIJKLMNO", "PQRSTUVWXYZ[\\]^_", "`abcdefghijklmno",  "pqrstuvwxyz{|}~^",
    "CueaaaaceeeiiiAA", "EaAooouuyOUcLYPf",  "aiounNao?--%%!<>",  ".:#|++++++|+++++",
    "++++-++++++++=++", "+++++++++++#_[]\"", "asGpSsutFTOd8fen",  "=+><()/~o..vn2o ",
};

// The VT100 line-drawing character whose picture is nearest each glyph, where xterm's set has
// one (blank: none): the boxes with double lines as single ones, the shades as the checker
// board, the half blocks as the top and bottom scan lines, ■ and ♦ as the diamond.
constexpr const char* kExpectedXtermAcs[16] = {
    "    `  ~        ", "                ", "                ", "                ",
    "                ", "                ", "                ", "                ",
    "                ", "            }   ", "                ", "aa xuuukkuxkjjjk",
    "mvwtqnttmlvwtqnv", "vwwmmllnnjl s  o", "   {            ", " gzy    f~~   ` ",
};
// What screen's set has besides: the arrows and the block.
constexpr std::pair<uint8_t, char> kExpectedScreenAcs[] = {
    {0x10, '+'}, {0x11, ','}, {0x18, '-'}, {0x19, '.'}, {0x1A, '+'},
    {0x1B, ','}, {0x1E, '-'}, {0x1F, '.'}, {0xB2, '0'}, {0xDB, '0'},
};
// The glyphs ISO-8859-1 has, and its bytes for them (Python's cp437 and latin-1 codecs).
constexpr std::pair<uint8_t, uint8_t> kExpectedLatin1[] = {
    {0x14, 0xB6}, {0x15, 0xA7}, {0x80, 0xC7}, {0x81, 0xFC}, {0x82, 0xE9}, {0x83, 0xE2},
    {0x84, 0xE4}, {0x85, 0xE0}, {0x86, 0xE5}, {0x87, 0xE7}, {0x88, 0xEA}, {0x89, 0xEB},
    {0x8A, 0xE8}, {0x8B, 0xEF}, {0x8C, 0xEE}, {0x8D, 0xEC}, {0x8E, 0xC4}, {0x8F, 0xC5},
    {0x90, 0xC9}, {0x91, 0xE6}, {0x92, 0xC6}, {0x93, 0xF4}, {0x94, 0xF6}, {0x95, 0xF2},
    {0x96, 0xFB}, {0x97, 0xF9}, {0x98, 0xFF}, {0x99, 0xD6}, {0x9A, 0xDC}, {0x9B, 0xA2},
    {0x9C, 0xA3}, {0x9D, 0xA5}, {0xA0, 0xE1}, {0xA1, 0xED}, {0xA2, 0xF3}, {0xA3, 0xFA},
    {0xA4, 0xF1}, {0xA5, 0xD1}, {0xA6, 0xAA}, {0xA7, 0xBA}, {0xA8, 0xBF}, {0xAA, 0xAC},
    {0xAB, 0xBD}, {0xAC, 0xBC}, {0xAD, 0xA1}, {0xAE, 0xAB}, {0xAF, 0xBB}, {0xE1, 0xDF},
    {0xE6, 0xB5}, {0xF1, 0xB1}, {0xF6, 0xF7}, {0xF8, 0xB0}, {0xFA, 0xB7}, {0xFD, 0xB2},
    {0xFF, 0xA0},
};

TEST(CharsetTest, EveryGlyphInLatin1AndAscii) {
    using pc::term::CharsetMode;
    const struct {
        const char* name;
        TermCaps caps;
        bool screen;
    } terminals[] = {{"xterm", xterm_caps(), false},
                     {"screen", screen_caps(), true},
                     {"no line-drawing set", TermCaps{}, false}};
    for (const auto& t : terminals) {
        for (const CharsetMode mode : {CharsetMode::Latin1, CharsetMode::Ascii}) {
            const bool latin1 = mode == CharsetMode::Latin1;
            const Charset set(mode, t.caps);
            SCOPED_TRACE(std::string(t.name) + (latin1 ? " latin1" : " ascii"));
            EXPECT_FALSE(set.utf8());
            EXPECT_EQ(set.acs_on(), t.caps.smacs);
            EXPECT_EQ(set.acs_enable(), t.caps.enacs);
            for (int b = 0; b < 256; ++b) {
                char want = kExpectedAscii[b / 16][b % 16];
                bool acs = false;
                if (!t.caps.smacs.empty()) {
                    const char name = kExpectedXtermAcs[b / 16][b % 16];
                    if (name != ' ') want = name, acs = true;
                    for (const auto& [ch, screen_name] : kExpectedScreenAcs)
                        if (t.screen && ch == b) want = screen_name, acs = true;
                }
                for (const auto& [ch, byte] : kExpectedLatin1)
                    if (latin1 && ch == b) want = char(byte), acs = false;
                const pc::term::Glyph& g = set.glyph(uint8_t(b));
                EXPECT_EQ(std::string(g.bytes.data(), g.len), std::string(1, want))
                    << "glyph " << std::hex << b;
                EXPECT_EQ(g.line_drawing, acs) << "glyph " << std::hex << b;
            }
            // The same as the locale's code set through iconv.
            const Charset by_iconv(latin1 ? "ISO-8859-1" : "ANSI_X3.4-1968", t.caps);
            for (int b = 0; b < 256; ++b) {
                const pc::term::Glyph &g = set.glyph(uint8_t(b)), &h = by_iconv.glyph(uint8_t(b));
                EXPECT_EQ(std::string(g.bytes.data(), g.len), std::string(h.bytes.data(), h.len))
                    << "glyph " << std::hex << b;
            }
        }
    }
    EXPECT_TRUE(Charset(CharsetMode::Utf8, xterm_caps()).utf8());
    expect_glyphs(Charset(CharsetMode::Utf8, xterm_caps()),
                  {{"╔", 0xC9, "\xE2\x95\x94", false}, {"█", 0xDB, "\xE2\x96\x88", false}},
                  "utf8 mode");
}

TEST(CharsetTest, EncodeKeepsOneByteAColumn) {
    EXPECT_EQ(Charset("ISO-8859-1", {}).encode("groß 80 × 25"), "gro\xDF 80 \xD7 25");
    EXPECT_EQ(Charset("ANSI_X3.4-1968", {}).encode("groß 80 × 25 €"), "gros 80 x 25 ?");
    EXPECT_EQ(Charset().encode("groß ×"), "groß ×");
    using pc::term::CharsetMode;
    EXPECT_EQ(Charset(CharsetMode::Latin1, {}).encode("groß 80 × 25 € ─"),
              "gro\xDF 80 \xD7 25 ? -");
    EXPECT_EQ(Charset(CharsetMode::Ascii, {}).encode("Größe 80 × 25 €\n"), "Grose 80 x 25 ?\n");
    EXPECT_EQ(Charset(CharsetMode::Utf8, {}).encode("groß ×"), "groß ×");
}

TEST(TerminfoTest, RefusesTerminalsThatCannotPlaceTheCursor) {
    TermCaps no_cup;
    no_cup.found = true;
    no_cup.cursor_addressing = false;
    const TermCaps none;
    struct Case {
        const char* term;
        // A reference may bind to the temporary from xterm_caps() because brace initialization of
        // an aggregate extends its life to that of the array. A constructor taking the reference
        // would leave it dangling.
        const TermCaps& caps;
        bool refused;
    } cases[] = {
        {"dumb", no_cup, true},
        {"dumb", none, true},  // refused also where the database lacks it
        {"glass-tty", no_cup, true},
        {"xterm-256color", xterm_caps(), false},
        {"no-such-terminal", none, false},  // taken as xterm-like
        {nullptr, none, false},
    };
    for (const Case& c : cases) {
        const std::string m = pc::term::terminal_refusal(c.term, c.caps);
        EXPECT_EQ(!m.empty(), c.refused) << (c.term ? c.term : "-");
        // The null term is among the accepted cases, so it never reaches the string concatenation
        // below, which would be undefined for it.
        if (c.refused) {
            EXPECT_NE(m.find(std::string("TERM=") + c.term), std::string::npos) << m;
        }
    }
}

TEST(TerminfoTest, ReadsTheDatabase) {
    const TermCaps dumb = pc::term::terminfo_caps("dumb");
    EXPECT_TRUE(dumb.found);
    EXPECT_FALSE(dumb.cursor_addressing);
    const TermCaps xterm = pc::term::terminfo_caps("xterm-256color");
    EXPECT_TRUE(xterm.found);
    EXPECT_TRUE(xterm.cursor_addressing);
    EXPECT_EQ(xterm.smacs, "\x1b(0");
    EXPECT_EQ(xterm.rmacs, "\x1b(B");
    // Looks for one run of pairs only, so the rest of acsc may differ between databases.
    EXPECT_NE(xterm.acsc.find("qqrr"), std::string::npos);
    // vt100 switches by SO and SI.
    const TermCaps vt100 = pc::term::terminfo_caps("vt100");
    EXPECT_EQ(vt100.smacs, "\x0e");
    EXPECT_EQ(vt100.rmacs, "\x0f");
    const TermCaps unknown = pc::term::terminfo_caps("no-such-terminal-kaldo");
    EXPECT_FALSE(unknown.found);
    // A missing entry does not count as a missing cursor capability; only found tells the two
    // apart.
    EXPECT_TRUE(unknown.cursor_addressing);
    EXPECT_FALSE(pc::term::terminfo_caps("").found);
}

TEST(LocaleTest, OnlyAnInstalledLocaleThatIsNotUtf8GivesACodeSet) {
    const char* saved = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the pointer from getenv; afterwards saved serves only
    // as a flag.
    const std::string keep = saved ? saved : "";
    // An empty result makes Charset use UTF-8, so even C and POSIX, whose own code set is ASCII,
    // lead there.
    for (const char* name : {"C", "POSIX", "C.UTF-8", "xx_NO.ISO-8859-1"}) {
        setenv("LC_ALL", name, 1);
        EXPECT_EQ(pc::term::locale_codeset(), "") << name;
    }
    // A variable that was unset is removed again rather than left as an empty string.
    if (saved)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

}  // namespace
