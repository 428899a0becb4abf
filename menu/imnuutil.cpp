// Drawing of the menus of the active bar: the highlighted title, the open pull-down with its
// connector and shadow, and the highlight bar on one of its rows.
#include <cstdint>
#include <cstring>

#include "input/event.h"
#include "input/laufzeitfehler.h"
#include "input/mouse.h"
#include "menu/menu.h"
#include "screen/palette.h"
#include "screen/video.h"
#include "screen/window.h"

namespace {

constexpr const char* kModul = "imnuutil";
// Lines of the checks as the fatal-error reports name them.
constexpr uint16_t kZeileBalken = 131;
constexpr uint16_t kZeileTitel = 402;
constexpr uint16_t kZeileFenster = 514;
constexpr uint16_t kZeileBuffer = 829;

constexpr uint16_t kStatusZeile = 24;
constexpr uint16_t kStilEinfach = 0;
constexpr uint16_t kStilDoppelt = 15;

// Box characters beside the frame styles: separator junctions, connectors.
constexpr uint8_t kTrennerLinks[2] = {0xC3, 0xC7};   // ├ ╟
constexpr uint8_t kTrennerRechts[2] = {0xB4, 0xB6};  // ┤ ╢
constexpr uint8_t kTrennerLinie = 0xC4;              // ─ in both kinds
constexpr uint8_t kSenkrecht[2] = {0xB3, 0xBA};      // │ ║
constexpr uint8_t kAbzweig[2] = {0xC1, 0xCA};        // ┴ ╩
constexpr uint8_t kEckeRechts[2] = {0xB4, 0xB9};     // ┤ ╣

// Entry check of the menu routines that take an MKB. Null is tested first, so the magic is read
// only through a pointer that is set; a mismatch is reported with the caller's name and line
// constant.
void pruefen(const MKB* m, const char* funktion, uint16_t zeile) {
    if (m == nullptr || m->magic != MNU_KENNUNG) {
        SysLaufzeitfehler(LF_ZEIGER_UNGUELTIG, funktion, kModul, zeile);
    }
}

MenuBar& leiste() {
    return menuBars[aktMenuBar];
}

const Palette& farben() {
    return i_MnuPalette(aktMenuBar);
}

bool hilfstexte() {
    return (leiste().flags & MB_HILFSTEXTE) != 0;
}

// 0 single lines, 1 double lines.
int linienArt(uint16_t bar) {
    // The result indexes the two-element character tables above, so the flag is reduced to exactly
    // 0 or 1.
    return (menuBars[bar].flags & MB_DOPPELT) != 0 ? 1 : 0;
}

uint8_t a(uint16_t slot) {
    return static_cast<uint8_t>(slot);
}

// Character in the low byte, attribute in the high byte: 0xC4 with attribute 0x70 gives 0x70C4.
// The mask drops attribute bits above the low byte.
Cell zelle(uint8_t zeichen, uint16_t attr) {
    return static_cast<Cell>(zeichen | (attr & 0xFF) << 8);
}

// The pointer is hidden only when it lies in the rectangle that is drawn; true when this call
// hid it, so that only the outermost drawing shows it again.
bool zeigerWegIn(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1) {
    if (!mausDa) return false;
    uint16_t tasten = 0, spalte = 0, zeile = 0;
    MausStatus(&tasten, &spalte, &zeile);
    if (spalte < x0 || spalte > x1 || zeile < y0 || zeile > y1) return false;
    // MausVerbergen gives 0 only when this call hid the pointer. A nested drawing gets 1, so its
    // result is false and it leaves the pointer hidden for the outer one.
    return MausVerbergen() == 0;
}

void zeigerZurueck(bool versteckt) {
    if (versteckt) MausZeigen();
}

// The pull-down with its shadow room, as the saved background covers it.
bool zeigerWegAusFenster(const MKB* m) {
    // Both ends are inclusive: the shadow takes two columns on the right and one row below. With x
    // 10, width 20 and height 8 this tests columns 10-31 and rows 1-9, whether or not the bar has
    // shadows.
    return zeigerWegIn(m->x, 1, static_cast<uint16_t>(m->x + m->width + 1),
                       static_cast<uint16_t>(m->height + 1));
}

void statusLeeren() {
    VidFuelleZelle(0, kStatusZeile, SCHIRM_SPALTEN, 1, ' ', a(farben().statusLine));
}

// A help line belongs to row 24 alone: a longer one is cut at the row's end.
void statusText(const char* text) {
    // One byte longer than the row and zeroed, because strncpy writes no terminator when the text
    // fills the whole row.
    char zeile[SCHIRM_SPALTEN + 1] = {};
    std::strncpy(zeile, text, SCHIRM_SPALTEN);
    VidSchreibeAttr(0, kStatusZeile, zeile, a(farben().statusLine));
}

// Puts the bar's stored row 0 back on the screen. This removes a title highlight, but also
// overwrites the connector cells in that row.
void zeileZeigen() {
    VidPufferZeigen(0, 0, SCHIRM_SPALTEN, 1, leiste().line);
}

// The index counts items only, from 0 and without separators, so callers pass currentIndex and not
// the definition row in current.
bool waehlbar(const MKB* m, uint16_t index) {
    return m->items != nullptr && (m->items[index].code & MI_WAEHLBAR) != 0;
}

// The focus (video.h), an addition of this program: the highlighted title or item has it.
// While the bar has none highlighted, the cell that had the focus before gets it back.
constexpr int16_t kFokusFrei = -2;  // the bar holds no focus
int16_t fokusVorher = kFokusFrei;   // row * 80 + column, -1 none

void fokusNehmen(uint16_t x, uint16_t y) {
    if (fokusVorher == kFokusFrei) fokusVorher = VidHoleFokus();
    VidFokus(x, y);
}

void fokusZurueck() {
    if (fokusVorher == kFokusFrei) return;
    if (fokusVorher < 0)
        VidKeinFokus();
    else
        VidFokus(static_cast<uint16_t>(fokusVorher % SCHIRM_SPALTEN),
                 static_cast<uint16_t>(fokusVorher / SCHIRM_SPALTEN));
    fokusVorher = kFokusFrei;
}

}  // namespace

