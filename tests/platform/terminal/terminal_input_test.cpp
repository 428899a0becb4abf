// The terminal input decoder: byte sequences of the terminals we meet, as PC input.
#include "platform/terminal/terminal_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace pc::term {
namespace {

using Events = std::vector<InputEvent>;

Events drain(Decoder& d) {
    Events out;
    InputEvent e;
    while (d.next(e))
        out.push_back(e);
    return out;
}

std::string describe(const InputEvent& e) {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "{kind %d ks %04X mods %d%d%d live %d sides %d caps %d num %d col %u row %u "
                  "buttons %u motion %d value %d}",
                  e.kind, e.keystroke, e.mods.shift, e.mods.ctrl, e.mods.alt, e.mods_live,
                  e.shift_keys, e.caps_lock, e.num_lock, e.col, e.row, e.buttons, e.motion,
                  e.value);
    return buf;
}

std::string describe(const Events& events) {
    std::string s;
    for (const auto& e : events)
        s += describe(e) + " ";
    return s;
}

// Feeds the bytes at once and again one byte at a time: both must give the same events.
// With timeout, the host's Esc timeout passes at the end.
Events decode(std::string_view bytes, bool kitty = false, bool timeout = false, bool rxvt = false) {
    Decoder whole, bytewise;
    whole.set_kitty(kitty);
    bytewise.set_kitty(kitty);
    whole.set_rxvt(rxvt);
    bytewise.set_rxvt(rxvt);
    whole.feed(bytes.data(), bytes.size());
    Events a = drain(whole);
    for (char c : bytes) {
        bytewise.feed(&c, 1);
        EXPECT_LE(bytewise.buffered(), Decoder::kMaxSequence);
    }
    Events b = drain(bytewise);
    EXPECT_EQ(describe(a), describe(b))
        << "split feed differs for " << testing::PrintToString(bytes);
    if (timeout) {
        whole.timeout();
        for (const auto& e : drain(whole))
            a.push_back(e);
    }
    EXPECT_FALSE(whole.waiting()) << testing::PrintToString(bytes);
    return a;
}

// The keystrokes of the Key events.
std::vector<uint16_t> keys(const Events& events) {
    std::vector<uint16_t> out;
    for (const auto& e : events) {
        if (e.kind == InputEvent::Key) out.push_back(e.keystroke);
    }
    return out;
}

std::vector<uint16_t> keys_of(std::string_view bytes, bool kitty = false) {
    return keys(decode(bytes, kitty));
}

struct KeyCase {
    const char* who;
    std::string bytes;
    uint16_t keystroke;
};

std::string esc(std::string_view rest) {
    return "\x1b" + std::string(rest);
}

// The keys the installer tests, as each terminal family sends them.
TEST(TerminalInputTest, KeysOfEveryTerminal) {
    const KeyCase cases[] = {
        {"all", "\t", 0x0F09},
        {"all", "\r", 0x1C0D},
        {"all: Ctrl+J, pasted lines", "\n", 0x1C0D},
        {"xterm VTE Konsole kitty alacritty tmux rxvt", esc("[Z"), 0x0F00},
        {"Linux console", esc("\t"), 0x0F00},
        {"xterm VTE Konsole kitty alacritty tmux", esc("OP"), 0x3B00},
        {"kitty (disambiguated)", esc("[P"), 0x3B00},
        {"Linux console", esc("[[A"), 0x3B00},
        {"rxvt", esc("[11~"), 0x3B00},
        {"Linux console", esc("[[E"), 0x3F00},
        {"xterm rxvt tmux", esc("[15~"), 0x3F00},
        {"all", esc("[19~"), 0x4200},
        {"all", esc("[20~"), 0x4300},
        {"all", esc("[21~"), 0x4400},
        {"xterm VTE kitty alacritty", esc("[H"), 0x4700},
        {"xterm (application cursor keys)", esc("OH"), 0x4700},
        {"tmux Linux console", esc("[1~"), 0x4700},
        {"rxvt", esc("[7~"), 0x4700},
        {"all", esc("[A"), 0x4800},
        {"application cursor keys", esc("OA"), 0x4800},
        {"all", esc("[5~"), 0x4900},
        {"all", esc("[D"), 0x4B00},
        {"application cursor keys", esc("OD"), 0x4B00},
        {"all", esc("[C"), 0x4D00},
        {"xterm VTE kitty alacritty", esc("[F"), 0x4F00},
        {"application cursor keys", esc("OF"), 0x4F00},
        {"tmux Linux console", esc("[4~"), 0x4F00},
        {"rxvt", esc("[8~"), 0x4F00},
        {"all", esc("[B"), 0x5000},
        {"all", esc("[6~"), 0x5100},
        {"xterm VTE kitty alacritty tmux", esc("[1;3P"), 0x6800},
        {"Konsole", esc("O3P"), 0x6800},
        {"all", esc("[2~"), 0x5200},
        {"all", esc("[3~"), 0x5300},
        {"all", "\x7f", 0x0E08},
        {"xterm Ctrl+Backspace, VERASE ^H", "\x08", 0x0E08},
        {"xterm (application keypad)", esc("OM"), 0x1C0D},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keys_of(c.bytes), std::vector<uint16_t>{c.keystroke})
            << c.who << ": " << testing::PrintToString(c.bytes);
    }
}

