// The window stack: showing, bringing to the front, hiding and removing windows. Only the
// windows that a change affects are taken off (top down) and put back (bottom up), so every
// saved background stays right.
#include "screen/winaktiv.h"

#include <cstring>

#include "platform/pc/memory.h"
#include "screen/palette.h"
#include "screen/region.h"
#include "screen/wintext.h"
// The one include upward, kept: the reporter draws its report with this window stack, whose
// one fatal check reports through it. A reporter registering itself would need every program
// and test binary to register it before its first window: more machinery than this include.
#include "input/laufzeitfehler.h"

namespace {

Window bildschirmStart() {
    Window w{};
    w.magic = WIN_KENNUNG;
    // 16-bit arithmetic makes the interior exactly the screen: x + 1 = 0, width - 2 = 80.
    w.x = 0xFFFF;
    w.y = 0xFFFF;
    w.width = SCHIRM_SPALTEN + 2;
    w.height = SCHIRM_ZEILEN + 2;
    w.interiorAttr = 0x07;
    w.status = WS_CURSOR | WS_AKTIV;
    return w;
}

constexpr std::size_t kTauschBytes = 4096;
constexpr std::size_t kSchirmBytes = SCHIRM_ZELLEN * sizeof(Cell);

inline bool gueltig(const Window* w) {
    return w != nullptr && w != &screenWindow && w->magic == WIN_KENNUNG;
}

inline uint16_t bit(uint16_t k) {
    return static_cast<uint16_t>(1u << k);
}

// The outer rectangle: the window and, with a shadow, two columns right and one row below.
inline uint16_t aussenBreite(const Window* w) {
    return (w->status & WS_SCHATTEN) ? w->width + 2 : w->width;
}
inline uint16_t aussenHoehe(const Window* w) {
    return (w->status & WS_SCHATTEN) ? w->height + 1 : w->height;
}
inline uint16_t rechts(const Window* w) {
    return static_cast<uint16_t>(w->x + aussenBreite(w) - 1);
}
inline uint16_t unten(const Window* w) {
    return static_cast<uint16_t>(w->y + aussenHoehe(w) - 1);
}

// The focus (video.h) of each window as it was when the window lost the top, so that closing
// or hiding a window gives the focus back to the one beneath. Kept by record, not by stack
// position: windows change places in the stack. A record not found here gets its interior's
// first cell (the bare screen: no focus).
struct GemerkterFokus {
    const Window* w;
    int16_t zelle;  // row * 80 + column, -1 none
};
constexpr int kFokusPlaetze = 64;
GemerkterFokus fokusse[kFokusPlaetze] = {};

GemerkterFokus* fokusPlatz(const Window* w, bool neu) {
    GemerkterFokus* frei = nullptr;
    for (auto& f : fokusse) {
        if (f.w == w) return &f;
        if (f.w == nullptr && frei == nullptr) frei = &f;
    }
    if (neu && frei != nullptr) frei->w = w;
    return neu ? frei : nullptr;
}

void fokusMerken(const Window* w) {
    if (GemerkterFokus* f = fokusPlatz(w, true)) f->zelle = VidHoleFokus();
}

void fokusVergessen(const Window* w) {
    if (GemerkterFokus* f = fokusPlatz(w, false)) *f = {};
}

// Needs the region to be w's interior already.
void fokusHolen(const Window* w) {
    const GemerkterFokus* f = fokusPlatz(w, false);
    if (f != nullptr && f->zelle >= 0) {
        VidFokus(static_cast<uint16_t>(f->zelle % SCHIRM_SPALTEN),
                 static_cast<uint16_t>(f->zelle / SCHIRM_SPALTEN));
    } else if (f != nullptr || w == &screenWindow) {
        VidKeinFokus();
    } else {
        WinFokus(0, 0);
    }
}

// Stack position 1 to windowCount, searched from the top; 0 when not on the stack.
uint16_t position(const Window* w) {
    for (uint16_t k = windowCount; k >= 1; --k)
        if (windowStack[k] == w) return k;
    return 0;
}

// p and every window above it that overlaps a window already in the set.
uint16_t betroffen(uint16_t p) {
    uint16_t menge = bit(p);
    for (uint16_t k = p + 1; k <= windowCount; ++k)
        if ((windowStack[k]->overlap & menge) != 0) menge |= bit(k);
    return menge;
}

// The window at p leaves its place; the masks above lose bit p.
void verdichten(uint16_t p) {
    const auto unter = static_cast<uint16_t>(bit(p) - 1);
    for (uint16_t k = p; k < windowCount; ++k) {
        Window* w = windowStack[k + 1];
        windowStack[k] = w;
        const uint16_t alt = w->overlap;
        w->overlap = static_cast<uint16_t>((alt & unter) | ((alt >> (p + 1)) << p));
    }
}

// Off-screen frame: the drawing goes to a copy of the screen that is shown in one piece at the
// end. Without memory for it everything is drawn on the real screen.
Cell* abseitsBeginnen() {
    auto* puffer = static_cast<Cell*>(pc::mem_alloc(kSchirmBytes));
    if (puffer == nullptr) return nullptr;
    if (VidVirtuellerSchirm(puffer, SCHIRM_ZELLEN) == 0) {
        pc::mem_free(puffer);
        return nullptr;
    }
    VidSchirmSichern();
    VidZiel(ZIEL_PUFFER);
    return puffer;
}

void abseitsZeigen(Cell* puffer) {
    if (puffer == nullptr) return;
    VidSchirmZeigen();
    VidZiel(ZIEL_SCHIRM);
    VidVirtuellerSchirm(nullptr);
    pc::mem_free(puffer);
}

void innenBereich(const Window* t) {
    if (t == &screenWindow) {
        WinBereich(0, 0, SCHIRM_SPALTEN, SCHIRM_ZEILEN, 0x07);
    } else {
        WinBereich(t->x + 1, t->y + 1, t->width - 2, t->height - 2, t->interiorAttr);
    }
}

void nachgeholtRahmen(Window* t) {
    if ((t->status & WS_RAHMEN_NEU) == 0) return;
    WinRahmen(t->x, t->y, t->width, t->height, t->frameStyle, attr8(t->frameAttr));
    i_WinTitelZeichnen(t);
    t->status &= static_cast<uint8_t>(~WS_RAHMEN_NEU);
}

// Needs the region to be t's interior already.
void nachgeholtInnen(Window* t) {
    if ((t->status & WS_INNEN_NEU) == 0) return;
    WinFuelleAttr(0, 0, t->width - 2, t->height - 2, attr8(t->interiorAttr));
    t->status &= static_cast<uint8_t>(~WS_INNEN_NEU);
}

// The new top window takes over region, pending redraws and cursor.
void obenEintreten() {
    Window* t = windowStack[windowCount];
    innenBereich(t);
    if (t != &screenWindow) {
        nachgeholtRahmen(t);
        nachgeholtInnen(t);
    }
    i_WinCursorHolen();
}

void aufStapel(Window* w) {
    ++windowCount;
    windowStack[windowCount] = w;
}

void alsAktivMarkieren(Window* w) {
    w->status = static_cast<uint8_t>((w->status | WS_AKTIV) &
                                     ~(WS_VERBORGEN | WS_RAHMEN_NEU | WS_INNEN_NEU));
    w->overlap = i_WinUeberlappung(windowCount);
}

// Takes the window at p off the screen and the stack.
void abnehmen(uint16_t p) {
    const uint16_t hid = WinMausAus();
    Cell* puffer = abseitsBeginnen();
    i_WinCursorSichern();
    const uint16_t menge = betroffen(p);
    for (uint16_t k = windowCount; k >= p; --k)
        if ((menge & bit(k)) != 0) i_WinAbheben(k);
    for (uint16_t k = p + 1; k <= windowCount; ++k)
        if ((menge & bit(k)) != 0) i_WinAuflegen(k);
    verdichten(p);
    windowStack[windowCount] = nullptr;
    --windowCount;
    obenEintreten();
    abseitsZeigen(puffer);
    WinMausAn(hid);
}

void freigeben(Window* w) {
    fokusVergessen(w);
    pc::mem_free(w->saved);
    pc::mem_free(w->title);
    w->saved = nullptr;
    w->title = nullptr;
    w->magic = 0;  // a stale handle then fails the check instead of passing it
    pc::mem_free(w);
}

}  // namespace

