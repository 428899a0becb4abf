// The decoder's tables: what the parts of a terminal's key sequences stand for on the PC: the
// modifier parameter, final bytes, tilde codes, control bytes, kitty's key codes, and the
// keystroke a typed character gives. Only the decoder (terminal_input.cpp) includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pc/cp437.h"
#include "platform/pc/pckeys.h"

namespace pc::term::keys {

// Which modifier key is down (the bits of the decoder's sides).
enum Side : uint8_t {
    kLeftShift = 1,
    kRightShift = 2,
    kLeftCtrl = 4,
    kRightCtrl = 8,
    kLeftAlt = 16,
    kRightAlt = 32,
};

// Kitty's code of a modifier key (57441-57454) as the key it is; 0 for one the PC lacks. Left:
// 57441 Shift, 57442 Ctrl, 57443 Alt, 57444.. Super/Hyper/Meta; right: +6. AltGr (57453) and
// Level 5 (57454) are no PC modifier.
inline uint8_t kitty_modifier_side(int code) {
    if (code > 57452) return 0;
    const int index = (code - 57441) % 6;
    const bool right = code >= 57447;
    if (index == 0) return right ? kRightShift : kLeftShift;
    if (index == 1) return right ? kRightCtrl : kLeftCtrl;
    if (index == 2) return right ? kRightAlt : kLeftAlt;
    return 0;
}

// The xterm modifier parameter: 1 + bits (Shift 1, Alt 2, Ctrl 4; Meta/Super 8 has no PC key).
inline Mods mods_of(int m) {
    const int bits = m > 0 ? m - 1 : 0;
    return Mods{(bits & 1) != 0, (bits & 4) != 0, (bits & 2) != 0};
}

inline Mods merged(Mods a, Mods b) {
    return Mods{a.shift || b.shift, a.ctrl || b.ctrl, a.alt || b.alt};
}

inline bool same(Mods a, Mods b) {
    return a.shift == b.shift && a.ctrl == b.ctrl && a.alt == b.alt;
}

// Looks a final byte up in a string of finals and gives the key at that place.
template <std::size_t N>
PcKey key_at(std::string_view finals, const PcKey (&keys)[N], char final_byte) {
    const auto at = finals.find(final_byte);
    return at == std::string_view::npos || at >= N ? PcKey::None : keys[at];
}

inline PcKey letter_key(char final_byte) {
    static constexpr PcKey kKeys[] = {
        PcKey::Up,           PcKey::Down, PcKey::Right, PcKey::Left, PcKey::Home, PcKey::End,
        PcKey::KeypadCentre, PcKey::F1,   PcKey::F2,    PcKey::F3,   PcKey::F4};
    return key_at("ABCDHFEPQRS", kKeys, final_byte);
}

// rxvt's lower-case arrows (Shift with CSI, Ctrl with SS3).
inline PcKey rxvt_arrow(char final_byte) {
    static constexpr PcKey kKeys[] = {PcKey::Up, PcKey::Down, PcKey::Right, PcKey::Left};
    return key_at("abcd", kKeys, final_byte);
}

// CSI n ~ (and rxvt's n ^ / n $ / n @). rxvt and the Linux console send Shift+F3..F10 as the
// codes of F13..F20; Shift+F1/F2 share F11/F12's codes there and cannot be told apart.
inline PcKey tilde_key(int n, Mods& mods) {
    struct Code {
        int n;
        PcKey key;
        bool shift;
    };
    static constexpr Code kCodes[] = {
        {1, PcKey::Home, false},
        {2, PcKey::Insert, false},
        {3, PcKey::Delete, false},
        {4, PcKey::End, false},
        {5, PcKey::PageUp, false},
        {6, PcKey::PageDown, false},
        {7, PcKey::Home, false},
        {8, PcKey::End, false},
        {11, PcKey::F1, false},
        {12, PcKey::F2, false},
        {13, PcKey::F3, false},
        {14, PcKey::F4, false},
        {15, PcKey::F5, false},
        {17, PcKey::F6, false},
        {18, PcKey::F7, false},
        {19, PcKey::F8, false},
        {20, PcKey::F9, false},
        {21, PcKey::F10, false},
        {23, PcKey::F11, false},
        {24, PcKey::F12, false},
        {25, PcKey::F3, true},
        {26, PcKey::F4, true},
        {28, PcKey::F5, true},
        {29, PcKey::F6, true},
        {31, PcKey::F7, true},
        {32, PcKey::F8, true},
        {33, PcKey::F9, true},
        {34, PcKey::F10, true},
        {57427, PcKey::KeypadCentre, false},  // kitty's KP_BEGIN
    };
    for (const auto& c : kCodes) {
        if (c.n == n) {
            mods.shift = mods.shift || c.shift;
            return c.key;
        }
    }
    return PcKey::None;
}

// A keypad key in application mode (SS3 p..y and the operators).
inline char keypad_char(char final_byte) {
    if (final_byte >= 'p' && final_byte <= 'y') return static_cast<char>('0' + final_byte - 'p');
    static constexpr std::string_view kFinals = "jklmnoX", kChars = "*+,-./=";
    const auto at = kFinals.find(final_byte);
    return at == std::string_view::npos ? 0 : kChars[at];
}

// A control byte as the PC key it stands for; 0 when there is none.
inline uint16_t control_keystroke(uint8_t b, Mods extra, Mods& mods) {
    mods = extra;
    switch (b) {
        case 0x08:
        case 0x7F:
            return pc_keystroke(PcKey::Backspace, extra);
        case 0x09:
            return pc_keystroke(PcKey::Tab, extra);
        case 0x0A:
        case 0x0D:
            return pc_keystroke(PcKey::Enter, extra);
        default:
            break;
    }
    // 00 is Ctrl+Space, 01..1A Ctrl+letter, 1C..1F Ctrl with \\ ] 6 -.
    static constexpr std::string_view kTop = "\\]6-";
    char ch;
    if (b == 0x00) {
        ch = ' ';
    } else if (b <= 0x1A) {
        ch = static_cast<char>('a' + b - 1);
    } else if (b >= 0x1C && b <= 0x1F) {
        ch = kTop[b - 0x1C];
    } else {
        return 0;
    }
    mods.ctrl = true;
    return pc_char_keystroke(static_cast<uint8_t>(ch), mods);
}

// The character Shift gives on the US layout, for kitty reports that carry only the key.
inline char32_t us_shifted(char32_t cp) {
    if (cp >= 'a' && cp <= 'z') return cp - 0x20;
    static constexpr std::string_view kPlain = "`1234567890-=[]\\;',./";
    static constexpr std::string_view kShift = "~!@#$%^&*()_+{}|:\"<>?";
    if (cp < 0x80) {
        const auto at = kPlain.find(static_cast<char>(cp));
        return at == std::string_view::npos ? cp : static_cast<char32_t>(kShift[at]);
    }
    if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 0x20;  // Latin-1: ä -> Ä
    return cp;
}

inline bool is_letter(char32_t cp) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') ||
           (cp >= 0xC0 && cp <= 0xFE && cp != 0xD7 && cp != 0xF7 && cp != 0xDF);
}

