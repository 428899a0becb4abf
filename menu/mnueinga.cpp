// The application's event reader: events pass through until one starts menu mode, which then
// runs the bar and the pull-downs here until an item is chosen or the user cancels.
#include <cstdint>

#include "input/event.h"
#include "input/laufzeitfehler.h"
#include "input/mouse.h"
#include "input/sound.h"
#include "menu/menu.h"
#include "screen/video.h"

// Reads events for the application and runs the menus when one of them asks for it. MnuEingabe
// hands an ordinary event back after one pass; a starting event sets MF_MENUE, and from then on it
// loops, giving each event to i_MnuSchritt. That function picks a handler from the title and
// pull-down bits in mnuStatus, and the handlers work on mnuAktuell. A choice or a cancel clears
// MF_MENUE and rewrites the event for the caller, which ends the loop and brings back row 24, the
// cursor and the plain bar.
uint16_t altAllein = 0;
uint16_t mnuErster = 0;
MKB* mnuZiel = nullptr;
MKB* mnuAktuell = nullptr;
uint16_t altIgnorieren = 0;
uint16_t gesicherterCursor[4] = {};

namespace {

constexpr const char* kModul = "mnueinga";
// Lines of the checks as the fatal-error reports name them.
constexpr uint16_t kZeileHotkey = 418;
constexpr uint16_t kZeileTitel = 474;

constexpr uint16_t kAltBit = 0x08;
constexpr uint16_t kStatusZeile = 24;
constexpr uint16_t kCursorAus = 0x20;  // start line with bit 5: no cursor

// MF_BALKEN is left out because the highlight bar does not decide which handler runs.
constexpr uint8_t kZustand = MF_TITEL | MF_FENSTER;

void pruefen(const MKB* m, const char* funktion, uint16_t zeile) {
    if (m->magic != MNU_KENNUNG) SysLaufzeitfehler(LF_ZEIGER_UNGUELTIG, funktion, kModul, zeile);
}

void menueModusBeginnen() {
    mnuStatus |= MF_MENUE;
    i_MnuZeileZeigen(1);
    // The waiting Alt press is used up here, so its release cannot count as a second start.
    altAllein = 0;
}

// Clearing MF_MENUE ends the loop in MnuEingabe, and the type set here is what its caller sees:
// EVENT_NULL after a cancel, EVENT_WAHL after a choice.
void menueModusBeenden(Event* e, uint16_t typ) {
    mnuStatus &= static_cast<uint8_t>(~MF_MENUE);
    e->typ = typ;
}

void warnen() {
    if (warnAktiv) Warnton();
}

// The chosen item ends menu mode with its identifier.
void waehlen(Event* e, uint16_t index) {
    // The index counts items without separators: in a menu of item, separator, item, the last one
    // is definition row 3 but index 1.
    e->wahl = mnuAktuell->items[index].id;
    menueModusBeenden(e, EVENT_WAHL);
}

// Opens the pull-down of m (or of its neighbour n titles away) on its first row.
void oeffnen(int16_t n) {
    // The call may move mnuAktuell to the neighbour, so the next line already highlights a row in
    // the new menu. Rows are screen rows: 0 is the bar, 1 the top frame, 2 the first item.
    i_MnuFenster(&mnuAktuell, n, MNU_RELATIV);
    i_MnuBalken(mnuAktuell, 2, MNU_ABSOLUT);
}

void schrittLeer(Event* e) {
    if (e->taste == TASTE_F10 || e->typ == EVENT_ALT_RELEASE) {
        if (altIgnorieren == 1) {
            altIgnorieren = 0;
        } else {
            i_MnuTitel(&mnuAktuell, 0, MNU_ABSOLUT);
        }
        return;
    }
    // Alt with a hotkey and F1 open their menu at once; the Alt release that follows belongs
    // to the key that opened it.
    i_MnuFenster(&mnuAktuell, 0, MNU_ABSOLUT);
    i_MnuBalken(mnuAktuell, 2, MNU_ABSOLUT);
    // Without this, schrittOffen would take the release as the command to close the pull-down and
    // go back to the title.
    altIgnorieren = 1;
}

void schrittTitel(Event* e) {
    if (e->typ == EVENT_ALT_RELEASE) {
        i_MnuTitel(&mnuAktuell, 0, MNU_WEG);
        menueModusBeenden(e, EVENT_NULL);
        return;
    }
    switch (e->taste) {
        case TASTE_ENTER:
        case TASTE_RUNTER:
            i_MnuTitel(&mnuAktuell, 0, MNU_WEG);
            oeffnen(0);
            return;
        case TASTE_HOCH:
            i_MnuTitel(&mnuAktuell, 0, MNU_WEG);
            i_MnuFenster(&mnuAktuell, 0, MNU_RELATIV);
            // Up opens the menu at its lower end: with 5 rows the items lie on screen rows 2 to 6,
            // so the last is rows + 1.
            i_MnuBalken(mnuAktuell, static_cast<int16_t>(mnuAktuell->rows + 1), MNU_ABSOLUT);
            return;
        case TASTE_ESC:
        case TASTE_F10:
            i_MnuTitel(&mnuAktuell, 0, MNU_WEG);
            // A flag left over from a menu opened with Alt would otherwise swallow the F10 that
            // next starts menu mode.
            altIgnorieren = 0;
            menueModusBeenden(e, EVENT_NULL);
            return;
        case TASTE_LINKS:
            i_MnuTitel(&mnuAktuell, -1, MNU_RELATIV);
            return;
        case TASTE_RECHTS:
            i_MnuTitel(&mnuAktuell, 1, MNU_RELATIV);
            return;
        default:
            break;
    }
    MKB* m = i_MnuIsMenuHK(e);
    if (m == nullptr) return;
    // The highlight is removed while mnuAktuell still names the old title; only then may the
    // pointer change.
    i_MnuTitel(&mnuAktuell, 0, MNU_WEG);
    mnuAktuell = m;
    oeffnen(0);
    altIgnorieren = 1;
}

bool istUmlaut(uint16_t k) {
    return k == 0x84 || k == 0x94 || k == 0x81 || k == 0x8E || k == 0x99 || k == 0x9A;
}

void schrittOffen(Event* e) {
    if (e->typ == EVENT_ALT_RELEASE) {
        if (altIgnorieren == 1) {
            altIgnorieren = 0;
        } else {
            // Alt steps back one level, from the pull-down to its title; a second Alt press and
            // release then leaves menu mode in schrittTitel.
            i_MnuFenster(&mnuAktuell, 0, MNU_WEG);
            i_MnuTitel(&mnuAktuell, 0, MNU_RELATIV);
        }
        return;
    }
    switch (e->taste) {
        case TASTE_ENTER:
            // Without the highlight bar no item is shown as the one Enter would take.
            if ((mnuStatus & MF_BALKEN) && mnuAktuell->items != nullptr &&
                (mnuAktuell->items[mnuAktuell->currentIndex].code & MI_WAEHLBAR)) {
                // The pull-down goes away before the choice is reported. currentIndex is read
                // after that, so closing must leave it intact.
                i_MnuFenster(&mnuAktuell, 0, MNU_WEG);
                altIgnorieren = 0;
                waehlen(e, mnuAktuell->currentIndex);
            } else {
                warnen();
            }
            return;
        case TASTE_ESC:
            i_MnuFenster(&mnuAktuell, 0, MNU_WEG);
            altIgnorieren = 0;
            menueModusBeenden(e, EVENT_NULL);
            return;
        case TASTE_F10:
            i_MnuFenster(&mnuAktuell, 0, MNU_WEG);
            i_MnuTitel(&mnuAktuell, 0, MNU_RELATIV);
            return;
        case TASTE_POS1:
        case TASTE_BILD_HOCH:
            i_MnuBalken(mnuAktuell, 2, MNU_ABSOLUT);
            return;
        case TASTE_ENDE:
        case TASTE_BILD_RUNTER:
            i_MnuBalken(mnuAktuell, static_cast<int16_t>(mnuAktuell->rows + 1), MNU_ABSOLUT);
            return;
        case TASTE_HOCH:
            i_MnuBalken(mnuAktuell, -1, MNU_RELATIV);
            return;
        case TASTE_RUNTER:
            i_MnuBalken(mnuAktuell, 1, MNU_RELATIV);
            return;
        case TASTE_LINKS:
            oeffnen(-1);
            return;
        case TASTE_RECHTS:
            oeffnen(1);
            return;
        default:
            break;
    }
    uint16_t k = e->taste;
    // Item hotkeys are stored as Alt codes, except umlauts, which are stored as upper-case
    // characters. A plain d is therefore turned into the Alt code for D, while 84h becomes 8Eh.
    // Codes above 255 become 0, which finds no item.
    if (istUmlaut(k)) {
        k = ZchGross(static_cast<uint8_t>(k));
    } else if (k <= 255) {
        k = KbdAltCode(static_cast<uint8_t>(k));
    } else {
        k = 0;
    }
    const int16_t i = i_MnuSucheTaste(mnuAktuell, k);
    if (i >= 0) {
        i_MnuFenster(&mnuAktuell, 0, MNU_WEG);
        altIgnorieren = 1;
        waehlen(e, static_cast<uint16_t>(i));
    } else if (e->typ == EVENT_TASTE) {
        warnen();
    }
}

}  // namespace