// F1-F12 with Shift, Ctrl and Alt in the forms of xterm, Konsole and rxvt.
TEST(TerminalInputTest, FunctionKeysWithModifiers) {
    // Scan codes per key: plain, Shift, Ctrl, Alt.
    const uint8_t scans[12][4] = {
        {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
        {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
        {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
        {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
    };
    const int tilde[12] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    const int xterm_mod[4] = {1, 2, 5, 3};  // none, Shift, Ctrl, Alt
    for (int f = 0; f < 12; ++f) {
        for (int m = 0; m < 4; ++m) {
            const uint16_t want = static_cast<uint16_t>(scans[f][m] << 8);
            std::string xterm;
            if (f < 4) {
                xterm = m == 0 ? esc(std::string("O") + "PQRS"[f])
                               : esc("[1;" + std::to_string(xterm_mod[m]) + "PQRS"[f]);
            } else {
                xterm = esc("[" + std::to_string(tilde[f]) +
                            (m == 0 ? "" : ";" + std::to_string(xterm_mod[m])) + "~");
            }
            EXPECT_EQ(keys_of(xterm), std::vector<uint16_t>{want}) << "F" << f + 1 << " m" << m;
            // kitty sends F3 as CSI 13 ; m ~ because CSI 1 ; m R is a cursor report.
            const std::string tilde_form =
                esc("[" + std::to_string(tilde[f]) + ";" + std::to_string(xterm_mod[m]) + "~");
            EXPECT_EQ(keys_of(tilde_form), std::vector<uint16_t>{want}) << tilde_form;
            if (f < 4 && m > 0) {
                const std::string konsole = esc("O" + std::to_string(xterm_mod[m]) + "PQRS"[f]);
                EXPECT_EQ(keys_of(konsole), std::vector<uint16_t>{want}) << konsole;
            }
        }
        // rxvt: Ctrl+Fn = CSI n ^.
        const uint16_t ctrl = static_cast<uint16_t>(scans[f][2] << 8);
        EXPECT_EQ(keys_of(esc("[" + std::to_string(tilde[f]) + "^")), std::vector<uint16_t>{ctrl});
    }
    // rxvt and the Linux console give Shift+F3..F10 the codes of F13..F20.
    const std::pair<int, uint16_t> rxvt_shift[] = {{25, 0x5600}, {26, 0x5700}, {28, 0x5800},
                                                   {29, 0x5900}, {31, 0x5A00}, {32, 0x5B00},
                                                   {33, 0x5C00}, {34, 0x5D00}};
    for (const auto& [code, want] : rxvt_shift) {
        EXPECT_EQ(keys_of(esc("[" + std::to_string(code) + "~")), std::vector<uint16_t>{want});
    }
    EXPECT_EQ(keys_of(esc("[23$")), std::vector<uint16_t>{0x8700});  // rxvt Shift+F11
    EXPECT_EQ(keys_of(esc("[24@")), std::vector<uint16_t>{0x8A00});  // Ctrl+Shift+F12: Ctrl
}

TEST(TerminalInputTest, CursorBlockWithModifiers) {
    const KeyCase cases[] = {
        {"xterm Ctrl+Up", esc("[1;5A"), 0x8D00},
        {"xterm Alt+Left", esc("[1;3D"), 0x9B00},
        {"xterm Shift+Down", esc("[1;2B"), 0x5000},
        {"xterm Ctrl+Home", esc("[1;5H"), 0x7700},
        {"xterm Alt+End", esc("[1;3F"), 0x9F00},
        {"xterm Ctrl+PgUp", esc("[5;5~"), 0x8400},
        {"xterm Ctrl+PgDn", esc("[6;5~"), 0x7600},
        {"xterm Alt+Del", esc("[3;3~"), 0xA300},
        {"xterm Ctrl+Ins", esc("[2;5~"), 0x9200},
        {"xterm Ctrl+Shift+Right", esc("[1;6C"), 0x7400},
        {"rxvt Shift+Up", esc("[a"), 0x4800},
        {"rxvt Ctrl+Up", esc("Oa"), 0x8D00},
        {"rxvt Ctrl+Left", esc("Od"), 0x7300},
        {"rxvt Ctrl+Home", esc("[7^"), 0x7700},
        {"rxvt Shift+End", esc("[8$"), 0x4F00},
        {"rxvt Ctrl+Del", esc("[3^"), 0x9300},
        {"Konsole Ctrl+keypad 5", esc("[1;5E"), 0x8F00},
        {"Shift+keypad 5", esc("[1;2E"), 0x4C35},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keys_of(c.bytes), std::vector<uint16_t>{c.keystroke})
            << c.who << ": " << testing::PrintToString(c.bytes);
    }
    // Keypad 5 alone gives no keystroke on a PC.
    EXPECT_TRUE(keys_of(esc("[E")).empty());
    EXPECT_TRUE(keys_of(esc("[G")).empty());
}

TEST(TerminalInputTest, ModifiersOfLegacyKeys) {
    const auto up = decode(esc("[1;7A"));  // Ctrl+Alt
    ASSERT_EQ(up.size(), 1u);
    EXPECT_TRUE(up[0].mods.ctrl && up[0].mods.alt && !up[0].mods.shift);
    EXPECT_FALSE(up[0].mods_live);
    const auto tab = decode(esc("[Z"));
    ASSERT_EQ(tab.size(), 1u);
    EXPECT_TRUE(tab[0].mods.shift);
    const auto ctrl_c = decode("\x03");
    ASSERT_EQ(ctrl_c.size(), 1u);
    EXPECT_EQ(ctrl_c[0].keystroke, 0x2E03);
    EXPECT_TRUE(ctrl_c[0].mods.ctrl);
    const auto alt_o = decode(esc("o"));
    ASSERT_EQ(alt_o.size(), 1u);
    EXPECT_TRUE(alt_o[0].mods.alt && !alt_o[0].mods.ctrl);
    const auto plain = decode("a");
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_FALSE(plain[0].mods.shift || plain[0].mods.ctrl || plain[0].mods.alt);
}

TEST(TerminalInputTest, ControlBytesAreCtrlLetters) {
    for (uint8_t b = 1; b <= 26; ++b) {
        if (b == 8 || b == 9 || b == 10 || b == 13) continue;  // Backspace, Tab, Enter
        const char c = static_cast<char>(b);
        const auto got = keys_of(std::string_view(&c, 1));
        ASSERT_EQ(got.size(), 1u) << int(b);
        EXPECT_EQ(got[0] & 0xFF, b) << int(b);
        // The letter's scan code, as Ctrl+letter on the PC.
        const char letter = static_cast<char>('a' + b - 1);
        EXPECT_EQ(got[0] >> 8, keys_of(std::string(1, letter))[0] >> 8) << letter;
    }
    EXPECT_EQ(keys_of(std::string(1, '\0')), std::vector<uint16_t>{0x3920});  // Ctrl+Space
    EXPECT_EQ(keys_of("\x1c\x1d\x1e\x1f"), (std::vector<uint16_t>{0x2B1C, 0x1B1D, 0x071E, 0x0C1F}));
}

TEST(TerminalInputTest, AltLettersAndDigits) {
    // The Alt code of every letter and digit (256 + scan).
    const std::pair<char, int> table[] = {
        {'a', 286}, {'b', 304}, {'c', 302}, {'d', 288}, {'e', 274}, {'f', 289},
        {'g', 290}, {'h', 291}, {'i', 279}, {'j', 292}, {'k', 293}, {'l', 294},
        {'m', 306}, {'n', 305}, {'o', 280}, {'p', 281}, {'q', 272}, {'r', 275},
        {'s', 287}, {'t', 276}, {'u', 278}, {'v', 303}, {'w', 273}, {'x', 301},
        {'y', 277}, {'z', 300}, {'0', 385}, {'1', 376}, {'2', 377}, {'3', 378},
        {'4', 379}, {'5', 380}, {'6', 381}, {'7', 382}, {'8', 383}, {'9', 384},
    };
    for (const auto& [ch, code] : table) {
        const uint16_t want = static_cast<uint16_t>((code - 256) << 8);
        const auto lower = decode(esc(std::string(1, ch)));
        ASSERT_EQ(keys(lower), std::vector<uint16_t>{want}) << ch;
        EXPECT_TRUE(lower[0].mods.alt) << ch;
        if (ch >= 'a') {
            // ESC O and ESC P start sequences: alone they are Alt+O / Alt+P on the timeout.
            const char upper = static_cast<char>(ch - 32);
            const bool introducer = upper == 'O' || upper == 'P';
            EXPECT_EQ(keys(decode(esc(std::string(1, upper)), false, introducer)),
                      std::vector<uint16_t>{want})
                << upper;
        }
    }
    EXPECT_EQ(keys_of(esc("\r")), std::vector<uint16_t>{0x1C00});    // Alt+Enter
    EXPECT_EQ(keys_of(esc("\x7f")), std::vector<uint16_t>{0x0E00});  // Alt+Backspace
    EXPECT_EQ(keys_of(esc("\x08")), std::vector<uint16_t>{0x0E00});
    EXPECT_EQ(keys(decode(esc("\x1b"), false, true)), std::vector<uint16_t>{0x0100});  // Alt+Esc
    // Alt typed fast before other keys: each stays its own key.
    EXPECT_EQ(keys_of(esc("dx") + esc("t")), (std::vector<uint16_t>{0x2000, 0x2D78, 0x1400}));
}

TEST(TerminalInputTest, LoneEscapeNeedsTheTimeout) {
    Decoder d;
    d.feed("\x1b", 1);
    EXPECT_TRUE(d.waiting());
    EXPECT_TRUE(drain(d).empty());
    d.timeout();
    EXPECT_FALSE(d.waiting());
    EXPECT_EQ(keys(drain(d)), std::vector<uint16_t>{0x011B});

    // The rest of the sequence comes before the timeout: one key.
    d.feed("\x1b", 1);
    d.feed("[A", 2);
    EXPECT_FALSE(d.waiting());
    EXPECT_EQ(keys(drain(d)), std::vector<uint16_t>{0x4800});

    // ESC [ and ESC O with nothing after them are Alt+[ and Alt+O once the time is up.
    for (const char* s : {"\x1b[", "\x1bO"}) {
        d.feed(s, 2);
        EXPECT_TRUE(d.waiting());
        EXPECT_TRUE(drain(d).empty());
        d.timeout();
        const auto got = drain(d);
        ASSERT_EQ(got.size(), 1u) << s;
        EXPECT_EQ(got[0].keystroke, s[1] == '[' ? 0x1A00 : 0x1800);
        EXPECT_TRUE(got[0].mods.alt);
    }

    // Two Esc presses read apart are two Esc keys.
    d.feed("\x1b", 1);
    d.timeout();
    d.feed("\x1b", 1);
    d.timeout();
    EXPECT_EQ(keys(drain(d)), (std::vector<uint16_t>{0x011B, 0x011B}));

    // An unfinished report cut off by the timeout is dropped, and the next key is whole.
    d.feed("\x1b[1;", 4);
    d.timeout();
    d.feed("q", 1);
    EXPECT_EQ(keys(drain(d)), std::vector<uint16_t>{0x1071});
}

TEST(TerminalInputTest, TextInCodePage437) {
    // ä ö ü Ä Ö Ü ß § ° é and a box character: their code page 437 bytes, scan code 0.
    EXPECT_EQ(keys_of("äöüÄÖÜß§°é─"), (std::vector<uint16_t>{0x84, 0x94, 0x81, 0x8E, 0x99, 0x9A,
                                                             0xE1, 0x15, 0xF8, 0x82, 0xC4}));
    EXPECT_EQ(keys_of("β"), std::vector<uint16_t>{0xE1});
    // No code page 437 code: dropped, the neighbours stay.
    EXPECT_EQ(keys_of("a€b😀c\u0085d"), (std::vector<uint16_t>{0x1E61, 0x3062, 0x2E63, 0x2064}));
    // xterm's 8-bit meta turns Alt+a into á: that is text, not Alt.
    const auto meta = decode("\xc3\xa1");
    ASSERT_EQ(meta.size(), 1u);
    EXPECT_EQ(meta[0].keystroke, 0xA0);
    EXPECT_FALSE(meta[0].mods.alt);
}

TEST(TerminalInputTest, BadUtf8IsDroppedWithoutLosingKeys) {
    const char* bad[] = {
        "\xc0\xaf",          // overlong '/'
        "\xe0\x80\xaf",      // overlong, three bytes
        "\xed\xa0\x80",      // a surrogate
        "\xf4\x90\x80\x80",  // beyond U+10FFFF
        "\xf8\x88\x80\x80",  // five-byte lead
        "\x80\xbf",          // continuation bytes alone
        "\xc3",              // cut short by the next character
        "\xe2\x82",
        "\xff\xfe",
    };
    for (const char* b : bad) {
        EXPECT_EQ(keys_of(std::string(b) + "x"), std::vector<uint16_t>{0x2D78})
            << testing::PrintToString(std::string(b));
    }
    // Cut short at the end: waits, then the timeout drops it.
    Decoder d;
    d.feed("\xe2\x82", 2);
    EXPECT_TRUE(d.waiting());
    d.timeout();
    EXPECT_FALSE(d.waiting());
    EXPECT_TRUE(drain(d).empty());
    // Alt with a character beyond ASCII: the PC has no Alt code for it.
    EXPECT_TRUE(keys_of(esc("ä")).empty());
}

// kitty with flags 1|2|8: every key, modifiers alone and releases are reported.
TEST(TerminalInputTest, KittyAltAloneGivesTwoModifierChanges) {
    for (const std::string& release : {esc("[57443;1:3u"), esc("[57443;3:3u")}) {
        // Newer terminals report the state after the event, older ones before it.
        for (const std::string& press : {esc("[57443;3u"), esc("[57443;1u")}) {
            const auto got = decode(press + esc("[57443;3:2u") + release, true);
            ASSERT_EQ(got.size(), 2u) << describe(got);
            EXPECT_EQ(got[0].kind, InputEvent::Modifiers);
            EXPECT_TRUE(got[0].mods.alt && got[0].mods_live);
            EXPECT_EQ(got[1].kind, InputEvent::Modifiers);
            EXPECT_FALSE(got[1].mods.alt);
        }
    }
    // Right Alt likewise; AltGr is not the PC's Alt.
    EXPECT_EQ(decode(esc("[57449;3u"), true).at(0).mods.alt, true);
    EXPECT_TRUE(decode(esc("[57453u") + esc("[57453;1:3u"), true).empty());
}

TEST(TerminalInputTest, KittyKeysCarryTheModifiersHeld) {
    // Alt down, a, a up, Alt up.
    const auto got =
        decode(esc("[57443;3u") + esc("[97;3u") + esc("[97;3:3u") + esc("[57443;1:3u"), true);
    ASSERT_EQ(got.size(), 3u) << describe(got);
    EXPECT_EQ(got[0].kind, InputEvent::Modifiers);
    EXPECT_EQ(got[1].kind, InputEvent::Key);
    EXPECT_EQ(got[1].keystroke, 0x1E00);
    EXPECT_TRUE(got[1].mods.alt && got[1].mods_live);
    EXPECT_EQ(got[2].kind, InputEvent::Modifiers);
    EXPECT_FALSE(got[2].mods.alt);

    // Both Shift keys: the shift byte's two bits.
    const auto shifts =
        decode(esc("[57441;2u") + esc("[57447;2u") + esc("[57441;2:3u") + esc("[57447;1:3u"), true);
    ASSERT_EQ(shifts.size(), 4u) << describe(shifts);
    const uint8_t sides[] = {2, 3, 1, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(shifts[i].shift_keys, sides[i]) << i;
        EXPECT_EQ(shifts[i].mods.shift, sides[i] != 0) << i;
    }

    // A report whose modifiers disagree with what was seen wins (a release was lost).
    const auto resync = decode(esc("[57442;5u") + esc("[98u"), true);
    ASSERT_EQ(resync.size(), 2u);
    EXPECT_TRUE(resync[0].mods.ctrl);
    EXPECT_EQ(resync[1].keystroke, 0x3062);
    EXPECT_FALSE(resync[1].mods.ctrl);
    // So does a release of another key.
    const auto release = decode(esc("[57442;5u") + esc("[98;1:3u"), true);
    ASSERT_EQ(release.size(), 2u);
    EXPECT_EQ(release[1].kind, InputEvent::Modifiers);
    EXPECT_FALSE(release[1].mods.ctrl);

    // Caps Lock and Num Lock ride along on every report.
    const auto locks = decode(esc("[97;193u"), true);  // 1 + 64 + 128
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0].keystroke, 0x1E41);
    EXPECT_TRUE(locks[0].caps_lock && locks[0].num_lock);
}

TEST(TerminalInputTest, KittyKeyTable) {
    const KeyCase cases[] = {
        {"a", esc("[97u"), 0x1E61},
        {"a repeated", esc("[97;1:2u"), 0x1E61},
        {"Shift+a", esc("[97;2u"), 0x1E41},
        {"Shift+a with text", esc("[97;2;65u"), 0x1E41},
        {"Shift+1", esc("[49;2u"), 0x0221},
        {"German Shift+2 with its shifted key", esc("[50:34;2u"), 0x2822},
        {"German Shift+2 with text", esc("[50;2;34u"), 0x2822},
        {"AltGr+q with text", esc("[113;1;64u"), 0x0340},
        {"ö", esc("[246u"), 0x94},
        {"Shift+ö", esc("[246;2u"), 0x99},
        {"ß", esc("[223u"), 0xE1},
        {"Ctrl+c", esc("[99;5u"), 0x2E03},
        {"Alt+0", esc("[48;3u"), 0x8100},
        {"Alt+Shift+q", esc("[113;4u"), 0x1000},
        {"Space", esc("[32u"), 0x3920},
        {"Esc", esc("[27u"), 0x011B},
        {"Enter", esc("[13u"), 0x1C0D},
        {"Alt+Enter", esc("[13;3u"), 0x1C00},
        {"Tab", esc("[9u"), 0x0F09},
        {"Shift+Tab", esc("[9;2u"), 0x0F00},
        {"Backspace", esc("[127u"), 0x0E08},
        {"Ctrl+Backspace", esc("[127;5u"), 0x0E7F},
        {"F1", esc("[P"), 0x3B00},
        {"Alt+F1", esc("[1;3P"), 0x6800},
        {"F3", esc("[13~"), 0x3D00},
        {"Ctrl+F5", esc("[15;5~"), 0x6200},
        {"Up", esc("[A"), 0x4800},
        {"Ctrl+Up", esc("[1;5A"), 0x8D00},
        {"PgDn repeated", esc("[6;1:2~"), 0x5100},
        {"keypad 1", esc("[57400u"), 0x0231},
        {"keypad Enter", esc("[57414u"), 0x1C0D},
        {"keypad Home", esc("[57423u"), 0x4700},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keys_of(c.bytes, true), std::vector<uint16_t>{c.keystroke})
            << c.who << ": " << testing::PrintToString(c.bytes);
    }
    // Releases give no key; keys without a PC keystroke (F13, media) give none either.
    for (const std::string& s : {esc("[97;1:3u"), esc("[1;1:3A"), esc("[15;1:3~"), esc("[13;1:3u"),
                                 esc("[57376u"), esc("[57428u")}) {
        EXPECT_TRUE(decode(s, true).empty()) << testing::PrintToString(s);
    }
    // Without the kitty flag (tmux's csi-u keys): the key with its modifiers, nothing live.
    const auto tmux = decode(esc("[97;5u"));
    ASSERT_EQ(tmux.size(), 1u);
    EXPECT_EQ(tmux[0].keystroke, 0x1E01);
    EXPECT_FALSE(tmux[0].mods_live);
    EXPECT_TRUE(decode(esc("[57443;3u")).empty());
    // xterm's modifyOtherKeys form.
    EXPECT_EQ(keys_of(esc("[27;5;99~")), std::vector<uint16_t>{0x2E03});
}

