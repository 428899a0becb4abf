/*
 * Checks the tables that turn key names, typed characters and special keys into BIOS keystrokes,
 * 16-bit values with the scan code in the high byte and the character in the low byte. Names go
 * through pc_parse_key, bytes through pc_char_keystroke and keys without a character through
 * pc_keystroke. The functions are called directly, with no machine started. Where a combination
 * exists but types nothing, the keystroke is 0.
 */
#include "platform/pc/pckeys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The key code the library works with: the character, or 256 + scan for character 0.
int key_code(uint16_t keystroke) {
    // Shift+Tab, 0x0F00, has no character and becomes 256 + 15 = 271, while Enter, 0x1C0D, becomes
    // 13 and loses its scan code.
    return (keystroke & 0xFF) != 0 ? keystroke & 0xFF : 256 + (keystroke >> 8);
}

TEST(PcKeysTest, NamesGiveTheBiosKeystrokes) {
    // Key and modifier names ignore case, but a single letter does not: "a" gives 0x1E61 and "A"
    // gives 0x1E41. With Alt the case of the letter no longer matters. Ctrl+1, Ctrl++ and Alt+ä
    // are valid names whose keystroke is 0, which differs from a refused name. Umlauts have a
    // character code but scan code 0.
    const std::pair<const char*, uint16_t> cases[] = {
        {"Esc", 0x011B},        {"1", 0x0231},
        {"0", 0x0B30},          {"q", 0x1071},
        {"P", 0x1950},          {"a", 0x1E61},
        {"l", 0x266C},          {"z", 0x2C7A},
        {"m", 0x326D},          {"Backspace", 0x0E08},
        {"Tab", 0x0F09},        {"Shift+Tab", 0x0F00},
        {"Enter", 0x1C0D},      {"ENTER", 0x1C0D},
        {"Space", 0x3920},      {" ", 0x3920},
        {"Ctrl+C", 0x2E03},     {"ctrl+a", 0x1E01},
        {"Ctrl+Enter", 0x1C0A}, {"Ctrl+Backspace", 0x0E7F},
        {"Ctrl+[", 0x1A1B},     {"Ctrl+2", 0x0300},
        {"Ctrl+1", 0x0000},     {"Alt+O", 0x1800},
        {"alt+o", 0x1800},      {"Alt+Shift+A", 0x1E00},
        {"Ctrl+Alt+A", 0x1E00}, {"Alt+1", 0x7800},
        {"Alt+0", 0x8100},      {"Alt+-", 0x8200},
        {"Alt+=", 0x8300},      {"F1", 0x3B00},
        {"F10", 0x4400},        {"Shift+F1", 0x5400},
        {"Ctrl+F10", 0x6700},   {"Alt+F1", 0x6800},
        {"F11", 0x8500},        {"F12", 0x8600},
        {"Shift+F12", 0x8800},  {"Ctrl+F11", 0x8900},
        {"Alt+F12", 0x8C00},    {"Home", 0x4700},
        {"Up", 0x4800},         {"PgUp", 0x4900},
        {"Left", 0x4B00},       {"Right", 0x4D00},
        {"End", 0x4F00},        {"Down", 0x5000},
        {"PgDn", 0x5100},       {"Ins", 0x5200},
        {"Del", 0x5300},        {"Shift+Up", 0x4800},
        {"Ctrl+Left", 0x7300},  {"Ctrl+Right", 0x7400},
        {"Ctrl+End", 0x7500},   {"Ctrl+PgDn", 0x7600},
        {"Ctrl+Home", 0x7700},  {"Ctrl+PgUp", 0x8400},
        {"Ctrl+Up", 0x8D00},    {"Ctrl+Down", 0x9100},
        {"Ctrl+Ins", 0x9200},   {"Ctrl+Del", 0x9300},
        {"Ctrl+Tab", 0x9400},   {"Alt+Home", 0x9700},
        {"Alt+Up", 0x9800},     {"Alt+PgUp", 0x9900},
        {"Alt+Left", 0x9B00},   {"Alt+Right", 0x9D00},
        {"Alt+End", 0x9F00},    {"Alt+Down", 0xA000},
        {"Alt+PgDn", 0xA100},   {"Alt+Ins", 0xA200},
        {"Alt+Del", 0xA300},    {"Alt+Tab", 0xA500},
        {"Alt+Esc", 0x0100},    {"Alt+Backspace", 0x0E00},
        {"Alt+Enter", 0x1C00},  {"Shift+a", 0x1E41},
        {"A", 0x1E41},          {"!", 0x0221},
        {"Shift+1", 0x0221},    {"+", 0x0D2B},
        {"Ctrl++", 0x0000},     {"ä", 0x0084},
        {"Ä", 0x008E},          {"ß", 0x00E1},
        {"Alt+ä", 0x0000},
    };
    for (const auto& [name, expected] : cases) {
        // The start value matches no entry, so an output left unwritten cannot pass for an
        // expected 0x0000.
        uint16_t keystroke = 0xFFFF;
        ASSERT_TRUE(pc::pc_parse_key(name, &keystroke, nullptr)) << name;
        EXPECT_EQ(keystroke, expected) << name;
    }
}

