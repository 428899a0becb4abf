// The DOS shell: the confirmation box, the screen put aside and dissolved, the interpreter,
// and the way back.
#include "system/shell.h"

#include <cstring>

#include "dialog/dlg.h"
#include "dialog/hlp.h"
#include "input/event.h"
#include "input/mouse.h"
#include "input/sound.h"
#include "platform/dos/dos.h"
#include "platform/pc/cp437.h"
#include "platform/pc/memory.h"
#include "screen/palette.h"
#include "screen/region.h"
#include "screen/video.h"
#include "screen/winaktiv.h"
#include "screen/wintext.h"

namespace {

constexpr auto kTitel = "DOS-Shell"_cp;
constexpr auto kZeile1 = "Es wird das Betriebssystem aufgerufen."_cp;
constexpr auto kZeile2 = "Geben Sie EXIT ein, um zum Programm zurückzukehren."_cp;
constexpr auto kZeile2Name = "Geben Sie EXIT ein, um zu %s zurückzukehren."_cp;

// "Befehslinterpreter" in the first notice is its wording as the library has always had it.
const char* const* const kKeinPuffer =
    pc::cp437_lines<"Der Bildschirm des aktuellen Programms", "konnte nicht gesichert werden.",
                    "Der DOS-Befehslinterpreter wird nicht", "gestartet.">;
const char* const* const kKeinInterpreter =
    pc::cp437_lines<"Der DOS-Befehlsinterpreter konnte", "nicht geladen werden.">;

// The box: column 9, row 5, 60 x 8; interior 58 x 6 from screen cell (10, 6), buttons on
// screen row 11.
constexpr uint16_t kX = 9, kY = 5, kBreite = 60, kHoehe = 8;
constexpr uint16_t kKnoepfe = DLG_EINGABE | DLG_ABBRUCH | DLG_HILFE;
constexpr uint16_t kKnopfZeile = kY + 1 + (kHoehe - 3);
constexpr uint16_t kTextSpalte = 2;

constexpr std::size_t kTauschBytes = SCHIRM_ZELLEN * sizeof(Cell);
constexpr uint16_t kModusMono = 7;
constexpr uint16_t kRegisterStart = 291;
constexpr uint16_t kDurchgaenge = 16;
constexpr uint16_t kSchritte = 128;

// The part of the path after its last backslash, cut to what fits the box's row: a longer
// name would wrap into the separator and scroll the box.
void programmName(const char* pfad, char* name, std::size_t platz) {
    const char* teil = std::strrchr(pfad, '\\');
    teil = teil ? teil + 1 : pfad;
    const std::size_t l = strnlen(teil, platz);
    std::memcpy(name, teil, l);
    name[l] = 0;
}

void leeren(uint16_t x, uint16_t y, uint16_t attribute) {
    if (attribute == 0)
        VidSetzeZeichen(x, y, ' ');
    else
        VidSetzeZelle(x, y, ' ', static_cast<uint8_t>(attribute));
}

}  // namespace

const char* sysShellTitel = kTitel.data();
const char* sysShellZeile1 = kZeile1.data();
const char* sysShellZeile2 = kZeile2.data();
const char* sysShellZeile2Name = kZeile2Name.data();

uint16_t i_SysShellFrage(const char* pfad) {
    PaletteEinrichten();
    Window* w = WinEinrichten(kX, kY, kBreite, kHoehe);
    if (w == nullptr) return 0;
    if (DlgRahmen(sysShellTitel, w, kKnoepfe, DLG_NORMAL) == 0) {
        WinEntfernen(w);
        return 0;
    }
    WinSchreibe(kTextSpalte, 2, sysShellZeile1);
    if (pfad == nullptr) {
        WinSchreibe(kTextSpalte, 3, sysShellZeile2);
    } else {
        // The format's %s takes the name: what is left of the row after the rest of it.
        const std::size_t rest = std::strlen(sysShellZeile2Name) - 2;
        const std::size_t breite = kBreite - 2 - kTextSpalte;
        char name[kBreite];
        programmName(pfad, name, rest < breite ? breite - rest : 0);
        WinSetzeCursor(kTextSpalte, 3);
        WinPrintf(sysShellZeile2Name, name);
    }
    WinFokus(kTextSpalte, 2);  // the line Enter confirms

    for (;;) {
        Event e{};
        EvtLesen(&e);
        if (e.typ == EVENT_L_PRESS && e.zeile == kKnopfZeile) {
            switch (DlgKnopfTreffer(w, kKnoepfe, &e)) {
                case DLG_EINGABE:
                    WinEntfernen(w);
                    return 1;
                case DLG_ABBRUCH:
                    WinEntfernen(w);
                    return 0;
                case DLG_HILFE:
                    HlpZeigen(HLP_BETRIEBSSYSTEM);
                    break;
                default:
                    WarntonWennAktiv();
                    break;
            }
        } else if (e.typ == EVENT_TASTE) {
            switch (e.taste) {
                case TASTE_ENTER:
                    WinEntfernen(w);
                    return 1;
                case TASTE_ESC:
                    WinEntfernen(w);
                    return 0;
                case TASTE_F1:
                    HlpZeigen(HLP_BETRIEBSSYSTEM);
                    break;
                default:
                    WarntonWennAktiv();
                    break;
            }
        }
    }
}

void i_SysAufloesen(uint16_t attribute) {
    uint16_t c = kRegisterStart;
    for (uint16_t d = 0; d < kDurchgaenge; ++d) {
        for (uint16_t s = 0; s < kSchritte; ++s) {
            const uint16_t b = c & 5;
            c = static_cast<uint16_t>(c >> 1);
            if (b == 1 || b == 4) c |= 1024;
            if (c < SCHIRM_ZELLEN) leeren(c % SCHIRM_SPALTEN, c / SCHIRM_SPALTEN, attribute);
        }
        // The register never holds 0, so the first cell is blanked by hand.
        leeren(0, 0, attribute);
        SndWarten(1, 1);
    }
}

uint16_t SysDosShell(uint16_t effekt, const char* pfad) {
    if (tauschPuffer == nullptr) {
        tauschPuffer = static_cast<Cell*>(pc::mem_alloc(kTauschBytes));
        if (tauschPuffer == nullptr) {
            DlgHinweis(kKeinPuffer, DLG_FEHLER);
            return 0;
        }
    }
    uint16_t spalte = 0, zeile = 0, start = 0, ende = 0;
    VidHoleCursor(&spalte, &zeile, &start, &ende);
    if (i_SysShellFrage(pfad) == 0) return 1;

    // Shown again afterwards only when it was this call that hid it.
    uint16_t verborgen = 1;
    if (mausDa) {
        verborgen = MausVerbergen();
        MausSichern();
    }
    VidPufferSichern(0, 0, SCHIRM_SPALTEN, SCHIRM_ZEILEN, tauschPuffer);
    if (effekt == 0)
        VidFuelleBild(' ', 0x07);
    else
        i_SysAufloesen(effekt);
    VidSetzeCursor(0, 0);
    if (VidHoleModus() == kModusMono)
        VidCursorForm(11, 12);
    else
        VidCursorForm(6, 7);

    const bool gestartet = pc::dos_system("command") != -1;

    VidPufferZeigen(0, 0, SCHIRM_SPALTEN, SCHIRM_ZEILEN, tauschPuffer);
    if (mausDa) {
        MausLaden();
        if (verborgen == 0) MausZeigen();
    }
    if (!gestartet) DlgHinweis(kKeinInterpreter, DLG_FEHLER);
    VidCursorForm(start, ende);
    VidSetzeCursor(spalte, zeile);
    return gestartet ? 1 : 0;
}