void MnuEingabe(Event* e) {
    // The number serves as an index into menuBars below; MNU_KEINE is 1000 and so ends here too.
    if (aktMenuBar >= MNU_LEISTEN) {
        // No bar to run: the event passes, but Alt alone is still no event for the caller.
        EvtLesen(e);
        if (e->typ == EVENT_ALT_PRESS || e->typ == EVENT_ALT_RELEASE) e->typ = EVENT_NULL;
        return;
    }
    mnuErster = 1;
    mnuZiel = nullptr;
    do {
        EvtLesen(e);
        if (!(mnuStatus & MF_MENUE)) {
            if (e->typ == EVENT_ALT_PRESS) {
                // The press alone decides nothing, so the next event is read at once: a release
                // means Alt alone, a key may be a hotkey. If something else comes first, it goes
                // to the caller and altAllein keeps the press for a later call.
                altAllein = 1;
                i_MnuZeileZeigen(1);
                EvtLesen(e);
            }
            if (e->typ == EVENT_ALT_RELEASE && altAllein == 1) {
                // The bar already shows its hotkeys since the press, so no redraw is needed here.
                mnuStatus |= MF_MENUE;
                altAllein = 0;
            } else if (e->typ == EVENT_TASTE) {
                // A key ends the wait for Alt alone, so the bar goes back to plain;
                // menueModusBeginnen marks the hotkeys again if the key opens a menu.
                i_MnuZeileZeigen(0);
                altAllein = 0;
                const MenuBar& bar = menuBars[aktMenuBar];
                if (e->taste == TASTE_F10) {
                    menueModusBeginnen();
                } else if (MKB* m = e->taste > 255 ? i_MnuIsMenuHK(e) : nullptr) {
                    mnuZiel = m;
                    menueModusBeginnen();
                } else if (e->taste == TASTE_F1 && (bar.flags & MB_F1) && bar.first != nullptr &&
                           bar.first->prev->id == MNU_HILFE) {
                    mnuZiel = bar.first->prev;
                    menueModusBeginnen();
                }
            } else if (e->typ == EVENT_L_PRESS && e->zeile == 0) {
                if (MKB* m = i_MnuAufMenutitel(e)) {
                    mnuZiel = m;
                    menueModusBeginnen();
                }
            }
        }
        if (mnuStatus & MF_MENUE) {
            if (mnuErster == 1) {
                // Row 24 and the cursor have to be saved before the first step draws anything.
                // Clearing the state bits makes that step start in schrittLeer.
                i_MnuStatusZeile(STATUS_SICHERN);
                mnuStatus &= static_cast<uint8_t>(~(MF_TITEL | MF_FENSTER | MF_BALKEN));
            }
            if (mnuZiel == nullptr) mnuZiel = menuBars[aktMenuBar].first;
            i_MnuSchritt(e, mnuZiel, mnuErster);
            mnuErster = 0;
        }
    } while (mnuStatus & MF_MENUE);
    if (e->typ == EVENT_ALT_RELEASE) e->typ = EVENT_NULL;
    // Menu mode never ran in this call, so nothing was saved; restoring now would bring back an
    // older cursor.
    if (mnuErster == 1) return;
    i_MnuStatusZeile(STATUS_ZURUECK);
    i_MnuZeileZeigen(0);
    altAllein = 0;
}

