// The window stack: showing, bringing to the front, hiding and removing windows with the
// screen under each one saved and restored. The top window's interior is the output region
// and the cursor belongs to it. Changes that touch several windows are composed on the
// virtual screen and shown with one copy.
#pragma once

#include <cstdint>

#include "screen/video.h"
#include "screen/window.h"

// At most 15 windows: overlap masks have one bit per stack position.
constexpr uint16_t WIN_MAX = 15;

// Entry 0 is always &screenWindow; 1 to windowCount hold the shown windows, bottom to top.
extern Window* windowStack[WIN_MAX + 1];
extern uint16_t windowCount;
// Stands for the bare screen: its interior is the 80 x 25 screen with attribute 07h. It keeps
// the cursor of the bare screen while windows are shown. Not a handle for the Win operations.
extern Window screenWindow;

// Scratch buffer of one whole screen of cells, shared with the DOS shell: WinAktivieren
// allocates 4096 bytes when it first needs it, the shell 4000 bytes if it comes first. Never
// freed while the program runs.
extern Cell* tauschPuffer;

// Shows a created or hidden window, or brings a shown one to the top. Non-zero on success; 0
// with error 1, 3 (no memory for saved: the window stays unshown), 7 (15 shown) or 8. No
// memory for tauschPuffer ends the program (SysLaufzeitfehler).
uint16_t WinAktivieren(Window* window);
// Takes a shown window off the screen and keeps its contents for the next WinAktivieren.
// 1; 0 with error 1 or 8 (not shown).
uint16_t WinVerbergen(Window* window);
// Takes the window off the screen if shown, then frees it; the handle is invalid afterwards.
// 1; 0 with error 1.
uint16_t WinEntfernen(Window* window);
// Cursor shape of the top window (lines 0-14); shown at once when its cursor is on.
// 1; 0 with error 4.
uint16_t WinCursorForm(uint16_t start, uint16_t end);
// Cursor of the top window on (1) or off (0). 1; 0 with error 4 for other values.
uint16_t WinCursorAnzeigen(uint16_t on);

// Internal steps of the stack, for the module's own use and its tests.
uint16_t i_WinOeffnen(Window* window);     // first showing
uint16_t i_WinEinblenden(Window* window);  // showing a hidden window again
uint16_t i_WinNachVorne(Window* window);   // bringing a shown window to the top
// Bit 0, and bit k for each window below position n whose outer rectangle meets that of n.
uint16_t i_WinUeberlappung(uint16_t position);
void i_WinAbheben(uint16_t position);   // off the screen; saved then holds the image
void i_WinAuflegen(uint16_t position);  // back on the screen from the image in saved
void i_WinCursorSichern();              // before the top changes
void i_WinCursorHolen();                // after the top changed

// Back to the start of a run: windows still on the stack are freed (a run that ended inside a
// dialog, or in a fatal report), the stack is empty, screenWindow as at start, tauschPuffer
// freed, the output region the whole screen. For tests that start the program more than once.
void i_WinNeustart();