TEST(TerminalInputTest, Replies) {
    auto got = decode(esc("[?11u") + esc("[?62;22;52c") + esc("[8;24;80t"));
    ASSERT_EQ(got.size(), 3u) << describe(got);
    EXPECT_EQ(got[0].kind, InputEvent::KittyReply);
    EXPECT_EQ(got[0].value, 11);
    EXPECT_EQ(got[1].kind, InputEvent::DeviceAttributes);
    EXPECT_EQ(got[2].kind, InputEvent::SizeReply);
    EXPECT_EQ(got[2].col, 80);
    EXPECT_EQ(got[2].row, 24);
    // A cursor position report is no key (only row 1 can be Shift+F3 and friends): below row 1
    // it is a reply with its row and column.
    got = decode(esc("[12;40R") + esc("[1;1R") + esc("[2;3R") + esc("[2R"));
    ASSERT_EQ(got.size(), 2u) << describe(got);
    EXPECT_EQ(got[0].kind, InputEvent::PositionReply);
    EXPECT_EQ(got[0].row, 12);
    EXPECT_EQ(got[0].col, 40);
    EXPECT_EQ(got[1].kind, InputEvent::PositionReply);
    EXPECT_EQ(got[1].row, 2);
    EXPECT_EQ(got[1].col, 3);
    EXPECT_EQ(keys_of(esc("[1;2R")), std::vector<uint16_t>{0x5600});
    // DECRQM answers: the mode and its state.
    got = decode(esc("[?2004;1$y") + esc("[?2026;2$y") + esc("[?2004$y") + esc("[?2004;1 $y"));
    ASSERT_EQ(got.size(), 2u) << describe(got);
    EXPECT_EQ(got[0].kind, InputEvent::ModeReply);
    EXPECT_EQ(got[0].value, 2004);
    EXPECT_EQ(got[0].mode_state, 1);
    EXPECT_EQ(got[1].kind, InputEvent::ModeReply);
    EXPECT_EQ(got[1].value, 2026);
    EXPECT_EQ(got[1].mode_state, 2);
    // Other replies are dropped whole.
    EXPECT_TRUE(decode(esc("[>1;4000;29c") + esc("[4;600;800t")).empty());
}

