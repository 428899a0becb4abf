/*
 * Checks which bytes a terminal gets for a code page 437 character, given the name of a code set
 * and the terminal's capabilities, and how those two inputs are read from the locale and from
 * terminfo. The glyph tests fill a TermCaps by hand, build a Charset from it and compare single
 * glyphs through expect_glyphs, so they need no terminfo entry. The database test relies on the
 * installed entries for dumb, xterm-256color and vt100. The locale test changes LC_ALL for the
 * whole process and puts it back at its end.
 */
#include "platform/terminal/terminal_charset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

TEST(CharsetTest, EncodeKeepsOneByteAColumn) {
    // The input is UTF-8, so the two bytes of ß become the single DFh. The space after each hex
    // escape also ends it; a digit directly behind would be read as part of the escape.
    EXPECT_EQ(Charset("ISO-8859-1", {}).encode("groß 80 × 25"), "gro\xDF 80 \xD7 25");
    // What ASCII lacks becomes one similar character, or ? where there is none, so the columns
    // still match the byte count.
    EXPECT_EQ(Charset("ANSI_X3.4-1968", {}).encode("groß 80 × 25 €"), "gros 80 x 25 ?");
    EXPECT_EQ(Charset().encode("groß ×"), "groß ×");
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
