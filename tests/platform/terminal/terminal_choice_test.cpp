// What the host makes of the terminal before it takes it over: the colours by their
// precedence, the mouse and the alternate screen from terminfo (the entries of Debian's
// ncurses-base and ncurses-term), and the characters from --charset, the locale and the probe.
#include "platform/terminal/terminal_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using pc::CharsetChoice;
using pc::ColorMode;
using pc::term::LocaleKind;
using pc::term::TerminalInfo;
using pc::term::TerminalPlan;

TEST(DetectTerminalTest, FromTermAndColortermWithoutTerminfo) {
    struct Case {
        ColorMode requested;
        const char *term, *colorterm;
        ColorMode colors;
        bool linux_console;
    } cases[] = {
        {ColorMode::Auto, "xterm-256color", nullptr, ColorMode::Palette256, false},
        {ColorMode::Auto, "tmux-256color", "", ColorMode::Palette256, false},
        {ColorMode::Auto, "xterm", "truecolor", ColorMode::Truecolor, false},
        {ColorMode::Auto, "xterm-256color", "24bit", ColorMode::Truecolor, false},
        {ColorMode::Auto, "xterm", "yes", ColorMode::Ansi16, false},
        {ColorMode::Auto, nullptr, nullptr, ColorMode::Ansi16, false},
        {ColorMode::Auto, "linux", nullptr, ColorMode::Ansi16, true},
        {ColorMode::Auto, "linux", "truecolor", ColorMode::Ansi16, true},
        {ColorMode::Auto, "linux-16color", nullptr, ColorMode::Ansi16, true},
        {ColorMode::Palette256, "linux", nullptr, ColorMode::Palette256, true},
        {ColorMode::Ansi16, "xterm-256color", "truecolor", ColorMode::Ansi16, false},
        {ColorMode::Truecolor, "vt100", nullptr, ColorMode::Truecolor, false},
    };
    for (const Case& c : cases) {
        const TerminalInfo t = pc::term::detect_terminal(c.requested, c.term, c.colorterm);
        EXPECT_EQ(t.colors, c.colors)
            << (c.term ? c.term : "-") << " / " << (c.colorterm ? c.colorterm : "-");
        EXPECT_EQ(t.linux_console, c.linux_console) << (c.term ? c.term : "-");
    }
}

TerminalPlan plan_for(const char* term, const char* colorterm = nullptr,
                      ColorMode colors = ColorMode::Auto) {
    pc::Options options;
    options.colors = colors;
    return pc::term::plan_terminal(options, term, colorterm, pc::term::terminfo_features(term),
                                   LocaleKind::Utf8, pc::term::terminfo_caps(term));
}

// The precedence: --colors, COLORTERM, terminfo's RGB or Tc, terminfo's colors; the direct-colour
// question only where nothing but the colour count has decided, and never where there is none.
TEST(TerminalPlanTest, ColoursMouseAndAlternateScreenFromTerminfo) {
    struct Case {
        const char* term;
        const char* colorterm;
        ColorMode requested;
        ColorMode colors;
        bool mono, mouse, alternate, ask;
    } cases[] = {
        // colors#256 without "256color" in its name.
        {"alacritty", nullptr, ColorMode::Auto, ColorMode::Palette256, false, true, true, true},
        {"xterm-256color", nullptr, ColorMode::Auto, ColorMode::Palette256, false, true, true,
         true},
        {"xterm", nullptr, ColorMode::Auto, ColorMode::Ansi16, false, true, true, true},
        // RGB, and kitty's Tc: direct colour without asking.
        {"xterm-direct", nullptr, ColorMode::Auto, ColorMode::Truecolor, false, true, true, false},
        {"xterm-kitty", nullptr, ColorMode::Auto, ColorMode::Truecolor, false, true, true, false},
        // No colours, no alternate screen, no mouse: the monochrome display, asked nothing.
        {"vt100", nullptr, ColorMode::Auto, ColorMode::None, true, false, false, false},
        {"vt220", nullptr, ColorMode::Auto, ColorMode::None, true, false, false, false},
        // The Linux console: 16 colours, no smcup, the mouse through gpm (kmous).
        {"linux", nullptr, ColorMode::Auto, ColorMode::Ansi16, false, true, false, false},
        // Above terminfo: COLORTERM and --colors.
        {"vt100", "truecolor", ColorMode::Auto, ColorMode::Truecolor, false, false, false, false},
        {"vt100", nullptr, ColorMode::Ansi16, ColorMode::Ansi16, false, false, false, false},
        {"xterm-direct", nullptr, ColorMode::Palette256, ColorMode::Palette256, false, true, true,
         false},
        // No entry at all: taken as an xterm, by its name.
        {"no-such-terminal-256color", nullptr, ColorMode::Auto, ColorMode::Palette256, false, true,
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " / " + (c.colorterm ? c.colorterm : "-"));
        if (std::string(c.term) != "no-such-terminal-256color") {
            ASSERT_TRUE(pc::term::terminfo_features(c.term).found)
                << "no terminfo entry (Debian: ncurses-base, ncurses-term)";
        }
        const TerminalPlan p = plan_for(c.term, c.colorterm, c.requested);
        EXPECT_EQ(p.terminal.colors, c.colors);
        EXPECT_EQ(p.mono, c.mono);
        EXPECT_EQ(p.mouse, c.mouse);
        EXPECT_EQ(p.alternate_screen, c.alternate);
        EXPECT_EQ(p.ask_direct_colour, c.ask);
    }
}

