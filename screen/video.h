// Video primitives: cells of the 80-column text screen read and written straight in video
// memory (or in the virtual screen), rectangles of cells, and the BIOS mode, page and cursor
// services. Coordinates are absolute; nothing is clipped here (the region layer clips).
#pragma once

#include <cstddef>
#include <cstdint>

// One screen cell: character (code page 437) in the low byte, attribute in the high byte.
using Cell = uint16_t;

// The library's last-error number; failing operations store theirs, nothing clears it.
extern uint16_t letzterFehler;

// Cell index where row r starts (80 * r), rows 0 to 59.
extern const uint16_t zeilenTabelle[60];

constexpr uint16_t SCHIRM_SPALTEN = 80;
constexpr uint16_t SCHIRM_ZEILEN = 25;
constexpr uint16_t SCHIRM_ZELLEN = 2000;  // one whole screen, also the virtual screen's size

// Output target codes of VidZiel.
constexpr uint16_t ZIEL_PUFFER = 10;  // the virtual screen
constexpr uint16_t ZIEL_SCHIRM = 11;  // the real screen (output page)

// how 0: show the page; 1: output (and cursor services) to the page; 2: both. 0 when how > 2.
uint16_t VidSeite(uint16_t how, uint16_t page);

void VidSetzeAttr(uint16_t x, uint16_t y, uint8_t attr);
uint8_t VidHoleAttr(uint16_t x, uint16_t y);
void VidSetzeZeichen(uint16_t x, uint16_t y, uint8_t ch);
uint8_t VidHoleZeichen(uint16_t x, uint16_t y);
void VidSetzeZelle(uint16_t x, uint16_t y, uint8_t ch, uint8_t attr);
Cell VidHoleZelle(uint16_t x, uint16_t y);

// NUL-terminated text into consecutive cells; past column 79 it goes on in the next row.
void VidSchreibe(uint16_t x, uint16_t y, const char* text);
void VidSchreibeAttr(uint16_t x, uint16_t y, const char* text, uint8_t attr);

// Whole screen (2000 cells).
void VidFuelleBildAttr(uint8_t attr);
void VidFuelleBildZeichen(uint8_t ch);
void VidFuelleBild(uint8_t ch, uint8_t attr);

// Rectangles of w x h cells at (x, y), w >= 1 and h >= 1. Buffers hold h rows of w cells.
void VidFuelleAttr(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t attr);
void VidFuelleZeichen(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t ch);
void VidFuelleZelle(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t ch, uint8_t attr);
void VidPufferZeigen(uint16_t x, uint16_t y, uint16_t w, uint16_t h, const Cell* buffer);
void VidPufferSichern(uint16_t x, uint16_t y, uint16_t w, uint16_t h, Cell* buffer);

// BIOS services. VidSetzeModus makes the layer start afresh at its next cell operation.
void VidSetzeModus(uint16_t mode);
uint16_t VidHoleModus();
void VidCursorForm(uint16_t start, uint16_t end);    // start bit 5 (20h): invisible
void VidSetzeCursor(uint16_t column, uint16_t row);  // on the output page
void VidHoleCursor(uint16_t* column, uint16_t* row, uint16_t* start, uint16_t* end);

// The focus, an addition of this program: the cell a user's attention is on (the highlighted
// item), for screen readers and braille displays that follow the terminal's cursor. Nothing is
// drawn. Absolute screen coordinates; off the screen means no focus. VidHoleFokus gives
// row * 80 + column, or -1 without a focus.
void VidFokus(uint16_t column, uint16_t row);
void VidKeinFokus();
int16_t VidHoleFokus();

// Virtual screen. VidZiel: 1 done, 0 refused (letzterFehler 20: none registered, 22: bad
// code). VidVirtuellerSchirm registers a buffer of `cells` cells (at least 2000) or none
// (nullptr); 0 with letzterFehler 21 when the buffer cannot serve.
uint16_t VidZiel(uint16_t code);
uint16_t VidVirtuellerSchirm(Cell* buffer, std::size_t cells = SCHIRM_ZELLEN);
// Copy the 2000 cells real screen -> virtual screen / virtual -> real; 0 (error 20) without one.
uint16_t VidSchirmSichern();
uint16_t VidSchirmZeigen();

// Back to the state of a fresh run (not started, no virtual screen, output page 0): for a
// machine that was reset, as in tests.
void i_VidNeustart();