TEST(PcKeysTest, TheLibrarysKeyCodes) {
    const std::pair<const char*, int> cases[] = {
        {"Tab", 9},    {"Enter", 13}, {"Esc", 27},   {"Shift+Tab", 271}, {"F1", 315},
        {"F5", 319},   {"F8", 322},   {"F9", 323},   {"F10", 324},       {"Alt+F1", 360},
        {"Home", 327}, {"Up", 328},   {"PgUp", 329}, {"Left", 331},      {"Right", 333},
        {"End", 335},  {"Down", 336}, {"PgDn", 337},
    };
    for (const auto& [name, code] : cases) {
        uint16_t keystroke = 0;
        ASSERT_TRUE(pc::pc_parse_key(name, &keystroke, nullptr)) << name;
        EXPECT_EQ(key_code(keystroke), code) << name;
    }
}

TEST(PcKeysTest, AltCodesOfLettersAndDigits) {
    const char* keys = "abcdefghijklmnopqrstuvwxyz0123456789";
    // The codes run parallel to the characters in keys, so both lists must keep the same order.
    // 'a' is 256 + 0x1E = 286, and '0' follows 'z' with 256 + 0x81 = 385.
    const int codes[] = {286, 304, 302, 288, 274, 289, 290, 291, 279, 292, 293, 294,
                         306, 305, 280, 281, 272, 275, 287, 276, 278, 303, 273, 301,
                         277, 300, 385, 376, 377, 378, 379, 380, 381, 382, 383, 384};
    for (int i = 0; keys[i]; ++i) {
        const auto ch = static_cast<uint8_t>(keys[i]);
        EXPECT_EQ(key_code(pc::pc_char_keystroke(ch, {.alt = true})), codes[i]) << keys[i];
        // Digits sort below 'a' in ASCII, so this picks out the letters. Subtracting 32 gives the
        // capital, which must have the same Alt code.
        if (ch >= 'a') {
            EXPECT_EQ(key_code(pc::pc_char_keystroke(ch - 32, {.alt = true})), codes[i]);
            // Ctrl+letter: the control code with the letter's scan code.
            const uint16_t ctrl = pc::pc_char_keystroke(ch, {.ctrl = true});
            EXPECT_EQ(ctrl & 0xFF, ch - 'a' + 1) << keys[i];
            // Taking 256 off the Alt code leaves the scan code: for 'c', 302 - 256 = 0x2E, which
            // together with control code 3 makes 0x2E03.
            EXPECT_EQ(ctrl >> 8, codes[i] - 256) << keys[i];
        }
    }
}

TEST(PcKeysTest, ControlBytesTypedAsCharacters) {
    // Some control bytes could come from two keys. 13, 27, 8 and 9 resolve to Enter, Esc,
    // Backspace and Tab, 10 to Ctrl+Enter, and 3 to Ctrl+C. Byte 0 stands for Ctrl+2, and 0x84
    // gets no scan code.
    const std::pair<uint8_t, uint16_t> cases[] = {
        {13, 0x1C0D}, {27, 0x011B}, {8, 0x0E08},    {9, 0x0F09},    {3, 0x2E03},
        {10, 0x1C0A}, {0, 0x0300},  {0x1C, 0x2B1C}, {0x7F, 0x0E7F}, {0x84, 0x0084},
    };
    for (const auto& [ch, expected] : cases) {
        EXPECT_EQ(pc::pc_char_keystroke(ch, {}), expected) << int{ch};
    }
    EXPECT_EQ(pc::pc_char_keystroke(9, {.shift = true}), 0x0F00);
    EXPECT_EQ(pc::pc_keystroke(pc::PcKey::KeypadCentre, {}), 0);
    // Without Shift the key gives nothing; with Shift it types '5' (0x35).
    EXPECT_EQ(pc::pc_keystroke(pc::PcKey::KeypadCentre, {.shift = true}), 0x4C35);
    EXPECT_EQ(pc::pc_keystroke(pc::PcKey::None, {}), 0);
}

TEST(PcKeysTest, ModifiersAreReportedAndUnknownNamesRefused) {
    uint16_t keystroke = 0;
    pc::Mods mods;
    ASSERT_TRUE(pc::pc_parse_key("Ctrl+Shift+F5", &keystroke, &mods));
    EXPECT_TRUE(mods.ctrl);
    EXPECT_TRUE(mods.shift);
    EXPECT_FALSE(mods.alt);
    // Ctrl decides the keystroke when Shift is held too, yet both are reported in mods.
    EXPECT_EQ(keystroke, 0x6200);
    // Refused are an empty name, unknown keys and modifiers, a modifier with no key after it or in
    // last place, two letters at once, and a character without a keystroke.
    for (const char* bad : {"", "F13", "Hyper+A", "Alt+", "ab", "€", "Shift+Foo", "+Alt"}) {
        EXPECT_FALSE(pc::pc_parse_key(bad, &keystroke, &mods)) << bad;
    }
}

}  // namespace
