// Box dressing, button layout and hit rule, notices and the wait message.
#include "dialog/dlg.h"

#include <cstdlib>
#include <cstring>

#include "platform/pc/cp437.h"
#include "screen/palette.h"
#include "screen/region.h"
#include "screen/winaktiv.h"
#include "screen/wintext.h"

namespace {

constexpr auto kEingabe = "<─┘=Eingabe"_cp;
constexpr auto kAbbruch = "Esc=Abbruch"_cp;
constexpr auto kHilfe = "F1=Hilfe"_cp;
constexpr auto kWiederholen = "<─┘=Wiederholen"_cp;

constexpr uint8_t kLinie = 0xC4;  // ─
constexpr uint16_t kErsterKnopf = 2;
constexpr uint16_t kKnopfAbstand = 3;

// The wait window between its two calls.
Window* warteFenster = nullptr;
// Set and cleared together with warteFenster: while this is false the pointer is null and
// DlgWarten removes no earlier window.
bool warteOffen = false;

uint8_t innenFarbe(uint16_t art) {
    const Palette& p = AktuellePalette();
    switch (art) {
        case DLG_WARNUNG:
            return attr8(p.warningBox);
        case DLG_FEHLER:
            return attr8(p.errorBox);
        default:
            return attr8(p.windowNormal);
    }
}

uint8_t knopfFarbe(uint16_t art) {
    const Palette& p = AktuellePalette();
    return attr8(art == DLG_WARNUNG || art == DLG_FEHLER ? p.alertButton : p.windowAccent);
}

// A null text counts as length 0, so optional texts can be measured without a check first.
uint16_t laenge(const char* text) {
    return text ? static_cast<uint16_t>(std::strlen(text)) : 0;
}

// Number of lines of a list ended by nullptr, and the longest.
void vermessen(const char* const* zeilen, uint16_t& n, uint16_t& m) {
    // Both results are set before the null check, so a null list gives 0 lines and width 0, and
    // the callers' loops over n never touch the list.
    n = 0;
    m = 0;
    if (zeilen == nullptr) return;
    for (; zeilen[n] != nullptr; ++n) {
        const uint16_t l = laenge(zeilen[n]);
        if (l > m) m = l;
    }
}

}  // namespace

// The layout reads these pointers at each call, for drawing as well as for hits. Exchanging a text
// while a box is open moves the hit columns away from the buttons already on the screen until
// DlgRahmen repaints it.
const char* dlgKnopfEingabe = kEingabe.data();
const char* dlgKnopfAbbruch = kAbbruch.data();
const char* dlgKnopfHilfe = kHilfe.data();
const char* dlgKnopfWiederholen = kWiederholen.data();

// Walks a running column from left to right. With flags 7 and the default texts, Eingabe starts at
// 2 (11 characters), Esc at 2 + 11 + 3 = 16 and F1 at 30.
uint16_t DlgKnoepfe(uint16_t flags, DlgKnopf knoepfe[DLG_KNOEPFE_MAX]) {
    uint16_t anzahl = 0;
    uint16_t spalte = kErsterKnopf;
    auto dazu = [&](uint16_t bedeutung, const char* text) {
        const uint16_t l = laenge(text);
        knoepfe[anzahl++] = DlgKnopf{bedeutung, spalte, l, text};
        spalte = static_cast<uint16_t>(spalte + l + kKnopfAbstand);
    };
    if (flags & DLG_EINGABE) dazu(DLG_EINGABE, dlgKnopfEingabe);
    if (flags & DLG_ABBRUCH) dazu(DLG_ABBRUCH, dlgKnopfAbbruch);
    // Retry brings its own cancel button. Without this exclusion, all flags together would write
    // five entries into an array of three.
    if ((flags & DLG_WIEDERHOLEN) && !(flags & (DLG_EINGABE | DLG_ABBRUCH))) {
        dazu(DLG_WIEDERHOLEN, dlgKnopfWiederholen);
        dazu(DLG_ABBRUCH, dlgKnopfAbbruch);
    }
    if (flags & DLG_HILFE) dazu(DLG_HILFE, dlgKnopfHilfe);
    return anzahl;
}

// Lays the buttons out again from flags rather than storing them, so flags must be the set the box
// was dressed with. For a box at x = 9 with flags 7, Esc starts at 16 and covers screen columns 26
// to 36; the gaps between buttons give 0.
uint16_t DlgKnopfTreffer(const Window* box, uint16_t flags, const Event* e) {
    if (box == nullptr || box->magic != WIN_KENNUNG || e == nullptr) return 0;
    if (e->typ != EVENT_L_PRESS) return 0;
    if (e->zeile != box->y + 1 + (box->height - 3)) return 0;
    DlgKnopf knoepfe[DLG_KNOEPFE_MAX];
    const uint16_t anzahl = DlgKnoepfe(flags, knoepfe);
    for (uint16_t i = 0; i < anzahl; ++i) {
        const int von = box->x + 1 + knoepfe[i].start;
        const int bis = von + knoepfe[i].laenge - 1;
        if (e->spalte >= von && e->spalte <= bis) return knoepfe[i].bedeutung;
    }
    return 0;
}