inline char32_t other_case(char32_t cp) {
    if ((cp >= 'a' && cp <= 'z') || (cp >= 0xE0 && cp <= 0xFE)) return cp - 0x20;
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 0xC0 && cp <= 0xDE)) return cp + 0x20;
    return cp;
}

// The keystroke of a typed character. Characters beyond ASCII come with scan code 0, as a PC
// gives them when typed with Alt and the keypad; with Ctrl or Alt they usually give none.
inline uint16_t char_keystroke(char32_t cp, Mods mods) {
    if (cp < 0x80) return pc_char_keystroke(static_cast<uint8_t>(cp), mods);
    const int ch = unicode_to_cp437(cp);
    if (ch < 0) return 0;
    if (mods.ctrl || mods.alt) return pc_char_keystroke(static_cast<uint8_t>(ch), mods);
    return static_cast<uint16_t>(ch);
}

// Kitty's codes for keys that are no character: Esc, Enter, Tab, Backspace and the keypad.
struct KittyKey {
    int code;
    PcKey key;
    char ch;  // a keypad key that types a character
};

inline constexpr KittyKey kKittyKeys[] = {
    {27, PcKey::Escape, 0},      {13, PcKey::Enter, 0},      {9, PcKey::Tab, 0},
    {8, PcKey::Backspace, 0},    {127, PcKey::Backspace, 0}, {57409, PcKey::None, '.'},
    {57410, PcKey::None, '/'},   {57411, PcKey::None, '*'},  {57412, PcKey::None, '-'},
    {57413, PcKey::None, '+'},   {57414, PcKey::Enter, 0},   {57415, PcKey::None, '='},
    {57416, PcKey::None, ','},   {57417, PcKey::Left, 0},    {57418, PcKey::Right, 0},
    {57419, PcKey::Up, 0},       {57420, PcKey::Down, 0},    {57421, PcKey::PageUp, 0},
    {57422, PcKey::PageDown, 0}, {57423, PcKey::Home, 0},    {57424, PcKey::End, 0},
    {57425, PcKey::Insert, 0},   {57426, PcKey::Delete, 0},  {57427, PcKey::KeypadCentre, 0},
};

// True for a kitty code that is no text key; key or ch say what it gives (neither: nothing).
inline bool kitty_functional(int code, PcKey& key, char& ch) {
    key = PcKey::None;
    ch = 0;
    if (code >= 57399 && code <= 57408) {  // keypad digits
        ch = static_cast<char>('0' + code - 57399);
        return true;
    }
    for (const auto& k : kKittyKeys) {
        if (k.code == code) {
            key = k.key;
            ch = k.ch;
            return true;
        }
    }
    // The rest of the private use area (F13.., media keys, locks) has no PC keystroke.
    return code >= 0xE000 && code <= 0xF8FF;
}

}  // namespace pc::term::keys