// DCS answers (XTGETTCAP, DECRQSS) come with their text, ended by ST or BEL, also when split;
// one cut short by another sequence, or too long, is dropped whole; OSC answers are dropped.
TEST(TerminalInputTest, DcsRepliesKeepTheirText) {
    struct Case {
        const char* what;
        std::vector<std::string> parts;  // fed one after the other
        std::vector<std::string> texts;  // the StringReply texts
        std::vector<uint16_t> keys;
    } cases[] = {
        {"ST", {esc("P1+r524742=38") + esc("\\") + "a"}, {"1+r524742=38"}, {0x1E61}},
        {"BEL", {esc("P0$r\x07") + "a"}, {"0$r"}, {0x1E61}},
        {"split at ST", {esc("P1$r0;48;2;1;2;3"), "m\x1b", "\\b"}, {"1$r0;48;2;1;2;3m"}, {0x3062}},
        {"two in one packet",
         {esc("P0+r524742") + esc("\\") + esc("P1$rm") + esc("\\")},
         {"0+r524742", "1$rm"},
         {}},
        {"cut short by a key", {esc("P1+r52") + esc("[A")}, {}, {0x4800}},
        {"too long", {esc("P1$r") + std::string(400, '1') + esc("\\") + "a"}, {}, {0x1E61}},
        {"OSC", {esc("]11;rgb:0000/0000/0000") + esc("\\") + "a"}, {}, {0x1E61}},
    };
    for (const Case& c : cases) {
        Decoder d;
        for (const std::string& part : c.parts)
            d.feed(part.data(), part.size());
        std::vector<std::string> texts;
        std::vector<uint16_t> keys;
        InputEvent e;
        while (d.next(e)) {
            if (e.kind == InputEvent::StringReply) texts.push_back(e.text);
            if (e.kind == InputEvent::Key) keys.push_back(e.keystroke);
        }
        EXPECT_EQ(texts, c.texts) << c.what;
        EXPECT_EQ(keys, c.keys) << c.what;
        EXPECT_FALSE(d.waiting()) << c.what;
    }
}

