// The fatal-error reporter: a red window with the report when one can still be shown, plain
// text on a cleared screen otherwise; then exit code 1. Nothing is cleaned up on the way out.
#include "system/fatal.h"

#include <cstdarg>
#include <cstdio>

#include "input/event.h"
#include "platform/dos/dos.h"
#include "platform/pc/cp437.h"
#include "platform/pc/pc.h"
#include "screen/palette.h"
#include "screen/region.h"
#include "screen/video.h"
#include "screen/winaktiv.h"
#include "screen/window.h"
#include "screen/wintext.h"

namespace {

constexpr auto kM0 = "Speicherplatz konnte nicht allokiert werden."_cp;
constexpr auto kM1 = "Zeiger zeigt nicht mehr auf Struktur."_cp;
constexpr auto kM2 = "Initialisiertes Menü ist in der Höhe zu groß."_cp;
constexpr auto kM3 = "Menüoption ist zu lang."_cp;
constexpr auto kM4 = "Anzahl der Hilfstexte ist nicht identisch mit Anzahl Optionen."_cp;
constexpr auto kM5 = "Der erforderliche Zeiger war nicht mehr da."_cp;
constexpr auto kM6 = "Es konnte kein Index zugeordnet werden."_cp;
constexpr auto kM7 = "Zum angegebenen Index existiert keine Funktion"_cp;
constexpr auto kM8 = "Verkettete Liste MKBs zerstört"_cp;
constexpr auto kM9 = "Doppelte FensterID"_cp;
constexpr auto kM10 = "Menüzeile kann keine weiteren Titel mehr aufnehmen"_cp;

const char* const kMeldungen[LF_ANZAHL] = {kM0.data(), kM1.data(), kM2.data(), kM3.data(),
                                           kM4.data(), kM5.data(), kM6.data(), kM7.data(),
                                           kM8.data(), kM9.data(), kM10.data()};

constexpr auto kUeberschrift = "Velmora Laufzeitfehler"_cp;
constexpr auto kFensterPosition = "  Position des Fehlers:\n"_cp;
constexpr auto kFensterFunktion = "    Funktion: %s in Datei: %s, Zeile: %d\n\n"_cp;
constexpr auto kFensterUrsache = "  Ursache des Fehlers:\n    %s\n\n"_cp;
constexpr auto kFensterEnde = "  Die Ausführung des Programms wurde beendet."_cp;

constexpr auto kTextKopf = "Schwerer Laufzeitfehler Velmora. "_cp;
constexpr auto kTextAbbruch = "Programm wurde abgebrochen.\n"_cp;
constexpr auto kTextArt = "Fehlerart: %s\n"_cp;
constexpr auto kTextOrt = "Funktion: %s\nDatei: %s\nZeile: %d"_cp;

// Window: column 3, row 6, 68 x 12 (interior 66 x 10 from cell 4, 7).
constexpr uint16_t kFensterX = 3, kFensterY = 6, kFensterB = 68, kFensterH = 12;
constexpr uint16_t kInnenB = kFensterB - 2;

// The report in progress: a check that fails while the report is being shown (no memory
// left for the window's buffers) must not start a second report.
struct Bericht {
    bool aktiv;
    uint16_t nummer;
    const char* funktion;
    const char* modul;
    uint16_t zeile;
    Window* fenster;
};
Bericht bericht{};

// The report ends in an exception on the script host; the next run starts afresh.
struct BerichtBeenden {
    ~BerichtBeenden() { bericht = Bericht{}; }
};

const char* meldung(uint16_t nummer) {
    return nummer < LF_ANZAHL ? kMeldungen[nummer] : "";  // no caller passes another number
}

const char* text(const char* s) {
    return s != nullptr ? s : "";
}

void konsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void konsole(const char* format, ...) {
    char zeile[PRINT_PUFFER_GROESSE];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(zeile, sizeof zeile, format, args);
    va_end(args);
    if (n <= 0) return;
    const std::size_t laenge = n < static_cast<int>(sizeof zeile) ? n : sizeof zeile - 1;
    pc::dos_write(pc::kHandleConsole, zeile, laenge);
}

[[noreturn]] void textBericht(const Bericht& b) {
    VidFuelleBild(' ', 0x07);
    VidSetzeCursor(0, 0);
    konsole("%s", kTextKopf.data());
    konsole("%s", kTextAbbruch.data());
    konsole(kTextArt.data(), meldung(b.nummer));
    konsole(kTextOrt.data(), text(b.funktion), text(b.modul), static_cast<int>(b.zeile));
    pc::dos_exit(1);
}

[[noreturn]] void fensterBericht(const Bericht& b) {
    char modul[64];
    std::snprintf(modul, sizeof modul, "%s", text(b.modul));
    StrKlein(modul);

    WinFuelleAttr(0, 0, kInnenB, 1, 0x0F);
    WinFuelleZeichen(0, 1, kInnenB, 1, 196);
    WinSchreibe(20, 0, kUeberschrift.data());
    WinSetzeCursor(0, 2);
    WinPrintf("%s", kFensterPosition.data());
    WinPrintf(kFensterFunktion.data(), text(b.funktion), modul, static_cast<int>(b.zeile));
    WinPrintf(kFensterUrsache.data(), meldung(b.nummer));
    WinPrintf("%s", kFensterEnde.data());

    VidSetzeCursor(0, 20);  // below the window, where the DOS prompt follows
    if (videoModus == 7) {
        VidCursorForm(12, 13);
    } else {
        VidCursorForm(6, 7);
    }
    pc::dos_exit(1);
}

}  // namespace

void SysLaufzeitfehler(uint16_t nummer, const char* funktion, const char* modul, uint16_t zeile) {
    if (bericht.aktiv) {
        // Failed while opening the report window: report the first error as text.
        if (bericht.fenster != nullptr) {
            Window* w = bericht.fenster;
            bericht.fenster = nullptr;
            WinEntfernen(w);
        }
        textBericht(bericht);
    }
    BerichtBeenden beenden;
    bericht = Bericht{true, nummer, funktion, modul, zeile, nullptr};

    // A report drawn into a virtual screen would never be seen.
    VidZiel(ZIEL_SCHIRM);

    Window* w = WinEinrichten(kFensterX, kFensterY, kFensterB, kFensterH);
    if (w == nullptr) textBericht(bericht);
    bericht.fenster = w;
    PaletteEinrichten();
    const uint16_t palette = aktPalette < PAL_ANZAHL ? aktPalette : PAL_BLAU;
    const uint16_t rot = paletteTabelle[palette].errorBox;
    WinFarben(w, 0, rot, rot);
    WinSchatten(w);
    if (WinAktivieren(w) == 0) {
        // Not shown (no memory for its buffer, or 15 windows): writing would land in whatever
        // window is on top.
        bericht.fenster = nullptr;
        WinEntfernen(w);
        textBericht(bericht);
    }
    fensterBericht(bericht);
}