void i_MnuFokusVergessen() {
    fokusVorher = kFokusFrei;
}

// Absolute starts at the bar's first menu and takes |n| steps forward, so 0 is the first menu and
// 2 the third. The relative types go forward for positive n and back for negative n; any other
// type gives m back. The links are followed unchecked, so the chain must reach as far as n asks.
MKB* i_MnuNachbar(MKB* m, int16_t n, uint16_t type) {
    MKB* p = m;
    if (type == MNU_ABSOLUT) {
        p = leiste().first;
        for (int i = n < 0 ? -n : n; i > 0; --i)
            p = p->next;
    } else if (type == MNU_SCHRITT1 || type == MNU_RELATIV) {
        for (int i = n; i > 0; --i)
            p = p->next;
        for (int i = n; i < 0; ++i)
            p = p->prev;
    }
    return p;
}

uint16_t i_MnuTitel(MKB** current, int16_t n, uint16_t type) {
    MKB* m = *current;
    pruefen(m, "i_MnuTitel()", kZeileTitel);
    if (type != MNU_WEG && type != MNU_RELATIV && type != MNU_ABSOLUT) return 0;
    const bool versteckt = zeigerWegIn(0, 0, SCHIRM_SPALTEN - 1, 0);
    const Palette& pal = farben();
    if (type == MNU_WEG) {
        zeileZeigen();
        if (mnuStatus & MF_FENSTER) i_MnuVerbinder(m);
        if (hilfstexte()) statusLeeren();
        mnuStatus &= static_cast<uint8_t>(~MF_TITEL);
        fokusZurueck();
    } else {
        if (mnuStatus & MF_TITEL) zeileZeigen();
        if (hilfstexte()) statusLeeren();
        if (n != 0) m = i_MnuNachbar(m, n, type);
        if (m->titleWidth > 0) {
            VidFuelleAttr(m->titleX, 0, m->titleWidth, 1, a(pal.menuBarSelected));
            fokusNehmen(m->titleX, 0);
        }
        if (hilfstexte() && m->definition[0].help != nullptr) statusText(m->definition[0].help);
        mnuStatus |= MF_TITEL;
    }
    *current = m;
    zeigerZurueck(versteckt);
    return 0;
}