// ESC right before a whole key sequence: the rxvt family's Alt; elsewhere Esc typed just
// before the key, the two in one packet (quick typing, ssh).
TEST(TerminalInputTest, EscBeforeASequenceIsAltOnlyInRxvt) {
    struct Case {
        std::string bytes;
        uint16_t plain, alt;  // the key alone, with Alt (the PC's scan codes)
    } cases[] = {
        {esc("[21~"), 0x4400, 0x7100},  // F10
        {esc("[11~"), 0x3B00, 0x6800},  // F1 as rxvt sends it
        {esc("OP"), 0x3B00, 0x6800},    // F1 as xterm sends it
        {esc("[A"), 0x4800, 0x9800},    // Up
        {esc("[5~"), 0x4900, 0x9900},   // PgUp
    };
    for (const Case& c : cases) {
        const std::string bytes = esc(c.bytes);
        EXPECT_EQ(keys(decode(bytes, false, false, true)), std::vector<uint16_t>{c.alt})
            << "rxvt " << testing::PrintToString(bytes);
        EXPECT_EQ(keys(decode(bytes)), (std::vector<uint16_t>{0x011B, c.plain}))
            << testing::PrintToString(bytes);
    }
    // ESC ESC alone stays Alt+Esc in both.
    for (const bool rxvt : {false, true})
        EXPECT_EQ(keys(decode(esc("\x1b"), false, true, rxvt)), std::vector<uint16_t>{0x0100});
    for (const char* term : {"rxvt", "rxvt-unicode-256color", "rxvt-256color", "mrxvt"})
        EXPECT_TRUE(rxvt_family(term)) << term;
    for (const char* term : {"xterm-256color", "screen", "tmux-256color", "linux", ""})
        EXPECT_FALSE(rxvt_family(term)) << term;
    EXPECT_FALSE(rxvt_family(nullptr));
}