// A glyph of code page 437 as the charset sends it.
std::string sent(const pc::term::Charset& cs, uint8_t ch) {
    const pc::term::Glyph& g = cs.glyph(ch);
    return std::string(g.bytes.data(), g.len);
}

TEST(TerminalPlanTest, TheCharsetFromTheOptionTheLocaleAndTheProbe) {
    const pc::term::TermCaps caps = pc::term::terminfo_caps("xterm");
    struct Case {
        CharsetChoice choice;
        LocaleKind locale;
        int probe;           // the probe's answer: columns, 0 none
        bool probing;        // the plan asks the terminal
        std::string umlaut;  // what ä (84h) is sent as
    } cases[] = {
        {CharsetChoice::Auto, LocaleKind::Utf8, 0, false, "\xC3\xA4"},
        {CharsetChoice::Auto, LocaleKind::Plain, 0, true, "\xC3\xA4"},  // no answer: as before
        {CharsetChoice::Auto, LocaleKind::Plain, 1, true, "\xC3\xA4"},
        {CharsetChoice::Auto, LocaleKind::Plain, 2, true, "\xE4"},  // an 8-bit terminal
        {CharsetChoice::Utf8, LocaleKind::Plain, 2, false, "\xC3\xA4"},
        {CharsetChoice::Latin1, LocaleKind::Utf8, 0, false, "\xE4"},
        {CharsetChoice::Ascii, LocaleKind::Utf8, 0, false, "a"},
        {CharsetChoice::Ascii, LocaleKind::Plain, 1, false, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.choice)) + "/" + std::to_string(int(c.locale)) + "/" +
                     std::to_string(c.probe));
        pc::Options options;
        options.charset = c.choice;
        const TerminalPlan p = pc::term::plan_terminal(
            options, "xterm", nullptr, pc::term::terminfo_features("xterm"), c.locale, caps);
        EXPECT_EQ(p.probe_charset, c.probing);
        const pc::term::Charset cs = pc::term::choose_charset(c.choice, c.locale, c.probe, caps);
        EXPECT_EQ(sent(cs, 0x84), c.umlaut);
        // Boxes: UTF-8, or the line-drawing set.
        EXPECT_EQ(cs.utf8(), c.umlaut.size() == 2);
        EXPECT_EQ(cs.glyph(0xC4).line_drawing, !cs.utf8());
    }
}

TEST(LocaleKindTest, CAndPosixAreToldFromUtf8) {
    const char* old = std::getenv("LC_ALL");
    const std::string saved = old ? old : "";
    struct Case {
        const char* lc_all;
        LocaleKind kind;
    } cases[] = {
        {"C", LocaleKind::Plain},
        {"POSIX", LocaleKind::Plain},
        {"C.UTF-8", LocaleKind::Utf8},
        {"xx_XX.UTF-8", LocaleKind::Plain},  // not installed: the program runs in C
    };
    for (const Case& c : cases) {
        setenv("LC_ALL", c.lc_all, 1);
        EXPECT_EQ(pc::term::locale_kind(), c.kind) << c.lc_all;
    }
    if (old)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

}  // namespace
