// Activation of a menu bar: the titles' layout on row 0, the generated bar line, and putting
// the bar on and off the screen.
#include <cstdint>

#include "input/event.h"
#include "input/laufzeitfehler.h"
#include "input/mouse.h"
#include "menu/menu.h"
#include "platform/pc/memory.h"
#include "screen/palette.h"
#include "screen/video.h"

namespace {

// Puts a menu bar on row 0 and takes it off again, keeping the covered row in a backup. Activation
// takes down any other bar, makes sure the buffers exist, computes the title columns, renders the
// bar into its line in memory and copies that to the screen. The layout has to run before the
// rendering, which reads titleX. Later redraws render the line again from the stored columns and
// leave the backup of row 0 alone.
constexpr const char* kModul = "mnuaktiv";
// Lines of the checks as the fatal-error reports name them.
constexpr uint16_t kZeileZeile0 = 96;
constexpr uint16_t kZeileZeile24 = 113;
constexpr uint16_t kZeileBild = 129;
constexpr uint16_t kZeileGesichert = 143;
constexpr uint16_t kZeileZeile = 255;
constexpr uint16_t kZeileZeileKennung = 295;
constexpr uint16_t kZeileLageKennung = 368;
constexpr uint16_t kZeileVoll = 383;

constexpr uint16_t kErsteSpalte = 2;
constexpr uint16_t kRandSpalte = 77;   // no title may reach it; the help title ends before it
constexpr uint16_t kFensterRand = 78;  // pull-down plus its two shadow columns end at 79

// A failed allocation goes to the fatal-error report under the caller's name and check number, so
// the callers do not test the result.
Cell* zellen(uint16_t anzahl, uint16_t zeile, const char* funktion) {
    auto* p = static_cast<Cell*>(pc::mem_alloc(anzahl * sizeof(Cell)));
    if (p == nullptr) SysLaufzeitfehler(LF_KEIN_SPEICHER, funktion, kModul, zeile);
    return p;
}

// The character fills the low byte and the colour the high byte: 41h with attribute 1Fh gives
// 1F41h.
Cell zelle(uint8_t zeichen, uint16_t attr) {
    return static_cast<Cell>(zeichen | (attr & 0xFF) << 8);
}

// Hides the pointer for a write to the screen; true when this call hid it.
bool zeigerWeg() {
    // Callers keep the result and show the pointer again only when it is true, so a pointer that
    // was already hidden stays hidden.
    return mausDa && MausVerbergen() == 0;
}

}  // namespace

uint16_t MnuAktivieren(uint16_t bar) {
    if (bar == aktMenuBar) return 1;
    if (bar >= MNU_LEISTEN) {
        letzterFehler = MNU_FEHLER_LEISTE;
        return 0;
    }
    MenuBar& leiste = menuBars[bar];
    if (leiste.first == nullptr) {
        letzterFehler = MNU_FEHLER_LEER;
        return 0;
    }
    // The old bar must put row 0 back first, or the backup taken below would hold the old bar's
    // titles.
    if (aktMenuBar != MNU_KEINE) i_MnuDeaktivieren();
    aktMenuBar = bar;

    // The two row buffers are shared by all bars and survive deactivation, so they are allocated
    // once.
    if (zeile0Sicherung == nullptr) {
        zeile0Sicherung = zellen(SCHIRM_SPALTEN, kZeileZeile0, "MnuAktivieren()");
    }
    if (zeile24Sicherung == nullptr && (leiste.flags & MB_HILFSTEXTE)) {
        zeile24Sicherung = zellen(SCHIRM_SPALTEN, kZeileZeile24, "MnuAktivieren()");
    }
    // Both buffers fit the largest pull-down of the bar with its shadow: width 20 and height 8
    // need 22 * 9 = 198 cells.
    leiste.image = zellen(leiste.bufferCells, kZeileBild, "MnuAktivieren()");
    leiste.saved = zellen(leiste.bufferCells, kZeileGesichert, "MnuAktivieren()");

    i_MnuZeileEinblenden(bar, 0);
    return 1;
}

void i_MnuZeileEinblenden(uint16_t bar, uint16_t mark) {
    i_MnuCalcTitlePos(bar);
    i_MnuGenMenuZeile(bar, mark != 0 ? 1 : 0);
    const bool versteckt = zeigerWeg();
    // Saving has to come before showing, or the backup would contain the bar itself.
    VidPufferSichern(0, 0, SCHIRM_SPALTEN, 1, zeile0Sicherung);
    VidPufferZeigen(0, 0, SCHIRM_SPALTEN, 1, menuBars[bar].line);
    if (versteckt) MausZeigen();
}

