// The PC keyboard: which BIOS keystroke (scan code << 8 | character) a key gives with
// Shift, Ctrl and Alt, as int 16h function 00h reports it (US key positions).
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

enum class PcKey : uint8_t {
    None,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Delete,
    Backspace,
    Tab,
    Enter,
    Escape,
    Space,
    KeypadCentre,  // keypad 5 without Num Lock
};

struct Mods {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// The keystroke of a named key with modifiers; 0 when the PC gives none for the combination.
uint16_t pc_keystroke(PcKey key, Mods mods);

// The keystroke of a character key (code page 437 byte) with modifiers: letters, digits and
// punctuation of the US layout with their scan codes; Ctrl+letter gives the control code,
// Alt+letter/digit the Alt code (character 0). Other bytes (umlauts) come with scan code 0, as
// typed with Alt and the keypad. 0 when the PC gives none.
uint16_t pc_char_keystroke(uint8_t ch, Mods mods);

// Parses a key name as the script host takes it: "F10", "Enter", "Esc", "Tab", "Shift+Tab",
// "Alt+O", "Ctrl+C", "Alt+F1", "Up", "PgDn", "Home", "a", "Space"… (case-insensitive names,
// modifiers joined by '+'). Gives the keystroke and the modifiers used, false when unknown.
bool pc_parse_key(std::string_view name, uint16_t* keystroke, Mods* mods);

}  // namespace pc