void i_MnuSchritt(Event* e, MKB* menu, uint16_t erster) {
    if (erster == 1) mnuAktuell = menu;
    // A held left button goes to the mouse tracking whatever the state, before keys are looked at.
    if (e->maustasten == 1) {
        i_MnuMaus(e, &mnuAktuell);
        return;
    }
    switch (mnuStatus & kZustand) {
        case 0:
            schrittLeer(e);
            break;
        case MF_TITEL:
            schrittTitel(e);
            break;
        case MF_FENSTER:
            schrittOffen(e);
            break;
        default:
            // Title above its open pull-down: only the mouse tracking makes and handles it.
            break;
    }
}

MKB* i_MnuIsMenuHK(Event* e) {
    MKB* erster = menuBars[aktMenuBar].first;
    if (erster == nullptr) return nullptr;
    MKB* m = erster;
    do {
        pruefen(m, "i_MnuIsMenuHK()", kZeileHotkey);
        uint16_t d = 0;
        if (e->umschalt & kAltBit) {
            d = KbdAltCode(static_cast<uint8_t>(m->hotkey));
        } else if (mnuStatus & MF_MENUE) {
            d = m->hotkey;
            // Lets d match the hotkey D, and the event keeps the upper-case letter even when no
            // title matches. Larger codes are left alone, as the cast would cut them to their low
            // byte.
            if (e->taste <= 255) e->taste = ZchGross(static_cast<uint8_t>(e->taste));
        }
        // A title without a hotkey gives 0 and must not match a key code of 0.
        if (d != 0 && e->taste == d) return m;
        m = m->next;
    } while (m != erster);
    return nullptr;
}

