// Colour palettes: five fixed sets of named attribute slots. Drawing code looks up a slot of
// palette aktPalette (menus: of their own palette number) at the moment it draws.
#pragma once

#include <cstdint>

// 18 slots, each an attribute in the low byte of a 16-bit word.
struct Palette {
    uint16_t menuBar;
    uint16_t menuBarSelected;
    uint16_t menuBarHotkey;
    uint16_t menuNormal;
    uint16_t menuSelected;
    uint16_t menuSelectedDisabled;
    uint16_t menuDisabled;
    uint16_t menuHotkey;
    uint16_t statusLine;
    uint16_t windowNormal;
    uint16_t windowAccent;
    uint16_t dialogTitleBar;
    uint16_t dialogTitle;
    uint16_t scrollArrow;
    uint16_t dialogHotkey;
    uint16_t warningBox;
    uint16_t errorBox;
    uint16_t alertButton;
};

constexpr uint16_t PAL_BLAU = 0;
constexpr uint16_t PAL_WEISS = 1;
constexpr uint16_t PAL_KOBALT = 2;
constexpr uint16_t PAL_SCHWARZ = 3;
constexpr uint16_t PAL_MONO = 4;
constexpr uint16_t PAL_ANZAHL = 5;
constexpr uint16_t PAL_UNBESTIMMT = 1000;  // aktPalette before the first choice

extern const Palette paletteTabelle[PAL_ANZAHL];

// The current palette: 1000 until PaletteEinrichten (or the palette dialog) chooses one.
extern uint16_t aktPalette;
// The BIOS video mode as last read for colour decisions; 1000 until read.
extern uint16_t videoModus;

// Once per run: reads the video mode into videoModus and, while aktPalette is still 1000,
// chooses PAL_MONO on mode 7 and PAL_BLAU otherwise. Call before drawing with palette colours.
void PaletteEinrichten();

// The current palette, with PaletteEinrichten run first; the blue one while none is chosen.
const Palette& AktuellePalette();

// A palette slot's attribute byte.
constexpr uint8_t attr8(uint16_t slot) {
    return static_cast<uint8_t>(slot & 0xFF);
}

// Back to the start of a run (aktPalette and videoModus 1000, PaletteEinrichten not run yet),
// for tests that start the program more than once.
void i_PaletteNeustart();