uint16_t DlgRahmen(const char* titel, Window* w, uint16_t flags, uint16_t art) {
    const uint8_t innen = innenFarbe(art);
    const uint8_t knopf = knopfFarbe(art);
    if (WinFarben(w, 0, innen, innen) == 0) return 0;
    WinSchatten(w);  // refused (error 4) when the box is repainted; it has its shadow then
    if (WinAktivieren(w) == 0) return 0;

    const uint16_t breite = static_cast<uint16_t>(w->width - 2);
    const Palette& p = AktuellePalette();
    const uint16_t hid = WinMausAus();
    if (titel != nullptr) {
        const uint16_t l = laenge(titel);
        const auto spalte = static_cast<uint16_t>((w->width - l) / 2);
        const uint8_t titelFarbe = attr8(p.dialogTitle);
        WinFuelleZelle(0, 0, breite, 1, ' ', attr8(p.dialogTitleBar));
        WinSchreibeAttr(spalte, 0, titel, titelFarbe);
        WinSetzeZelle(static_cast<uint16_t>(spalte - 1), 0, ' ', titelFarbe);
        WinSetzeZelle(static_cast<uint16_t>((w->width + l) / 2), 0, ' ', titelFarbe);
        WinFuelleZeichen(0, 1, breite, 1, kLinie);
    }
    const auto knopfZeile = static_cast<uint16_t>(w->height - 3);
    WinFuelleZeichen(0, static_cast<uint16_t>(w->height - 4), breite, 1, kLinie);
    DlgKnopf knoepfe[DLG_KNOEPFE_MAX];
    const uint16_t anzahl = DlgKnoepfe(flags, knoepfe);
    for (uint16_t i = 0; i < anzahl; ++i)
        WinSchreibeAttr(knoepfe[i].start, knopfZeile, knoepfe[i].text, knopf);
    WinMausAn(hid);
    return 1;
}

uint16_t DlgHinweis(const char* const* zeilen, uint16_t art) {
    uint16_t n = 0, m = 0;
    vermessen(zeilen, n, m);
    // Negative for lines that do not fit: WinEinrichten then refuses the rectangle.
    const int x = (80 - m) / 2 - 2;
    const int y = (24 - n) / 2 - 2;
    Window* w = WinEinrichten(static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                              static_cast<uint16_t>(m + 4), static_cast<uint16_t>(n + 6));
    if (w == nullptr) return 0;
    PaletteEinrichten();
    if (DlgRahmen(nullptr, w, DLG_EINGABE, art) == 0) {
        // Not shown: waiting for Enter would leave the user with nothing to confirm.
        WinEntfernen(w);
        return 0;
    }
    const uint8_t innen = innenFarbe(art);
    for (uint16_t i = 0; i < n; ++i)
        WinSchreibeAttr(1, static_cast<uint16_t>(i + 1), zeilen[i], innen);
    WinFokus(1, 1);  // the first line's first cell, for screen readers

    for (;;) {
        Event e{};
        EvtLesen(&e);
        if (e.typ == EVENT_TASTE && e.taste == TASTE_ENTER) break;
        if (DlgKnopfTreffer(w, DLG_EINGABE, &e) == DLG_EINGABE) break;
    }
    WinEntfernen(w);
    return 1;
}

uint16_t DlgWarten(const char* const* zeilen, int16_t x, int16_t y) {
    if (zeilen == nullptr) {
        if (!warteOffen) return 0;
        WinEntfernen(warteFenster);
        warteFenster = nullptr;
        warteOffen = false;
        return 1;
    }
    uint16_t n = 0, m = 0;
    vermessen(zeilen, n, m);
    // Absolute values compared unsigned: a bound that went below zero does not apply.
    const auto ax = static_cast<uint16_t>(std::abs(int{x}));
    const auto ay = static_cast<uint16_t>(std::abs(int{y}));
    const auto maxX = static_cast<uint16_t>(72 - m);
    const auto maxY = static_cast<uint16_t>(20 - n);
    const uint16_t sx = ax < maxX ? ax : maxX;
    const uint16_t sy = ay < maxY ? ay : maxY;
    Window* w = WinEinrichten(sx, sy, static_cast<uint16_t>(m + 6), static_cast<uint16_t>(n + 4));
    if (w == nullptr) return 0;
    PaletteEinrichten();
    const uint8_t innen = innenFarbe(DLG_NORMAL);
    WinFarben(w, 0, innen, innen);
    WinSchatten(w);
    if (WinAktivieren(w) == 0) {
        WinEntfernen(w);
        return 0;
    }
    const uint16_t hid = WinMausAus();
    for (uint16_t i = 0; i < n; ++i)
        WinSchreibeAttr(2, static_cast<uint16_t>(1 + i), zeilen[i], innen);
    WinMausAn(hid);
    // Only one wait window exists: one left open would stay on the stack for good.
    if (warteOffen) WinEntfernen(warteFenster);
    warteFenster = w;
    warteOffen = true;
    return 1;
}

// Removes no window, so the old pointer is merely dropped. If it were kept, the next DlgWarten
// would pass a window from before the restart to WinEntfernen.
void i_DlgNeustart() {
    warteFenster = nullptr;
    warteOffen = false;
}