void i_MnuCalcTitlePos(uint16_t bar) {
    MenuBar& leiste = menuBars[bar];
    if (leiste.first == nullptr) return;
    uint16_t c = kErsteSpalte;
    MKB* m = leiste.first;
    do {
        if (m->magic != MNU_KENNUNG) {
            SysLaufzeitfehler(LF_ZEIGER_UNGUELTIG, "i_MnuCalcTitlePos()", kModul,
                              kZeileLageKennung);
        }
        uint16_t w = 0;
        m->hotkey = 0;
        for (const char* t = m->definition[0].text; *t != 0; ++t) {
            if (*t == '#') {
                // "#Datei" gives hotkey D and width 5, since the "#" takes no column.
                m->hotkey = ZchGross(static_cast<uint8_t>(t[1]));
                // A "#" at the very end has no letter after it; stepping over it would carry the
                // loop past the terminating zero.
                if (t[1] == 0) break;
                ++t;  // the hotkey letter itself is displayed
            }
            ++w;
        }
        // From column 2 a title of 74 characters fits and one of 75 is reported, as 2 + 75 reaches
        // 77. The help title is tested at its left-to-right position too, so moving it right
        // cannot make it overlap the title before it.
        if (static_cast<uint16_t>(c + w) >= kRandSpalte) {
            SysLaufzeitfehler(LF_MENUEZEILE_VOLL, "i_MnuCalcTitlePos()", kModul, kZeileVoll);
        }
        // A help title of 5 characters starts at 72 and ends at 76.
        if (m->id == MNU_HILFE) c = static_cast<uint16_t>(kRandSpalte - w);
        m->titleX = c;
        m->titleWidth = w;
        m->x = static_cast<uint16_t>(c - 2);
        // A title in column 70 with a pull-down 20 wide gives 68 + 20 = 88, so the frame moves
        // left to 58 and covers 58 to 77.
        if (static_cast<uint16_t>(m->x + m->width) >= kFensterRand) {
            m->x = static_cast<uint16_t>(kFensterRand - m->width);
        }
        c = static_cast<uint16_t>(c + w + titelAbstand);
        m = m->next;
    } while (m != leiste.first);
}

void i_MnuGenMenuZeile(uint16_t bar, uint16_t mark) {
    MenuBar& leiste = menuBars[bar];
    if (leiste.line == nullptr) {
        leiste.line = zellen(SCHIRM_SPALTEN, kZeileZeile, "i_MnuGenMenuZeile()");
    }
    if (leiste.first == nullptr) return;

    const Palette& pal = i_MnuPalette(bar);
    const uint16_t normal = pal.menuBar;
    // Only mark 1 brings out the hotkey letters; other values draw them like the rest of the
    // title.
    const uint16_t hot = mark == 1 ? pal.menuBarHotkey : normal;
    for (uint16_t i = 0; i < SCHIRM_SPALTEN; ++i)
        leiste.line[i] = zelle(' ', normal);

    MKB* m = leiste.first;
    do {
        if (m->magic != MNU_KENNUNG) {
            SysLaufzeitfehler(LF_ZEIGER_UNGUELTIG, "i_MnuGenMenuZeile()", kModul,
                              kZeileZeileKennung);
        }
        // A menu registered after the bar's layout has no column yet; the line still ends
        // at its 80th cell.
        uint16_t spalte = m->titleX;
        for (const char* t = m->definition[0].text; *t != 0 && spalte < SCHIRM_SPALTEN; ++t) {
            if (*t == '#') {
                if (t[1] == 0) break;
                ++t;
                leiste.line[spalte++] = zelle(static_cast<uint8_t>(*t), hot);
            } else {
                leiste.line[spalte++] = zelle(static_cast<uint8_t>(*t), normal);
            }
        }
        m = m->next;
    } while (m != leiste.first);
}

// Frees just the two pull-down buffers; the bar line and the row backups stay for the next
// activation.
uint16_t i_MnuDeaktivieren() {
    if (aktMenuBar == MNU_KEINE) return 0;
    MenuBar& leiste = menuBars[aktMenuBar];
    const bool versteckt = zeigerWeg();
    if (zeile0Sicherung != nullptr) VidPufferZeigen(0, 0, SCHIRM_SPALTEN, 1, zeile0Sicherung);
    pc::mem_free(leiste.image);
    pc::mem_free(leiste.saved);
    leiste.image = nullptr;
    leiste.saved = nullptr;
    if (versteckt) MausZeigen();
    aktMenuBar = MNU_KEINE;
    return 1;
}

void i_MnuZeileZeigen(uint16_t mark) {
    if (aktMenuBar == MNU_KEINE) return;  // nothing is on row 0 to redraw
    bool versteckt = false;
    if (mausDa) {
        uint16_t tasten = 0, spalte = 0, zeile = 0;
        MausStatus(&tasten, &spalte, &zeile);
        // Only row 0 is written, so a pointer on another row can stay visible.
        if (zeile == 0) versteckt = MausVerbergen() == 0;
    }
    i_MnuGenMenuZeile(aktMenuBar, mark);
    VidPufferZeigen(0, 0, SCHIRM_SPALTEN, 1, menuBars[aktMenuBar].line);
    if (versteckt) MausZeigen();
}