Window screenWindow = bildschirmStart();
Window* windowStack[WIN_MAX + 1] = {&screenWindow};
uint16_t windowCount = 0;
Cell* tauschPuffer = nullptr;

uint16_t i_WinUeberlappung(uint16_t n) {
    uint16_t maske = 1;
    if (n < 2) return maske;
    const Window* w = windowStack[n];
    for (uint16_t k = 1; k < n; ++k) {
        const Window* v = windowStack[k];
        if (rechts(v) >= w->x && unten(v) >= w->y && v->x <= rechts(w) && v->y <= unten(w))
            maske |= bit(k);
    }
    return maske;
}

void i_WinAbheben(uint16_t k) {
    Window* w = windowStack[k];
    const std::size_t bild = std::size_t{w->width} * w->height;
    VidPufferSichern(w->x, w->y, w->width, w->height, tauschPuffer);
    VidPufferZeigen(w->x, w->y, aussenBreite(w), aussenHoehe(w), w->saved);
    std::memcpy(w->saved, tauschPuffer, bild * sizeof(Cell));
}

void i_WinAuflegen(uint16_t k) {
    Window* w = windowStack[k];
    const std::size_t bild = std::size_t{w->width} * w->height;
    std::memcpy(tauschPuffer, w->saved, bild * sizeof(Cell));
    VidPufferSichern(w->x, w->y, aussenBreite(w), aussenHoehe(w), w->saved);
    VidPufferZeigen(w->x, w->y, w->width, w->height, tauschPuffer);
    if (w->status & WS_SCHATTEN) i_WinSchatten(w->x, w->y, w->width, w->height);
}

