// Teletype-style text output into the output region (the top window's interior): formatted
// text at the BIOS cursor, wrapping at the region's right edge, scrolling at its bottom, the
// control characters bell, backspace, tab, line feed and carriage return. Text output writes
// characters only; cells keep their attributes.
#pragma once

#include <cstddef>
#include <cstdint>

// Blanks written for a tab (a fixed count, not a tab stop). 4 at start.
extern uint16_t tabWeite;

// WinPrintf formats into this buffer: at most 511 characters and the terminator.
constexpr std::size_t PRINT_PUFFER_GROESSE = 512;
extern char printPuffer[PRINT_PUFFER_GROESSE];

// Cursor to (x, y) relative to the region. 1; 0 with error 6 when outside the region.
uint16_t WinSetzeCursor(uint16_t x, uint16_t y);
// The focus (video.h) to (x, y) relative to the region; kept with the window on top, so that it
// comes back when the windows above it close. 1; 0 with error 6 when outside the region.
uint16_t WinFokus(uint16_t x, uint16_t y);
// Sets the tab width (n = 0 only reads it); gives the width after the call.
uint16_t WinTabweite(uint16_t n);
// Region to blanks in the region attribute, cursor to its top-left cell.
void WinLoeschen();
// Region up by n lines (BIOS scroll of the displayed page); new lines are blanks in the
// region attribute.
void WinRollen(uint16_t n);
// One character at the cursor (character only), then the cursor advances, wrapping and at the
// bottom-right cell scrolling. Nothing when the cursor is outside the region.
void WinZeichen(uint8_t ch);
// Formats into printPuffer (cut at 511 characters) and writes it at the cursor. The number of
// characters written, -1 when the cursor is outside the region, or the formatter's negative
// result.
[[gnu::format(printf, 1, 2)]] int WinPrintf(const char* format, ...);
// Writes the text at the cursor, with control characters; the caller keeps the mouse pointer
// hidden.
void i_WinText(const char* text);
