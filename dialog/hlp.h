// Help: pages of text in a fixed, scrolling help window, the small "Hilfe für Hilfe" window on
// its keys, the library's own pages by number, and the help index from which the user picks a
// topic.
//
// Texts are NUL-terminated code page 437 strings; a line list ends with nullptr. Page titles
// have at most 52 characters, page lines at most 53; an empty text is a blank line.
#pragma once

#include <cstdint>

// One page: a title and its lines (ended by nullptr). The caller keeps both in place.
struct TextPage {
    const char* titel;
    const char* const* zeilen;
};

// One topic of the help index: the line as shown (at most 52 characters) and the identifier
// the index gives back when it is chosen (never 0). A list ends with an entry whose text is
// nullptr.
struct HlpEintrag {
    const char* text;
    uint16_t kennung;
};

// The library's pages shown by number.
constexpr uint16_t HLP_FARBPALETTE = 500;     // "Hilfe für Farbpalette wählen"
constexpr uint16_t HLP_BETRIEBSSYSTEM = 501;  // "Hilfe für Betriebssystem-Befehle"
constexpr uint16_t HLP_MAUSTEMPO = 503;       // "Maustempo festlegen"
constexpr uint16_t HLP_INDEX = 506;           // "Hilfe für Index der Hilfsbildschirme"

// Shows the page in the help window (column 11, row 7, 56 x 14) until the user closes it:
// 1; 0 when the window cannot be opened (nothing shown).
uint16_t HlpSeite(const char* titel, const char* const* zeilen);
// Shows one of the library's pages with HlpSeite; any other number shows nothing.
void HlpZeigen(uint16_t nummer);
// The "Hilfe für Hilfe" window at column 13, row 9, until Esc; beeps when it cannot open.
void HlpHilfe();

// The title of the help index, a library setting: "Index der Hilfsbildschirme".
extern const char* hlpIndexTitel;
// The help index dialog over the topic list: the identifier of the chosen topic; 0 when the
// user cancels, the list is empty or no window can be opened.
uint16_t HlpIndex(const HlpEintrag* liste);

// Scrolls the screen rectangle (columns links-rechts, rows oben-unten) by one line, up
// (richtung 6, as BIOS function 06h) or down (7), the new line blank in windowNormal.
void i_HlpRollen(uint16_t links, uint16_t oben, uint16_t rechts, uint16_t unten, uint16_t richtung);
// The stored list of a library page: its title, its lines, nullptr; nullptr for any other
// number.
const char* const* i_HlpBibliotheksseite(uint16_t nummer);