TEST(TerminalInputTest, SgrMouse) {
    const auto got =
        decode(esc("[<0;10;5M") + esc("[<32;11;5M") + esc("[<2;11;6M") + esc("[<34;12;6M") +
               esc("[<0;12;6m") + esc("[<2;12;6m") + esc("[<35;13;7M"));
    struct Want {
        uint16_t col, row;
        uint8_t buttons;
        bool motion;
    };
    const Want want[] = {{9, 4, 1, false},  {10, 4, 1, true},  {10, 5, 3, false}, {11, 5, 3, true},
                         {11, 5, 2, false}, {11, 5, 0, false}, {12, 6, 0, true}};
    ASSERT_EQ(got.size(), std::size(want)) << describe(got);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, InputEvent::Mouse) << i;
        EXPECT_EQ(got[i].col, want[i].col) << i;
        EXPECT_EQ(got[i].row, want[i].row) << i;
        EXPECT_EQ(got[i].buttons, want[i].buttons) << i;
        EXPECT_EQ(got[i].motion, want[i].motion) << i;
    }
    // The wheel and the middle button leave the buttons alone.
    const auto wheel = decode(esc("[<0;1;1M") + esc("[<64;3;3M") + esc("[<65;3;3M") +
                              esc("[<1;2;2M") + esc("[<1;2;2m"));
    ASSERT_EQ(wheel.size(), 3u) << describe(wheel);
    EXPECT_EQ(wheel[1].buttons, 1);
    EXPECT_EQ(wheel[2].buttons, 1);
    // A move with nothing held after a release went missing clears the buttons.
    const auto missed = decode(esc("[<0;1;1M") + esc("[<35;2;2M"));
    ASSERT_EQ(missed.size(), 2u);
    EXPECT_EQ(missed[1].buttons, 0);
    // Far outside the screen, or 0: clamped, no overflow.
    const auto far = decode(esc("[<0;99999999999999999999;0M"));
    ASSERT_EQ(far.size(), 1u);
    EXPECT_EQ(far[0].col, 0xFFFF);
    EXPECT_EQ(far[0].row, 0);
    // Shift, Alt, Ctrl bits.
    const auto mods = decode(esc("[<28;1;1M"));
    ASSERT_EQ(mods.size(), 1u);
    EXPECT_TRUE(mods[0].mods.shift && mods[0].mods.alt && mods[0].mods.ctrl);
}

