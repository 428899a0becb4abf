// The event poll: keyboard, shift state, timer and mouse merged into one event per poll, the
// key codes all loops compare against, and the case mapping that knows the umlauts.
#pragma once

#include <cstdint>

struct Event {
    uint16_t typ;         // one of the EVENT_ values
    uint16_t taste;       // key code for EVENT_TASTE, else 0
    uint16_t umschalt;    // BIOS shift byte at the poll
    uint16_t maustasten;  // bit 0 left, bit 1 right
    uint16_t spalte;      // pointer column in cells
    uint16_t zeile;       // pointer row in cells
    uint16_t wahl;        // menu item for EVENT_WAHL, else 0
    uint32_t zeit;        // BIOS ticks since midnight at the poll
};

// Event types; the values are fixed, the menu system and the dialogs compare them.
constexpr uint16_t EVENT_NULL = 0;
constexpr uint16_t EVENT_MOUSE_MOVE = 1;
constexpr uint16_t EVENT_L_PRESS = 2;
constexpr uint16_t EVENT_R_PRESS = 3;
constexpr uint16_t EVENT_B_PRESS = 4;
constexpr uint16_t EVENT_L_RELEASE = 5;
constexpr uint16_t EVENT_R_RELEASE = 6;
constexpr uint16_t EVENT_B_RELEASE = 7;
constexpr uint16_t EVENT_TASTE = 8;
constexpr uint16_t EVENT_ALT_PRESS = 9;
constexpr uint16_t EVENT_ALT_RELEASE = 10;
constexpr uint16_t EVENT_WAHL = 11;

// Key codes: the character code, or 256 + the scan code when the character code is 0.
constexpr uint16_t TASTE_CTRL_C = 3;
constexpr uint16_t TASTE_TAB = 9;
constexpr uint16_t TASTE_ENTER = 13;
constexpr uint16_t TASTE_ESC = 27;
constexpr uint16_t TASTE_SHIFT_TAB = 271;
constexpr uint16_t TASTE_F1 = 315;
constexpr uint16_t TASTE_F5 = 319;
constexpr uint16_t TASTE_F8 = 322;
constexpr uint16_t TASTE_F9 = 323;
constexpr uint16_t TASTE_F10 = 324;
constexpr uint16_t TASTE_POS1 = 327;
constexpr uint16_t TASTE_HOCH = 328;
constexpr uint16_t TASTE_BILD_HOCH = 329;
constexpr uint16_t TASTE_LINKS = 331;
constexpr uint16_t TASTE_RECHTS = 333;
constexpr uint16_t TASTE_ENDE = 335;
constexpr uint16_t TASTE_RUNTER = 336;
constexpr uint16_t TASTE_BILD_RUNTER = 337;
constexpr uint16_t TASTE_ALT_F1 = 360;

// Polls once and never waits; fills the caller's record in place.
void EvtLesen(Event* ereignis);

uint16_t KbdBereit();    // 1 when a keystroke is waiting, else 0
uint16_t KbdLesen();     // the key code of the waiting keystroke (taken), 0 when none
uint16_t KbdUmschalt();  // the BIOS shift byte

// Back to the state at program start (no Alt, no buttons, position 0, 0): for a machine
// that was built afresh, as the tests do between runs.
void i_EvtZuruecksetzen();

// Stores the ticks since midnight; gives the midnight flag (non-zero once after midnight).
uint16_t SysTicks(uint32_t* ticks);

// The code of Alt with this letter (either case) or digit; 0 for every other character.
uint16_t KbdAltCode(uint8_t zeichen);
// Upper case of a code page 437 character: a-z and ä ö ü; everything else unchanged.
uint8_t ZchGross(uint8_t zeichen);
// In place; give the string back (nullptr stays nullptr).
char* StrGross(char* text);
char* StrKlein(char* text);
