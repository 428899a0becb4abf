// Boxes: the dressing every dialog shares (colours by kind, title line, separators, button
// row), the button layout and its hit rule, the modal notice and the wait message.
//
// A box is a window at screen column X, row Y with outer size W x H. Interior rows of a box
// with a title: 0 title, 1 separator, 2 to H - 5 content, H - 4 separator, H - 3 buttons;
// without a title there is no title line and no row-1 separator.
#pragma once

#include <cstdint>

#include "input/event.h"
#include "screen/window.h"

// Box kinds: the colours of frame, interior and buttons. Any other value draws as plain.
constexpr uint16_t DLG_NORMAL = 0;   // windowNormal, buttons windowAccent
constexpr uint16_t DLG_WARNUNG = 1;  // warningBox, buttons alertButton
constexpr uint16_t DLG_FEHLER = 2;   // errorBox, buttons alertButton

// Button flags; each names the meaning of its button too.
constexpr uint16_t DLG_EINGABE = 1;       // accept, as Enter
constexpr uint16_t DLG_ABBRUCH = 2;       // cancel, as Esc
constexpr uint16_t DLG_HILFE = 4;         // help for this box, as F1
constexpr uint16_t DLG_WIEDERHOLEN = 32;  // retry, followed by cancel; only without 1 and 2

// Button texts, library settings; the button positions follow from their lengths.
extern const char* dlgKnopfEingabe;      // "<─┘=Eingabe"
extern const char* dlgKnopfAbbruch;      // "Esc=Abbruch"
extern const char* dlgKnopfHilfe;        // "F1=Hilfe"
extern const char* dlgKnopfWiederholen;  // "<─┘=Wiederholen"

// One button on the row H - 3: the first starts at interior column 2, each further one three
// columns after the end of the one before.
struct DlgKnopf {
    uint16_t bedeutung;  // DLG_EINGABE, DLG_ABBRUCH, DLG_HILFE or DLG_WIEDERHOLEN
    uint16_t start;      // interior column
    uint16_t laenge;
    const char* text;
};
constexpr int DLG_KNOEPFE_MAX = 3;

// The buttons of a flag set in row order (Eingabe, Esc, Wiederholen and Esc, F1); gives
// their count.
uint16_t DlgKnoepfe(uint16_t flags, DlgKnopf knoepfe[DLG_KNOEPFE_MAX]);
// The meaning of the button that a left press hits in this box, or 0. Hit: zeile is the
// button row Y + 1 + (H - 3) and spalte lies in X + 1 + start .. X + 1 + start + length - 1.
uint16_t DlgKnopfTreffer(const Window* box, uint16_t flags, const Event* ereignis);

// Dresses a window and shows it on top with a shadow: frame and interior in the kind's colour,
// the title line (titel may be nullptr: none), the separators and the buttons. Called again
// on a shown box it repaints it, for example in a changed palette; content rows keep their
// characters. 1 when the box is on top afterwards, 0 when it could not be shown (invalid
// record, no memory for its image, 15 windows shown): then nothing was drawn.
uint16_t DlgRahmen(const char* titel, Window* fenster, uint16_t flags, uint16_t art);

// A modal notice of the lines (ended by nullptr), centred, with the Eingabe button; waits for
// Enter or a left press on the button. 1 after that, 0 when no window could be shown.
uint16_t DlgHinweis(const char* const* zeilen, uint16_t art);

// With lines: opens the wait window at (|x|, |y|), moved left and up as far as it needs to
// fit, and returns at once; a wait window that is still open is replaced. Without lines
// (nullptr): closes it. 1 when it opened or closed the window; 0 when no window could be
// shown (an open one stays) or, to close, none was open.
uint16_t DlgWarten(const char* const* zeilen, int16_t x, int16_t y);

// Forgets the wait window, for tests that start the program again (i_WinNeustart frees the
// windows themselves).
void i_DlgNeustart();
