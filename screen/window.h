// Window records: a framed rectangle of the screen with an optional title in its frame and an
// optional drop shadow. Creating a window draws nothing; WinAktivieren (winaktiv.h) shows it.
//
// Error numbers in letzterFehler for the whole window manager (window, winaktiv, wintext):
//   1 the record's magic is not WIN_KENNUNG      5 title longer than width - 4
//   2 the rectangle does not fit into 80 x 25    6 outside the screen or the output region
//   3 no memory (record, title copy, saved)      7 15 windows are already on the stack
//   4 argument out of range / not allowed now    8 the window is not on the stack
#pragma once

#include <cstdint>

#include "screen/video.h"

constexpr uint16_t WIN_KENNUNG = 0x4B52;  // in memory 52h 4Bh: "RK"

// Status bits.
constexpr uint8_t WS_SCHATTEN = 0x01;    // has a shadow
constexpr uint8_t WS_CURSOR = 0x02;      // cursor visible while this window is on top
constexpr uint8_t WS_VERBORGEN = 0x04;   // taken off by WinVerbergen; saved holds its image
constexpr uint8_t WS_AKTIV = 0x08;       // on the window stack
constexpr uint8_t WS_RAHMEN_NEU = 0x20;  // frame/title changed while not on top
constexpr uint8_t WS_INNEN_NEU = 0x40;   // interior attribute changed while not on top

// Title positions.
constexpr uint16_t TITEL_OBEN_LINKS = 0;
constexpr uint16_t TITEL_OBEN_MITTE = 1;
constexpr uint16_t TITEL_OBEN_RECHTS = 2;
constexpr uint16_t TITEL_UNTEN_LINKS = 3;
constexpr uint16_t TITEL_UNTEN_MITTE = 4;
constexpr uint16_t TITEL_UNTEN_RECHTS = 5;

// A frame style is the sum of the sides drawn with double lines.
constexpr uint16_t DOPPELT_LINKS = 1;
constexpr uint16_t DOPPELT_UNTEN = 2;
constexpr uint16_t DOPPELT_RECHTS = 4;
constexpr uint16_t DOPPELT_OBEN = 8;

// Index of each character within a style of frameStyles.
constexpr int RAHMEN_ECKE_OL = 0;  // top-left corner
constexpr int RAHMEN_ECKE_OR = 1;  // top-right corner
constexpr int RAHMEN_ECKE_UL = 2;  // bottom-left corner
constexpr int RAHMEN_ECKE_UR = 3;  // bottom-right corner
constexpr int RAHMEN_OBEN = 4;
constexpr int RAHMEN_UNTEN = 5;
constexpr int RAHMEN_LINKS = 6;
constexpr int RAHMEN_RECHTS = 7;

// 16 styles of 8 code page 437 characters: TL, TR, BL, BR, top, bottom, left, right.
extern const uint8_t frameStyles[16][8];

// Shadow attribute on colour displays: dark grey on black.
extern uint8_t schattenAttr;

struct Window {
    uint16_t magic;    // WIN_KENNUNG while the record is valid
    uint16_t x;        // column of the frame's left edge
    uint16_t y;        // row of the frame's top edge
    uint16_t width;    // including both frame columns
    uint16_t height;   // including both frame rows
    uint16_t cursorX;  // relative to the interior, kept while another window is on top
    uint16_t cursorY;
    uint16_t cursorStart;  // cursor shape lines
    uint16_t cursorEnd;
    uint16_t titleAttr;  // attributes in the low byte
    uint16_t frameAttr;
    uint16_t interiorAttr;
    char* title;             // own copy, or nullptr
    uint16_t overlap;        // overlap mask while on the stack, else 0
    uint8_t frameStyle : 5;  // bits 0-4 of the shared byte
    uint8_t titlePos : 3;    // bits 5-7
    uint8_t status;          // WS_ bits
    // The cells under the outer rectangle while shown; the window's own image (width x height)
    // while hidden. Allocated at the first showing: (width + 2) x (height + 1) cells with a
    // shadow, width x height without.
    Cell* saved;
};

// A record for the window; nullptr with error 2 (does not fit, or narrower or lower than its
// frame) or 3 (no memory). Colours and cursor lines follow the display: 71h/71h/70h and 6-7 in
// colour, 07h and 11-12 in mode 7; title position TITEL_OBEN_MITTE, frame style 0.
Window* WinEinrichten(uint16_t x, uint16_t y, uint16_t width, uint16_t height);
// Attributes 0-255; 0 keeps that attribute. Redraws at once when the window is on top, else
// marks the change for its next coming to the top. 1; 0 with error 1 or 4.
uint16_t WinFarben(Window* window, uint16_t titleAttr, uint16_t frameAttr, uint16_t interiorAttr);
// Gives a window that has never been shown a shadow. 1; 0 with error 1, 4 (shown once) or 6
// (the shadow would leave the screen).
uint16_t WinSchatten(Window* window);
// Title (copied) and its position 0-5. 1; 0 with error 1, 4 (position), 5 (too long) or 3 (no
// memory for the copy: the window then has no title).
uint16_t WinTitel(Window* window, const char* text, uint16_t position);
// 1 when the window is the top of a non-empty stack.
uint16_t WinIstOben(const Window* window);
// The top window, or nullptr when no window is shown.
Window* WinOben();

// A frame at absolute coordinates on the current output target; no checks, no mouse handling.
void WinRahmen(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint16_t style,
               uint8_t attr);
// The title over the frame in titleAttr; nothing for an invalid record or no title.
void i_WinTitelZeichnen(const Window* window);
// The shadow of a rectangle (frame included): attributes set to schattenAttr in colour, cells
// filled with B0h in 07h in mode 7. Also used for menu pull-downs.
void i_WinSchatten(uint16_t x, uint16_t y, uint16_t width, uint16_t height);
