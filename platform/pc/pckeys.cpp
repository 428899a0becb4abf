// The keystrokes of a US-layout PC keyboard as int 16h function 00h reports them.
#include "platform/pc/pckeys.h"

#include <cctype>
#include <string>

#include "platform/pc/cp437.h"

namespace pc {

namespace {

// Builds keystrokes from two tables, one for named keys and one for the character keys of the main
// block. pc_parse_key strips the modifiers from a name, looks the rest up among the key names and
// otherwise takes it as a single character; it then calls pc_keystroke or pc_char_keystroke. The
// latter first turns control characters back into the key that types them. A keystroke has the
// scan code in the high byte and the character in the low byte, and 0 stands for no keystroke
// throughout.
constexpr uint16_t ks(uint8_t scan, uint8_t ch) {
    return static_cast<uint16_t>(scan << 8 | ch);
}

// A named key: its keystroke plain, with Shift, Ctrl and Alt.
struct NamedKey {
    PcKey key;
    // 0 means the combination gives nothing.
    uint16_t plain, shift, ctrl, alt;
};

// Searched by key, so the order is free. PcKey::None has no row and therefore gives 0. Rows with
// character 0 are told apart by the scan code alone: F1 is 3B00h plain and 5400h with Shift.
constexpr NamedKey kNamedKeys[] = {
    {PcKey::F1, ks(0x3B, 0), ks(0x54, 0), ks(0x5E, 0), ks(0x68, 0)},
    {PcKey::F2, ks(0x3C, 0), ks(0x55, 0), ks(0x5F, 0), ks(0x69, 0)},
    {PcKey::F3, ks(0x3D, 0), ks(0x56, 0), ks(0x60, 0), ks(0x6A, 0)},
    {PcKey::F4, ks(0x3E, 0), ks(0x57, 0), ks(0x61, 0), ks(0x6B, 0)},
    {PcKey::F5, ks(0x3F, 0), ks(0x58, 0), ks(0x62, 0), ks(0x6C, 0)},
    {PcKey::F6, ks(0x40, 0), ks(0x59, 0), ks(0x63, 0), ks(0x6D, 0)},
    {PcKey::F7, ks(0x41, 0), ks(0x5A, 0), ks(0x64, 0), ks(0x6E, 0)},
    {PcKey::F8, ks(0x42, 0), ks(0x5B, 0), ks(0x65, 0), ks(0x6F, 0)},
    {PcKey::F9, ks(0x43, 0), ks(0x5C, 0), ks(0x66, 0), ks(0x70, 0)},
    {PcKey::F10, ks(0x44, 0), ks(0x5D, 0), ks(0x67, 0), ks(0x71, 0)},
    {PcKey::F11, ks(0x85, 0), ks(0x87, 0), ks(0x89, 0), ks(0x8B, 0)},
    {PcKey::F12, ks(0x86, 0), ks(0x88, 0), ks(0x8A, 0), ks(0x8C, 0)},
    // The grey cursor block: Shift does not change these.
    {PcKey::Up, ks(0x48, 0), ks(0x48, 0), ks(0x8D, 0), ks(0x98, 0)},
    {PcKey::Down, ks(0x50, 0), ks(0x50, 0), ks(0x91, 0), ks(0xA0, 0)},
    {PcKey::Left, ks(0x4B, 0), ks(0x4B, 0), ks(0x73, 0), ks(0x9B, 0)},
    {PcKey::Right, ks(0x4D, 0), ks(0x4D, 0), ks(0x74, 0), ks(0x9D, 0)},
    {PcKey::Home, ks(0x47, 0), ks(0x47, 0), ks(0x77, 0), ks(0x97, 0)},
    {PcKey::End, ks(0x4F, 0), ks(0x4F, 0), ks(0x75, 0), ks(0x9F, 0)},
    {PcKey::PageUp, ks(0x49, 0), ks(0x49, 0), ks(0x84, 0), ks(0x99, 0)},
    {PcKey::PageDown, ks(0x51, 0), ks(0x51, 0), ks(0x76, 0), ks(0xA1, 0)},
    {PcKey::Insert, ks(0x52, 0), ks(0x52, 0), ks(0x92, 0), ks(0xA2, 0)},
    {PcKey::Delete, ks(0x53, 0), ks(0x53, 0), ks(0x93, 0), ks(0xA3, 0)},
    {PcKey::Backspace, ks(0x0E, 0x08), ks(0x0E, 0x08), ks(0x0E, 0x7F), ks(0x0E, 0)},
    {PcKey::Tab, ks(0x0F, 0x09), ks(0x0F, 0), ks(0x94, 0), ks(0xA5, 0)},
    {PcKey::Enter, ks(0x1C, 0x0D), ks(0x1C, 0x0D), ks(0x1C, 0x0A), ks(0x1C, 0)},
    {PcKey::Escape, ks(0x01, 0x1B), ks(0x01, 0x1B), ks(0x01, 0x1B), ks(0x01, 0)},
    {PcKey::Space, ks(0x39, 0x20), ks(0x39, 0x20), ks(0x39, 0x20), ks(0x39, 0x20)},
    // Keypad 5 without Num Lock: only Shift (the digit) and Ctrl give a keystroke.
    {PcKey::KeypadCentre, 0, ks(0x4C, '5'), ks(0x8F, 0), 0},
};

// A character key of the main block: its scan code, its two characters, and what Ctrl
// gives (0: nothing).
struct CharKey {
    uint8_t scan;
    char plain, shifted;
    uint8_t ctrl;
};

// No character occurs twice, so a character leads to exactly one key and one shift state. Space is
// not here; it is handled as a named key.
constexpr CharKey kCharKeys[] = {
    {0x02, '1', '!', 0},     {0x03, '2', '@', 0},    {0x04, '3', '#', 0},    {0x05, '4', '$', 0},
    {0x06, '5', '%', 0},     {0x07, '6', '^', 0x1E}, {0x08, '7', '&', 0},    {0x09, '8', '*', 0},
    {0x0A, '9', '(', 0},     {0x0B, '0', ')', 0},    {0x0C, '-', '_', 0x1F}, {0x0D, '=', '+', 0},
    {0x10, 'q', 'Q', 0x11},  {0x11, 'w', 'W', 0x17}, {0x12, 'e', 'E', 0x05}, {0x13, 'r', 'R', 0x12},
    {0x14, 't', 'T', 0x14},  {0x15, 'y', 'Y', 0x19}, {0x16, 'u', 'U', 0x15}, {0x17, 'i', 'I', 0x09},
    {0x18, 'o', 'O', 0x0F},  {0x19, 'p', 'P', 0x10}, {0x1A, '[', '{', 0x1B}, {0x1B, ']', '}', 0x1D},
    {0x1E, 'a', 'A', 0x01},  {0x1F, 's', 'S', 0x13}, {0x20, 'd', 'D', 0x04}, {0x21, 'f', 'F', 0x06},
    {0x22, 'g', 'G', 0x07},  {0x23, 'h', 'H', 0x08}, {0x24, 'j', 'J', 0x0A}, {0x25, 'k', 'K', 0x0B},
    {0x26, 'l', 'L', 0x0C},  {0x27, ';', ':', 0},    {0x28, '\'', '"', 0},   {0x29, '`', '~', 0},
    {0x2B, '\\', '|', 0x1C}, {0x2C, 'z', 'Z', 0x1A}, {0x2D, 'x', 'X', 0x18}, {0x2E, 'c', 'C', 0x03},
    {0x2F, 'v', 'V', 0x16},  {0x30, 'b', 'B', 0x02}, {0x31, 'n', 'N', 0x0E}, {0x32, 'm', 'M', 0x0D},
    {0x33, ',', '<', 0},     {0x34, '.', '>', 0},    {0x35, '/', '?', 0},
};

const NamedKey* find_named(PcKey key) {
    for (const auto& k : kNamedKeys) {
        if (k.key == key) return &k;
    }
    return nullptr;
}

// Sets *shifted only when a key is found: '!' gives the key of '1' with true, '1' the same key
// with false.
const CharKey* find_char(uint8_t ch, bool* shifted) {
    for (const auto& k : kCharKeys) {
        if (static_cast<uint8_t>(k.plain) == ch || static_cast<uint8_t>(k.shifted) == ch) {
            *shifted = static_cast<uint8_t>(k.shifted) == ch;
            return &k;
        }
    }
    return nullptr;
}

uint16_t char_key_stroke(const CharKey& k, bool shifted, Mods mods) {
    if (mods.alt) {
        // Alt moves the top row to scan codes of its own: Alt+1 is 02h + 76h = 78h, Alt+= is 0Dh +
        // 76h = 83h. Other keys keep theirs, so Alt+O is 1800h.
        if (k.scan <= 0x0D) return ks(static_cast<uint8_t>(k.scan + 0x76), 0);  // 78h..83h
        return ks(k.scan, 0);
    }
    if (mods.ctrl) {
        // Has to come before the table value, whose 0 would mean no keystroke; 0300h is a real one
        // with character 0.
        if (k.scan == 0x03) return ks(0x03, 0);  // Ctrl+2 gives NUL
        return k.ctrl == 0 ? 0 : ks(k.scan, k.ctrl);
    }
    // Shift is not a toggle: 'a' with Shift and 'A' with or without it all give 1E41h.
    return ks(k.scan, static_cast<uint8_t>(shifted || mods.shift ? k.shifted : k.plain));
}

// The control characters that a key gives on its own or with Ctrl, typed as characters.
bool control_char_key(uint8_t ch, PcKey* key, Mods* extra, uint8_t* letter) {
    *extra = {};
    *letter = 0;
    // These codes have keys of their own, so they are caught before the Ctrl table below;
    // otherwise 08h would become Ctrl+H instead of Backspace.
    switch (ch) {
        case 0x08:
            *key = PcKey::Backspace;
            return true;
        case 0x09:
            *key = PcKey::Tab;
            return true;
        case 0x0D:
            *key = PcKey::Enter;
            return true;
        case 0x1B:
            *key = PcKey::Escape;
            return true;
        case 0x20:
            *key = PcKey::Space;
            return true;
        case 0x0A:
            *key = PcKey::Enter;
            // Line feed is what Ctrl+Enter gives (1C0Ah), so Ctrl is added to reach that column of
            // the table.
            extra->ctrl = true;
            return true;
        case 0x7F:
            *key = PcKey::Backspace;
            extra->ctrl = true;
            return true;
        default:
            break;
    }
    // Indexed by the control code, 32 characters for 00h to 1Fh: 00h is Ctrl+2, 03h Ctrl+C, 1Eh
    // Ctrl+6. The entries for codes handled above only keep the positions right.
    const char* const ctrl_keys = "2abcdefghijklmnopqrstuvwxyz[\\]6-";
    if (ch < 0x20) {
        *key = PcKey::None;
        *letter = static_cast<uint8_t>(ctrl_keys[ch]);
        extra->ctrl = true;
        return true;
    }
    return false;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast matters: tolower is undefined for negative values, which the bytes of UTF-8 text
    // can be where char is signed.
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

struct KeyName {
    const char* name;
    PcKey key;
};

// Names must be in lower case here, because the typed word is lowered before the comparison.
// Several names may lead to one key.
constexpr KeyName kKeyNames[] = {
    {"f1", PcKey::F1},
    {"f2", PcKey::F2},
    {"f3", PcKey::F3},
    {"f4", PcKey::F4},
    {"f5", PcKey::F5},
    {"f6", PcKey::F6},
    {"f7", PcKey::F7},
    {"f8", PcKey::F8},
    {"f9", PcKey::F9},
    {"f10", PcKey::F10},
    {"f11", PcKey::F11},
    {"f12", PcKey::F12},
    {"up", PcKey::Up},
    {"down", PcKey::Down},
    {"left", PcKey::Left},
    {"right", PcKey::Right},
    {"home", PcKey::Home},
    {"end", PcKey::End},
    {"pgup", PcKey::PageUp},
    {"pageup", PcKey::PageUp},
    {"pgdn", PcKey::PageDown},
    {"pagedown", PcKey::PageDown},
    {"ins", PcKey::Insert},
    {"insert", PcKey::Insert},
    {"del", PcKey::Delete},
    {"delete", PcKey::Delete},
    {"backspace", PcKey::Backspace},
    {"bs", PcKey::Backspace},
    {"tab", PcKey::Tab},
    {"enter", PcKey::Enter},
    {"return", PcKey::Enter},
    {"esc", PcKey::Escape},
    {"escape", PcKey::Escape},
    {"space", PcKey::Space},
    {"centre", PcKey::KeypadCentre},
    {"center", PcKey::KeypadCentre},
    {"pos1", PcKey::Home},
    {"ende", PcKey::End},
};

}  // namespace

uint16_t pc_keystroke(PcKey key, Mods mods) {
    const NamedKey* k = find_named(key);
    if (k == nullptr) return 0;
    // As the BIOS decides: Alt before Ctrl before Shift.
    if (mods.alt) return k->alt;
    // Table columns are not combined: Ctrl+Shift+F1 gives the Ctrl value, 5E00h.
    if (mods.ctrl) return k->ctrl;
    if (mods.shift) return k->shift;
    return k->plain;
}

uint16_t pc_char_keystroke(uint8_t ch, Mods mods) {
    PcKey key;
    Mods extra;
    uint8_t letter;
    if (control_char_key(ch, &key, &extra, &letter)) {
        // The Ctrl that the character implies is added to the caller's modifiers. Alt still wins,
        // so 03h with Alt gives 2E00h, not 2E03h.
        const Mods all{mods.shift, mods.ctrl || extra.ctrl, mods.alt};
        if (key != PcKey::None) return pc_keystroke(key, all);
        // Recurses once at most, since the letter is a printable character other than space. 03h
        // becomes 'c' with Ctrl and gives 2E03h.
        return pc_char_keystroke(letter, all);
    }
    bool shifted = false;
    if (const CharKey* k = find_char(ch, &shifted)) return char_key_stroke(*k, shifted, mods);
    // Umlauts and the rest of code page 437 come as typed on the keypad with Alt: no scan.
    if (mods.ctrl || mods.alt) return 0;
    // Shift is ignored here, as the byte already is the finished character: 81h gives 0081h.
    return ks(0, ch);
}

bool pc_parse_key(std::string_view name, uint16_t* keystroke, Mods* mods) {
    Mods m;
    std::string_view rest = name;
    // Modifiers are the words before a '+'; a lone '+' at the end is the key itself.
    for (;;) {
        const auto plus = rest.find('+');
        // In "Ctrl++" the first plus ends the modifier and the second is the key. "Ctrl+" stops
        // here whole and fails later as more than one character.
        if (plus == std::string_view::npos || plus + 1 == rest.size()) break;
        const std::string mod = lower(rest.substr(0, plus));
        if (mod == "shift") {
            m.shift = true;
        } else if (mod == "ctrl" || mod == "strg") {
            m.ctrl = true;
        } else if (mod == "alt") {
            m.alt = true;
        } else {
            return false;
        }
        rest.remove_prefix(plus + 1);
    }
    // Only an empty name gets here empty, because the loop leaves at least one character.
    if (rest.empty()) return false;
    uint16_t stroke = 0;
    const std::string word = lower(rest);
    bool found = false;
    for (const auto& k : kKeyNames) {
        if (word == k.name) {
            // May be 0 for a known key without a keystroke, such as "Alt+Centre". The function
            // still returns true, so callers have to look at the keystroke as well.
            stroke = pc_keystroke(k.key, m);
            found = true;
            break;
        }
    }
    if (!found) {
        std::size_t i = 0;
        // Decoded from the text as typed, not from the lowered word, so "A" gives the shifted
        // keystroke 1E41h and "a" gives 1E61h.
        const char32_t cp = utf8_next(rest, i);
        // Anything left after one character makes it an unknown name.
        if (i != rest.size()) return false;
        const int byte = unicode_to_cp437(cp);
        // Besides characters that code page 437 lacks, the Unicode replacement character is
        // refused whatever the conversion returns for it.
        if (byte < 0 || cp == 0xFFFD) return false;
        stroke = pc_char_keystroke(static_cast<uint8_t>(byte), m);
    }
    // Either pointer may be null, and both targets stay unchanged when parsing fails.
    if (keystroke) *keystroke = stroke;
    if (mods) *mods = m;
    return true;
}

}  // namespace pc
