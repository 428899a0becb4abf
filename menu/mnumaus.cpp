// Mouse tracking in menu mode: while the left button is held the highlight follows the
// pointer over titles and rows; the release chooses, keeps the pull-down open, or ends.
#include <cstdint>

#include "input/event.h"
#include "input/mouse.h"
#include "input/sound.h"
#include "menu/menu.h"

namespace {

constexpr uint16_t kLinks = 1;  // the left button alone
constexpr uint8_t kAnzeige = MF_TITEL | MF_FENSTER | MF_BALKEN;
// Steps of the table until nothing changes: Empty, title opened, title highlighted.
constexpr int kNachlauf = 3;

struct Zeiger {
    uint16_t x, y;
};

bool aufLeistenText(Zeiger p) {
    const Cell* line = menuBars[aktMenuBar].line;
    return p.y == 0 && line != nullptr && p.x < SCHIRM_SPALTEN && (line[p.x] & 0xFF) != ' ';
}

// The column right of the title counts too: the connector stands there.
bool aufSeinemTitel(const MKB* m, Zeiger p) {
    return p.y == 0 && m->titleX <= p.x && p.x <= m->titleX + m->titleWidth;
}

bool zwischenDenKanten(const MKB* m, Zeiger p) {
    return m->x < p.x && p.x + 1 < m->x + m->width && 1 < p.y && p.y < m->height;
}

bool aufEintrag(const MKB* m, Zeiger p) {
    return zwischenDenKanten(m, p) && !i_MnuIstTrenner(m->definition[p.y - 1]);
}

bool aufTrenner(const MKB* m, Zeiger p) {
    return zwischenDenKanten(m, p) && i_MnuIstTrenner(m->definition[p.y - 1]);
}

bool aufBalkenZeile(const MKB* m, Zeiger p) {
    return p.y == m->current + 1 && m->x < p.x && p.x + 1 < m->x + m->width;
}

bool aufRahmen(const MKB* m, Zeiger p) {
    const uint16_t rechts = static_cast<uint16_t>(m->x + m->width - 1);
    if (m->width == 0) return false;
    if (m->x <= p.x && p.x <= rechts && (p.y == 1 || p.y == m->height)) return true;
    return (p.x == m->x || p.x == rechts) && 1 <= p.y && p.y <= m->height;
}

// The menu whose title the pointer touches on the bar; it becomes the current one.
bool titelUnterZeiger(Event* e, Zeiger p, MKB** m) {
    e->spalte = p.x;
    MKB* neu = i_MnuAufMenutitel(e);
    if (neu == nullptr) return false;
    *m = neu;
    return true;
}

// From the open pull-down to the one under another title, with that title highlighted.
void wechseln(Event* e, Zeiger p, MKB** m) {
    e->spalte = p.x;
    if (i_MnuAufMenutitel(e) == nullptr) return;
    i_MnuFenster(m, 0, MNU_WEG);
    titelUnterZeiger(e, p, m);
    i_MnuFenster(m, 0, MNU_ABSOLUT);
    i_MnuTitel(m, 0, MNU_ABSOLUT);
}

void verfolgen(Event* e, Zeiger p, MKB** m) {
    const uint8_t titel = mnuStatus & MF_TITEL;
    const uint8_t fenster = mnuStatus & MF_FENSTER;
    const uint8_t balken = mnuStatus & MF_BALKEN;
    const int16_t zeile = static_cast<int16_t>(p.y);
    if (!titel && !fenster) {
        if (aufLeistenText(p) && titelUnterZeiger(e, p, m)) {
            i_MnuTitel(m, 0, MNU_ABSOLUT);
            i_MnuFenster(m, 0, MNU_ABSOLUT);
        }
    } else if (titel && !fenster) {
        i_MnuTitel(m, 0, MNU_WEG);
    } else if (!titel && balken) {
        if (aufBalkenZeile(*m, p)) return;
        if (aufEintrag(*m, p)) {
            i_MnuBalken(*m, zeile, MNU_ABSOLUT);
        } else {
            i_MnuBalken(*m, 0, MNU_WEG);
        }
    } else if (!titel) {
        if (aufSeinemTitel(*m, p)) {
            i_MnuTitel(m, 0, MNU_ABSOLUT);
        } else if (aufLeistenText(p)) {
            wechseln(e, p, m);
        } else if (aufEintrag(*m, p)) {
            i_MnuBalken(*m, zeile, MNU_ABSOLUT);
        }
    } else if (!balken) {
        if (aufSeinemTitel(*m, p)) return;
        if (aufLeistenText(p)) {
            wechseln(e, p, m);
        } else if (aufRahmen(*m, p) || aufTrenner(*m, p)) {
            return;
        } else if (aufEintrag(*m, p)) {
            i_MnuTitel(m, 0, MNU_WEG);
            i_MnuBalken(*m, zeile, MNU_ABSOLUT);
        } else {
            i_MnuTitel(m, 0, MNU_WEG);
            i_MnuFenster(m, 0, MNU_WEG);
        }
    }
}

void loslassen(Event* e, Zeiger p, MKB** m) {
    const uint8_t titel = mnuStatus & MF_TITEL;
    const uint8_t fenster = mnuStatus & MF_FENSTER;
    const uint8_t balken = mnuStatus & MF_BALKEN;
    if (!titel && !fenster) {
        e->typ = EVENT_NULL;
        mnuStatus &= static_cast<uint8_t>(~MF_MENUE);
    } else if (!titel && fenster && balken) {
        MKB* akt = *m;
        if (akt->items != nullptr && (akt->items[akt->currentIndex].code & MI_WAEHLBAR)) {
            i_MnuFenster(m, 0, MNU_WEG);
            e->wahl = akt->items[akt->currentIndex].id;
            e->typ = EVENT_WAHL;
            mnuStatus &= static_cast<uint8_t>(~MF_MENUE);
        } else {
            if (warnAktiv) Warnton();
            e->typ = EVENT_NULL;
        }
    } else if (!titel && fenster) {
        if (aufRahmen(*m, p) || aufTrenner(*m, p)) {
            i_MnuBalken(*m, 2, MNU_ABSOLUT);
            e->typ = EVENT_NULL;
        } else {
            i_MnuFenster(m, 0, MNU_WEG);
            e->typ = EVENT_NULL;
            mnuStatus &= static_cast<uint8_t>(~MF_MENUE);
        }
    } else if (titel && fenster) {
        i_MnuTitel(m, 0, MNU_WEG);
        i_MnuBalken(*m, 2, MNU_ABSOLUT);
        e->typ = EVENT_NULL;
    }
}

}  // namespace

uint16_t i_MnuMaus(Event* e, MKB** m) {
    // Without a reading the pointer stays where the event saw it.
    uint16_t tasten = 0;
    Zeiger p{e->spalte, e->zeile};
    do {
        MausStatus(&tasten, &p.x, &p.y);
        verfolgen(e, p, m);
    } while (tasten == kLinks);
    // A quick click can be released before the second reading: the screen is brought to what
    // a held button would have shown at this position, so that a click on a title keeps its
    // pull-down open as a slower one does. Each pass is one step of the table above.
    for (int i = 0; i < kNachlauf; ++i) {
        const uint8_t vorher = mnuStatus & kAnzeige;
        const MKB* menue = *m;
        verfolgen(e, p, m);
        if ((mnuStatus & kAnzeige) == vorher && *m == menue) break;
    }

    EvtLesen(e);
    e->spalte = p.x;
    e->zeile = p.y;
    e->maustasten = tasten;
    loslassen(e, p, m);
    return 0;
}