TEST(TerminalInputTest, OlderMouseEncodings) {
    // X10/normal: CSI M, then button, column and row as bytes plus 32; release names no button.
    const auto x10 = decode(esc("[M !\"") + esc("[M@#\"") + esc("[M##\"") + esc("[M\"\xff\xff"));
    ASSERT_EQ(x10.size(), 4u) << describe(x10);
    EXPECT_EQ(x10[0].buttons, 1);
    EXPECT_EQ(x10[0].col, 0);
    EXPECT_EQ(x10[0].row, 1);
    EXPECT_TRUE(x10[1].motion);
    EXPECT_EQ(x10[1].col, 2);
    EXPECT_EQ(x10[2].buttons, 0);
    EXPECT_EQ(x10[3].buttons, 2);
    EXPECT_EQ(x10[3].col, 222);
    // urxvt's decimal form.
    const auto urxvt = decode(esc("[32;5;6M"));
    ASSERT_EQ(urxvt.size(), 1u);
    EXPECT_EQ(urxvt[0].buttons, 1);
    EXPECT_EQ(urxvt[0].col, 4);
    EXPECT_EQ(urxvt[0].row, 5);
}

// Whatever comes before, a valid key after it is decoded.
TEST(TerminalInputTest, GarbageBeforeAKey) {
    const std::string garbage[] = {
        esc("[99;99z"),                       // unknown CSI
        esc("[1;2;3;4;5;6;7;8;9;10;11;12x"),  // many parameters
        esc("Oz"),                            // unknown SS3
        esc("]0;title\x07"),                  // OSC ended by BEL
        esc("]11;rgb:0000/0000/0000\x1b\\"),  // OSC ended by ST
        esc("P>|xterm(390)\x1b\\"),           // DCS
        esc("[1;"),                           // cut short by the next ESC
        esc("]0;never ended"),                // string cut short by the next ESC
        esc("[?1;2$y"),                       // private with an intermediate
        esc("[1 q"),                          // intermediate
        esc("[99999999999999999999~"),        // huge parameter
        esc("[1:2:3:4:5:6:7:8:9;1:2:3u"),     // many sub-parameters
        esc("[<0;1M"),                        // mouse report with a field missing
        esc("[<;;M"),
        esc("[200~") + esc("[201~"),  // bracketed paste marks
        esc("[I") + esc("[O"),        // focus reports
        "\xff\xc3",
    };
    for (const auto& g : garbage) {
        const auto got = keys_of(g + esc("[A"));
        ASSERT_FALSE(got.empty()) << testing::PrintToString(g);
        EXPECT_EQ(got.back(), 0x4800) << testing::PrintToString(g);
        EXPECT_LE(got.size(), 1u) << testing::PrintToString(g);
    }
    // A control byte inside a sequence ends it; the byte is a key.
    EXPECT_EQ(keys_of(esc("[1;\r")), std::vector<uint16_t>{0x1C0D});
}