// Closes the open pull-down (MNU_WEG), or closes it and opens the one n steps away; n 0 opens the
// same menu again. *current changes only when n is not 0.
uint16_t i_MnuFenster(MKB** current, int16_t n, uint16_t type) {
    MKB* m = *current;
    pruefen(m, "i_MnuFenster()", kZeileFenster);
    if (type == MNU_WEG) {
        if (!(mnuStatus & MF_FENSTER)) return 0;
        const bool versteckt = zeigerWegAusFenster(m);
        // Cleared before i_MnuTitel runs, which would otherwise draw the connectors again for a
        // pull-down that is gone.
        mnuStatus &= static_cast<uint8_t>(~MF_FENSTER);
        // The bar goes first, while the menu is still on the screen: removing it recolours screen
        // cells, which after the restore would be those of the background.
        i_MnuBalken(m, 0, MNU_WEG);
        i_MnuFensterBild(m, BILD_ZURUECK);
        i_MnuTitel(&m, 0, MNU_WEG);
        zeigerZurueck(versteckt);
        return 0;
    }
    if (type != MNU_RELATIV && type != MNU_ABSOLUT) return 0;
    bool versteckt = zeigerWegAusFenster(m);
    if (mnuStatus & MF_FENSTER) {
        i_MnuBalken(m, 0, MNU_WEG);
        i_MnuFensterBild(m, BILD_ZURUECK);
        mnuStatus &= static_cast<uint8_t>(~MF_FENSTER);
    }
    i_MnuTitel(&m, 0, MNU_WEG);
    if (n != 0) {
        m = i_MnuNachbar(m, n, type);
        *current = m;
        // The new menu may cover the pointer where the old one did not. Asking again after a
        // successful hide would give false and lose the duty to show the pointer again.
        if (!versteckt) versteckt = zeigerWegAusFenster(m);
    }
    // The background must be saved before the menu is drawn over it. The bar has a single buffer
    // for this, so the previous pull-down had to be restored first.
    i_MnuFensterBild(m, BILD_SICHERN);
    i_MnuFensterBild(m, BILD_ZEICHNEN);
    mnuStatus |= MF_FENSTER;
    zeigerZurueck(versteckt);
    return 0;
}

void i_MnuFensterBild(MKB* m, uint16_t what) {
    // A menu without item rows has no pull-down to draw.
    if (m->width == 0 || m->height == 0) return;
    MenuBar& bar = leiste();
    const bool schatten = (bar.flags & MB_SCHATTEN) != 0;
    // Saving and restoring both derive the size from the shadow flag, so the flag must not change
    // while a pull-down is open. A menu of 20 x 8 takes 22 x 9 cells with its shadow.
    const uint16_t w = schatten ? static_cast<uint16_t>(m->width + 2) : m->width;
    const uint16_t h = schatten ? static_cast<uint16_t>(m->height + 1) : m->height;
    switch (what) {
        case BILD_ZURUECK:
            VidPufferZeigen(m->x, 1, w, h, bar.saved);
            break;
        case BILD_SICHERN:
            VidPufferSichern(m->x, 1, w, h, bar.saved);
            break;
        case BILD_ZEICHNEN:
            i_MnuToBuffer(m, aktMenuBar, bar.image);
            VidPufferZeigen(m->x, 1, m->width, m->height, bar.image);
            // Drawn after the image, because the lower connector cells replace parts of the
            // frame's top edge.
            i_MnuVerbinder(m);
            if (schatten) i_WinSchatten(m->x, 1, m->width, m->height);
            break;
        default:
            break;
    }
}

// Writes one row of exactly m->width cells and gives the position behind it: for width 20 a
// junction, 18 line cells and a junction.
Cell* i_MnuTrennerZeile(MKB* m, Cell* pos, uint16_t bar) {
    const int art = linienArt(bar);
    const uint16_t attr = i_MnuPalette(bar).menuNormal;
    *pos++ = zelle(kTrennerLinks[art], attr);
    for (uint16_t i = 2; i < m->width; ++i)
        *pos++ = zelle(kTrennerLinie, attr);
    *pos++ = zelle(kTrennerRechts[art], attr);
    return pos;
}

