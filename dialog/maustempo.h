// The mouse-speed dialog "Mausgeschwindigkeit": the speed 5-100 in steps of 5 as a number and
// as a marker on a scale between "langsam" and "schnell", moved by the cursor keys, by the two
// arrows (repeating while the left button is held) or by a click on the scale.
//
// The window sits at column 9, row 5, 45 x 12; interior cell (0, 0) is screen cell (10, 6).
// The scale is interior row 5 (screen row 11): the arrows at interior columns 17 and 38, its
// twenty cells at 18-37, the marker of speed v at v / 5 + 17.
#pragma once

#include <cstdint>

// The mouse speed, a library setting for the run: 5-100, a multiple of 5; 50 at start, which
// matches the driver's own default ratios (8 and 16).
extern uint16_t mausTempo;

// Runs the dialog until the user confirms or cancels. On confirmation stores the speed in
// mausTempo and sets the driver's mickey ratios r and 2r with r = (1495 - 14 v) / 95 (nothing
// for the driver without one). 1 confirmed and applied, 0 cancelled (nothing changed), 2 when
// no window could be shown (nothing drawn).
uint16_t DlgMaustempo();

// The input loop over the dialog's window, starting from speed v: the confirmed speed, or 0
// when the user cancelled.
uint16_t i_DlgTempoEingabe(uint16_t v);
// One step from v, slower (richtung 1) or faster (2): moves the marker, rewrites the number and
// gives the new speed; beeps and gives v at the end of the scale. Other directions give v.
uint16_t i_DlgTempoSchritt(uint16_t v, uint16_t richtung);
// Puts the marker from v to scale position p (1-20) and shows its speed 5 p; gives 5 p.
uint16_t i_DlgTempoSetzen(uint16_t v, uint16_t p);
// The scale for mausTempo: both arrows, the twenty cells and the marker.
void i_DlgTempoSkala();

// mausTempo back at its start value, for tests that start the program again.
void i_DlgTempoNeustart();