MKB* i_MnuAufMenutitel(const Event* e) {
    MKB* erster = menuBars[aktMenuBar].first;
    if (erster == nullptr) return nullptr;
    MKB* m = erster;
    do {
        pruefen(m, "i_MnuAufMenutitel()", kZeileTitel);
        // A title at column 2 with width 5 answers to columns 2 to 6; the blanks between titles
        // belong to no menu.
        if (m->titleX <= e->spalte && e->spalte < m->titleX + m->titleWidth) return m;
        m = m->next;
    } while (m != erster);
    return nullptr;
}

int16_t i_MnuSucheTaste(MKB* m, uint16_t taste) {
    // Items without a hotkey carry code 0, so a search for 0 would hit the first of them. The
    // codes are filled in when the pull-down is rendered, so the menu must have been drawn before.
    if (taste == 0 || m->items == nullptr) return -1;
    const uint16_t n = i_MnuEintraege(m);
    for (uint16_t i = 0; i < n; ++i) {
        // The mask removes the marker and choosable bits: C08Eh compares as 8Eh.
        if ((m->items[i].code & MI_TASTE) != taste) continue;
        // The first item with the hotkey decides, choosable or not.
        return (m->items[i].code & MI_WAEHLBAR) ? static_cast<int16_t>(i) : -1;
    }
    return -1;
}

// Needs an active bar, because aktMenuBar is used as an index without a check.
void i_MnuStatusZeile(uint16_t what) {
    const bool versteckt = mausDa && MausVerbergen() == 0;
    const bool hilfstexte = (menuBars[aktMenuBar].flags & MB_HILFSTEXTE) != 0;
    uint16_t* c = gesicherterCursor;
    if (what == STATUS_SICHERN) {
        if (hilfstexte && zeile24Sicherung != nullptr) {
            VidPufferSichern(0, kStatusZeile, SCHIRM_SPALTEN, 1, zeile24Sicherung);
        }
        // The shape must be read before the cursor is switched off, or the restore would bring
        // back a hidden one.
        VidHoleCursor(&c[0], &c[1], &c[2], &c[3]);
        VidCursorForm(kCursorAus, 0);
    } else if (what == STATUS_ZURUECK) {
        if (hilfstexte && zeile24Sicherung != nullptr) {
            VidPufferZeigen(0, kStatusZeile, SCHIRM_SPALTEN, 1, zeile24Sicherung);
        }
        VidSetzeCursor(c[0], c[1]);
        VidCursorForm(c[2], c[3]);
    }
    if (versteckt) MausZeigen();
}