TEST(TerminalInputTest, OverlongSequencesAreDroppedWhole) {
    // A CSI beyond the length limit: dropped up to its final byte, nothing typed from it.
    const std::string csi = esc("[") + std::string(5000, '1') + "A" + "b";
    EXPECT_EQ(keys_of(csi), std::vector<uint16_t>{0x3062});
    const std::string ss3 = esc("O") + std::string(5000, ';') + "P" + "b";
    EXPECT_EQ(keys_of(ss3), std::vector<uint16_t>{0x3062});
    // A long OSC: dropped up to its end, without keeping it.
    const std::string osc = esc("]52;c;") + std::string(100000, 'Q') + "\x07" + "b";
    EXPECT_EQ(keys_of(osc), std::vector<uint16_t>{0x3062});
    // One that never ends is given up at the timeout; the key after it is whole.
    Decoder d;
    const std::string open = esc("]2;") + std::string(10000, 'x');
    d.feed(open.data(), open.size());
    EXPECT_LE(d.buffered(), Decoder::kMaxSequence);
    EXPECT_TRUE(d.waiting());
    d.timeout();
    EXPECT_FALSE(d.waiting());
    d.feed("b", 1);
    EXPECT_EQ(keys(drain(d)), std::vector<uint16_t>{0x3062});
}

// Random byte soup in random pieces: the pieces never change the result, the buffer stays
// bounded, and after the host's timeout the next key is whole.
TEST(TerminalInputTest, ByteSoup) {
    std::mt19937 rng(1234);
    const std::string alphabet =
        "\x1b\x1b\x1b[[[O];?<>:0123456789~$^@uMmRZPAq\x07\\\x80\xc3\xe2\xff";
    for (int round = 0; round < 300; ++round) {
        std::string soup;
        const int length = std::uniform_int_distribution<int>(1, 400)(rng);
        for (int i = 0; i < length; ++i) {
            soup +=
                rng() % 4 == 0 ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
        }
        Decoder whole, pieces;
        whole.feed(soup.data(), soup.size());
        for (std::size_t at = 0; at < soup.size();) {
            const std::size_t n = std::min<std::size_t>(1 + rng() % 17, soup.size() - at);
            pieces.feed(soup.data() + at, n);
            ASSERT_LE(pieces.buffered(), Decoder::kMaxSequence);
            at += n;
        }
        ASSERT_EQ(describe(drain(whole)), describe(drain(pieces))) << round;
        ASSERT_EQ(whole.waiting(), pieces.waiting());
        if (whole.waiting()) whole.timeout();
        drain(whole);
        whole.feed("\x1b[A", 3);
        EXPECT_EQ(keys(drain(whole)), std::vector<uint16_t>{0x4800}) << round;
        EXPECT_FALSE(whole.waiting());
    }
}

TEST(TerminalInputTest, ClearForgetsEverything) {
    Decoder d;
    d.set_kitty(true);
    const std::string s = esc("[<0;1;1M") + esc("[57443;3u") + esc("[1;");
    d.feed(s.data(), s.size());
    d.clear();
    EXPECT_FALSE(d.waiting());
    EXPECT_TRUE(drain(d).empty());
    EXPECT_TRUE(d.kitty());
    // A drag and a key release: no button and no modifier is still held.
    const std::string after = esc("[<32;2;2M") + esc("[98;1:3u");
    d.feed(after.data(), after.size());
    const auto got = drain(d);
    ASSERT_EQ(got.size(), 1u) << describe(got);
    EXPECT_EQ(got[0].buttons, 0);
}

}  // namespace
}  // namespace pc::term
