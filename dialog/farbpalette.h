// The palette dialog: five radio options, one per colour palette. The dialog repaints itself in
// the highlighted palette while it is open; Esc puts the palette of the opening back, and a
// confirmed change goes into the palette bits of all menu bars and redraws the active bar.
//
// The window stands at column 9, row 5, 45 x 11; the options on screen rows 8-12 from column
// 19, the buttons Eingabe, Esc and F1 on row 14.
#pragma once

#include <cstdint>

#include "screen/palette.h"
#include "screen/window.h"

// Library texts: the title, the five option labels in palette order (the radio mark goes
// between the parentheses) and the hotkey letters of the palettes, one each, in the same order;
// the letter stands at interior column 15 of its option.
extern const char* dlgPaletteTitel;                 // "Farbpalette wählen"
extern const char* dlgPaletteOptionen[PAL_ANZAHL];  // "( )   blaue Palette", ...
extern const char* dlgPaletteTasten;                // "bwksm"

// 1 while every palette can be chosen; cleared the first time the dialog runs in video mode 7
// and never set again in the run: then only the monochrome palette can be chosen.
extern uint16_t dlgPaletteWaehlbar;

// 1 when the user confirmed (the palette may be the same as before), 0 when the user cancelled
// (the palette is as before), 2 when no window could be shown.
uint16_t DlgFarbpalette();

// Repaints the shown dialog for palette neu, which the caller has put into aktPalette: the
// mark off the row of vorher (1000: there is no mark yet), box, title, separators and buttons
// in the palette's colours, the hotkey letters, the mark on the row of neu. Nothing when vorher
// equals neu. 1 when the box is on top afterwards, 0 when it could not be shown.
uint16_t i_DlgPaletteZeigen(Window* fenster, uint16_t vorher, uint16_t neu);
// The dialog's input loop: 1 to confirm, 0 to cancel; aktPalette is the highlighted palette.
uint16_t i_DlgPaletteEingabe(Window* fenster);

// Every palette choosable again, for tests that start the program again.
void i_DlgPaletteNeustart();