// Builds the pull-down row by row without gaps: top edge, one row per definition row, bottom edge.
// The buffer must hold width * (rows + 2) cells. Drawing also stores each item's hotkey in its
// code.
void i_MnuToBuffer(MKB* m, uint16_t bar, Cell* buffer) {
    pruefen(m, "i_MnuToBuffer", kZeileBuffer);
    PaletteEinrichten();
    if (m->width < 2 || m->height < 2) return;
    const Palette& pal = i_MnuPalette(bar);
    const uint8_t* s = frameStyles[linienArt(bar) != 0 ? kStilDoppelt : kStilEinfach];
    const uint16_t normal = pal.menuNormal;
    Cell* p = buffer;

    *p++ = zelle(s[RAHMEN_ECKE_OL], normal);
    for (uint16_t i = 2; i < m->width; ++i)
        *p++ = zelle(s[RAHMEN_OBEN], normal);
    *p++ = zelle(s[RAHMEN_ECKE_OR], normal);

    // Advances only on real items, since separators have no entry in items: with text, separator,
    // text the third definition row uses items[1].
    MenuItem* e = m->items;
    for (uint16_t k = 1; k <= m->rows; ++k) {
        const MenuDefRow& row = m->definition[k];
        if (i_MnuIstTrenner(row)) {
            p = i_MnuTrennerZeile(m, p, bar);
            continue;
        }
        const bool kannWaehlen = (e->code & MI_WAEHLBAR) != 0;
        const uint16_t text = kannWaehlen ? pal.menuNormal : pal.menuDisabled;
        const uint16_t hot = kannWaehlen ? pal.menuHotkey : pal.menuDisabled;
        *p++ = zelle(s[RAHMEN_LINKS], normal);
        *p++ = zelle((e->code & MI_MARKE) ? static_cast<uint8_t>(markerZeichen) : ' ', normal);
        *p++ = zelle(' ', normal);
        // A text rewritten in place after registration is cut at the frame.
        const uint16_t platz = static_cast<uint16_t>(m->width - 4);
        // Counts cells, not characters: the "#" takes none, so "Da#tei" fills five.
        uint16_t i = 0;
        for (const char* t = row.text; *t != 0 && i < platz; ++t, ++i) {
            if (*t != '#') {
                *p++ = zelle(static_cast<uint8_t>(*t), text);
                continue;
            }
            // A "#" at the very end marks no letter; it is dropped and the padding follows.
            if (t[1] == 0) break;
            ++t;
            const uint8_t h = ZchGross(static_cast<uint8_t>(*t));
            // KbdAltCode gives 0 for umlauts, so these keep their upper-case character code.
            // Letters get their Alt code: "t" becomes "T" and then 276.
            const uint16_t code = (h == 0x8E || h == 0x99 || h == 0x9A) ? h : KbdAltCode(h);
            // Only the key bits are replaced; the selectable and marker flags in the same word
            // survive.
            e->code = static_cast<uint16_t>((e->code & ~MI_TASTE) | (code & MI_TASTE));
            *p++ = zelle(static_cast<uint8_t>(*t), hot);
        }
        for (; i < platz; ++i)
            *p++ = zelle(' ', normal);
        *p++ = zelle(s[RAHMEN_RECHTS], normal);
        ++e;
    }

    *p++ = zelle(s[RAHMEN_ECKE_UL], normal);
    for (uint16_t i = 2; i < m->width; ++i)
        *p++ = zelle(s[RAHMEN_UNTEN], normal);
    *p++ = zelle(s[RAHMEN_ECKE_UR], normal);
}

void i_MnuVerbinder(MKB* m) {
    const int art = linienArt(aktMenuBar);
    const Palette& pal = farben();
    // Signed, so that a title at column 0 gives -1 and the left connector is left out instead of
    // wrapping to a huge column.
    const int links = m->titleX - 1;
    const int rechts = m->titleX + m->titleWidth;
    if (links >= 0) {
        VidSetzeZelle(static_cast<uint16_t>(links), 0, kSenkrecht[art], a(pal.menuBar));
    }
    if (rechts < SCHIRM_SPALTEN) {
        VidSetzeZelle(static_cast<uint16_t>(rechts), 0, kSenkrecht[art], a(pal.menuBar));
    }
    if (links >= 0) {
        VidSetzeZelle(static_cast<uint16_t>(links), 1, kAbzweig[art], a(pal.menuNormal));
    }
    const int breite = m->width;
    const int titel = m->titleWidth;
    if (rechts >= SCHIRM_SPALTEN) return;
    // The width difference decides the right-hand cell. For a title of 7, a menu of width 10 gets
    // the corner piece, 11 or more the junction, and 9 or less keeps its frame. The MNU_HILFE menu
    // takes the corner piece at any width.
    if (m->id == MNU_HILFE || breite - titel == 3) {
        VidSetzeZelle(static_cast<uint16_t>(rechts), 1, kEckeRechts[art], a(pal.menuNormal));
    } else if (breite - 3 > titel) {
        VidSetzeZelle(static_cast<uint16_t>(rechts), 1, kAbzweig[art], a(pal.menuNormal));
    }
}