void i_WinCursorSichern() {
    Window* t = windowStack[windowCount];
    uint16_t spalte = 0, zeile = 0, start = 0, ende = 0;
    VidHoleCursor(&spalte, &zeile, &start, &ende);
    t->cursorX = static_cast<uint16_t>(spalte - outputRegion.x);
    t->cursorY = static_cast<uint16_t>(zeile - outputRegion.y);
    // With its cursor switched off the bare screen keeps the shape it had then (see
    // WinCursorAnzeigen), instead of taking the invisible one.
    if (t == &screenWindow && (t->status & WS_CURSOR) != 0) {
        t->cursorStart = start;
        t->cursorEnd = ende;
    }
    VidCursorForm(0x20, 0);
    fokusMerken(t);
}

void i_WinCursorHolen() {
    Window* t = windowStack[windowCount];
    WinSetzeCursor(t->cursorX, t->cursorY);
    fokusHolen(t);
    if (t->status & WS_CURSOR) WinCursorForm(t->cursorStart, t->cursorEnd);
}

uint16_t i_WinOeffnen(Window* w) {
    const std::size_t zellen = std::size_t{aussenBreite(w)} * aussenHoehe(w);
    w->saved = static_cast<Cell*>(pc::mem_alloc(zellen * sizeof(Cell)));
    if (w->saved == nullptr) {
        letzterFehler = 3;
        return 0;
    }
    i_WinCursorSichern();
    aufStapel(w);
    VidPufferSichern(w->x, w->y, aussenBreite(w), aussenHoehe(w), w->saved);
    WinRahmen(w->x, w->y, w->width, w->height, w->frameStyle, attr8(w->frameAttr));
    i_WinTitelZeichnen(w);
    if (w->status & WS_SCHATTEN) i_WinSchatten(w->x, w->y, w->width, w->height);
    innenBereich(w);
    WinLoeschen();
    fokusVergessen(w);
    WinFokus(0, 0);
    alsAktivMarkieren(w);
    return w->overlap;
}

uint16_t i_WinEinblenden(Window* w) {
    i_WinCursorSichern();
    aufStapel(w);
    const std::size_t bild = std::size_t{w->width} * w->height;
    std::memcpy(tauschPuffer, w->saved, bild * sizeof(Cell));
    VidPufferSichern(w->x, w->y, aussenBreite(w), aussenHoehe(w), w->saved);
    VidPufferZeigen(w->x, w->y, w->width, w->height, tauschPuffer);
    nachgeholtRahmen(w);
    innenBereich(w);
    nachgeholtInnen(w);
    if (w->status & WS_SCHATTEN) i_WinSchatten(w->x, w->y, w->width, w->height);
    alsAktivMarkieren(w);
    i_WinCursorHolen();
    return 1;
}

uint16_t i_WinNachVorne(Window* w) {
    if (!gueltig(w)) {
        letzterFehler = 1;
        return 0;
    }
    const uint16_t p = position(w);
    if (p == 0) {
        letzterFehler = 8;
        return 0;
    }
    Cell* puffer = abseitsBeginnen();
    i_WinCursorSichern();
    const uint16_t menge = betroffen(p);
    if (menge != bit(p)) {
        for (uint16_t k = windowCount; k >= p; --k)
            if ((menge & bit(k)) != 0) i_WinAbheben(k);
        for (uint16_t k = p + 1; k <= windowCount; ++k)
            if ((menge & bit(k)) != 0) i_WinAuflegen(k);
        i_WinAuflegen(p);  // last, so that it lies above all of them
    }
    verdichten(p);
    windowStack[windowCount] = w;
    w->overlap = i_WinUeberlappung(windowCount);
    nachgeholtRahmen(w);
    innenBereich(w);
    nachgeholtInnen(w);
    i_WinCursorHolen();
    abseitsZeigen(puffer);
    return 1;
}

uint16_t WinAktivieren(Window* w) {
    if (!gueltig(w)) {
        letzterFehler = 1;
        return 0;
    }
    if (WinIstOben(w)) return 1;
    if (tauschPuffer == nullptr) {
        tauschPuffer = static_cast<Cell*>(pc::mem_alloc(kTauschBytes));
        if (tauschPuffer == nullptr)
            // The report names the line this check is documented with.
            SysLaufzeitfehler(LF_KEIN_SPEICHER, "WinAktivieren()", "winaktiv", 136);
    }
    const uint16_t hid = WinMausAus();
    uint16_t ergebnis;
    if (w->status & WS_AKTIV) {
        ergebnis = i_WinNachVorne(w);
    } else if (windowCount >= WIN_MAX) {
        letzterFehler = 7;
        ergebnis = 0;
    } else if (w->status & WS_VERBORGEN) {
        ergebnis = i_WinEinblenden(w);
    } else {
        ergebnis = i_WinOeffnen(w);
    }
    WinMausAn(hid);
    return ergebnis;
}

uint16_t WinVerbergen(Window* w) {
    if (!gueltig(w)) {
        letzterFehler = 1;
        return 0;
    }
    const uint16_t p = position(w);
    if (p == 0) {
        letzterFehler = 8;
        return 0;
    }
    abnehmen(p);
    w->status = static_cast<uint8_t>((w->status & ~WS_AKTIV) | WS_VERBORGEN);
    w->overlap = 0;
    return 1;
}

uint16_t WinEntfernen(Window* w) {
    if (!gueltig(w)) {
        letzterFehler = 1;
        return 0;
    }
    const uint16_t p = position(w);
    if (p != 0) {
        abnehmen(p);
    }
    freigeben(w);
    return 1;
}

uint16_t WinCursorForm(uint16_t start, uint16_t ende) {
    if (start > 14 || ende > 14) {
        letzterFehler = 4;
        return 0;
    }
    Window* t = windowStack[windowCount];
    t->cursorStart = start;
    t->cursorEnd = ende;
    if (t->status & WS_CURSOR) VidCursorForm(start, ende);
    return 1;
}

uint16_t WinCursorAnzeigen(uint16_t an) {
    if (an > 1) {
        letzterFehler = 4;
        return 0;
    }
    Window* t = windowStack[windowCount];
    if (an) {
        t->status |= WS_CURSOR;
        VidCursorForm(t->cursorStart, t->cursorEnd);
        return 1;
    }
    // Only a visible cursor has a shape worth keeping; switching off twice would otherwise
    // store the invisible shape and lose the real one.
    if (t->status & WS_CURSOR) {
        uint16_t start = 0, ende = 0;
        VidHoleCursor(nullptr, nullptr, &start, &ende);
        t->cursorStart = start;
        t->cursorEnd = ende;
    }
    t->status &= static_cast<uint8_t>(~WS_CURSOR);
    VidCursorForm(0x20, 0);
    return 1;
}

void i_WinNeustart() {
    for (uint16_t k = windowCount; k >= 1; --k) {
        if (gueltig(windowStack[k])) freigeben(windowStack[k]);
        windowStack[k] = nullptr;
    }
    windowCount = 0;
    for (auto& f : fokusse)
        f = {};
    VidKeinFokus();
    screenWindow = bildschirmStart();
    windowStack[0] = &screenWindow;
    pc::mem_free(tauschPuffer);
    tauschPuffer = nullptr;
    WinBereich(0, 0, SCHIRM_SPALTEN, SCHIRM_ZEILEN, 0x07);
    tabWeite = 4;
    printPuffer[0] = 0;
}