uint16_t i_MnuBalken(MKB* m, int16_t n, uint16_t type) {
    pruefen(m, "i_MnuBalken()", kZeileBalken);
    switch (type) {
        case MNU_ABSOLUT: {
            // n counts from the title row as 1, so 2 means definition row 1, and 1 is refused as
            // out of range.
            const int k = n - 1;
            if (k <= 0 || k > m->rows) return BALKEN_BEREICH;
            if (i_MnuIstTrenner(m->definition[k])) return BALKEN_TRENNER;
            // The old bar is removed first, because that step still needs the old currentIndex,
            // which drawing the new bar overwrites.
            if (m->current != 0) i_MnuBalkenZeichnen(m, m->current, 0);
            i_MnuBalkenZeichnen(m, static_cast<uint16_t>(k), 1);
            return BALKEN_OK;
        }
        case MNU_RELATIV: {
            if (n == 0 || !(mnuStatus & MF_BALKEN) || m->rows == 0) return BALKEN_OK;
            i_MnuBalkenZeichnen(m, m->current, 0);
            int schritte = n;
            if (schritte > m->rows) schritte = m->rows;
            if (schritte < -m->rows) schritte = -m->rows;
            // Wraps at both ends and counts only rows that are not separators: with row 3 a
            // separator, one step down from row 2 lands on row 4. At least one row must be an
            // item, or the count never reaches 0.
            while (schritte > 0) {
                m->current = m->current >= m->rows ? 1 : static_cast<uint16_t>(m->current + 1);
                if (!i_MnuIstTrenner(m->definition[m->current])) --schritte;
            }
            while (schritte < 0) {
                m->current = m->current <= 1 ? m->rows : static_cast<uint16_t>(m->current - 1);
                if (!i_MnuIstTrenner(m->definition[m->current])) ++schritte;
            }
            i_MnuBalkenZeichnen(m, m->current, 1);
            return BALKEN_OK;
        }
        case MNU_WEG:
            if (!(mnuStatus & MF_BALKEN)) return BALKEN_KEINER;
            i_MnuBalkenZeichnen(m, m->current, 0);
            return BALKEN_OK;
        default:
            return BALKEN_OK;
    }
}

void i_MnuBalkenZeichnen(MKB* m, uint16_t k, uint16_t on) {
    const uint16_t r = static_cast<uint16_t>(k + 1);
    bool versteckt = false;
    if (mausDa) {
        uint16_t tasten = 0, spalte = 0, zeile = 0;
        MausStatus(&tasten, &spalte, &zeile);
        if (zeile == kStatusZeile || zeile == r) versteckt = MausVerbergen() == 0;
    }
    const Palette& pal = farben();
    if (on == 0) {
        if (hilfstexte()) statusLeeren();
        const bool kannWaehlen = waehlbar(m, m->currentIndex);
        const uint8_t text = a(kannWaehlen ? pal.menuNormal : pal.menuDisabled);
        const uint8_t hot = a(kannWaehlen ? pal.menuHotkey : pal.menuDisabled);
        const uint8_t normal = a(pal.menuNormal);
        VidSetzeAttr(static_cast<uint16_t>(m->x + 1), r, normal);
        VidSetzeAttr(static_cast<uint16_t>(m->x + 2), r, normal);
        const uint16_t ende = static_cast<uint16_t>(m->x + m->width - 2);
        for (uint16_t c = static_cast<uint16_t>(m->x + 3); c <= ende; ++c)
            VidSetzeAttr(c, r, VidHoleZeichen(c, r) == ' ' ? normal : text);
        // The "#" stands where its letter is shown, as it takes no cell of its own.
        const char* t = m->definition[k].text;
        const char* raute = t != nullptr ? std::strchr(t, '#') : nullptr;
        if (raute != nullptr && raute[1] != 0) {
            const uint16_t c = static_cast<uint16_t>(m->x + 3 + (raute - t));
            if (c <= ende) VidSetzeAttr(c, r, hot);
        }
        mnuStatus &= static_cast<uint8_t>(~MF_BALKEN);
        fokusZurueck();
    } else {
        uint16_t index = 0;
        for (uint16_t i = 1; i < k; ++i) {
            if (!i_MnuIstTrenner(m->definition[i])) ++index;
        }
        m->currentIndex = index;
        const uint16_t attr = waehlbar(m, index) ? pal.menuSelected : pal.menuSelectedDisabled;
        VidFuelleAttr(static_cast<uint16_t>(m->x + 1), r, static_cast<uint16_t>(m->width - 2), 1,
                      a(attr));
        m->current = k;
        fokusNehmen(static_cast<uint16_t>(m->x + 3), r);  // the item's text, past marker and blank
        if (hilfstexte() && m->definition[k].help != nullptr) statusText(m->definition[k].help);
        mnuStatus |= MF_BALKEN;
    }
    zeigerZurueck(versteckt);
}
