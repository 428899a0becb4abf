// Drive selection: the floppy drives from the equipment word, the hard disks DOS accepts as
// current drive, the radio dialog over one kind, and the two menu items that carry the choice.
#include "app/drives.h"

#include <cstring>

#include "app/installer.h"
#include "app/menus.h"
#include "app/texts.h"
#include "dialog/dlg.h"
#include "dialog/hlp.h"
#include "input/event.h"
#include "input/mouse.h"
#include "input/sound.h"
#include "menu/menu.h"
#include "platform/pc/cp437.h"
#include "platform/pc/pc.h"
#include "screen/palette.h"
#include "screen/region.h"
#include "screen/video.h"
#include "screen/winaktiv.h"
#include "screen/wintext.h"
#include "system/services.h"

namespace {

constexpr auto kTitelDiskette = "Diskettenlaufwerk wählen"_cp;
constexpr auto kTitelFestplatte = "Festplattenlaufwerk wählen"_cp;
constexpr auto kHinweisDiskette =
    "Bitte wählen Sie das Diskettenlaufwerk aus, von dem kopiert werden soll         "_cp;
constexpr auto kHinweisFestplatte =
    "Bitte wählen Sie die Festplatte aus, auf die kopiert werden soll                "_cp;
constexpr char kEintrag[] = "( )  :";

constexpr uint16_t kLaufwerkeMax = 26;

// The window: column 9, row 5, 42 wide, ceil(count / 2) + 6 high; interior from (10, 6).
constexpr uint16_t kX = 9;
constexpr uint16_t kY = 5;
constexpr uint16_t kBreite = 42;
constexpr uint16_t kKnoepfe = DLG_EINGABE | DLG_ABBRUCH | DLG_HILFE;

// Entry k: interior row 2 + k / 2, its text from column 9 (even k) or 20 (odd k), the letter
// four columns further, the marker between the parentheses.
constexpr uint16_t kErsteZeile = 2;
constexpr uint16_t kSpalte[2] = {9, 20};
constexpr uint16_t kBuchstabeVersatz = 4;
constexpr uint16_t kMarkeVersatz = 1;
constexpr uint8_t kMarke = 251;  // √
// A press chooses in the four cells "( ) " of an entry.
constexpr uint16_t kKlammerBreite = 4;

// The status row takes the prompt from column 1; the 80th character would run off the screen.
constexpr uint16_t kStatusZeile = 24;
constexpr uint16_t kStatusSpalte = 1;

struct Art {
    const char* titel;
    const char* hinweis;
    const TextPage* hilfe;
};

Art artVon(DriveKind kind) {
    if (kind == DriveKind::Floppy)
        return {kTitelDiskette.data(), kHinweisDiskette.data(), &pageFloppy};
    return {kTitelFestplatte.data(), kHinweisFestplatte.data(), &pageHardDisk};
}

uint16_t eintragZeilen(int16_t count) {
    return static_cast<uint16_t>((count + 1) / 2);
}
uint16_t zeileVon(uint16_t k) {
    return static_cast<uint16_t>(kErsteZeile + k / 2);
}
uint16_t spalteVon(uint16_t k) {
    return kSpalte[k % 2];
}

// The dialog over one kind while it runs.
struct Dialog {
    Window* w;
    Art art;
    uint16_t* index;
    const char* letters;
    int16_t count;
};

void markeSetzen(const Dialog& d, uint16_t k, uint8_t zeichen) {
    if (k < d.count)
        WinSetzeZeichen(static_cast<uint16_t>(spalteVon(k) + kMarkeVersatz), zeileVon(k), zeichen);
}

// The chosen drive's marker, which has the focus: the cell between the parentheses.
void markeZeigen(const Dialog& d, uint16_t k) {
    markeSetzen(d, k, kMarke);
    if (k < d.count) WinFokus(static_cast<uint16_t>(spalteVon(k) + kMarkeVersatz), zeileVon(k));
}

// Frame, title, buttons and the letters in dialogHotkey; the entries' texts when they are new.
uint16_t rahmenZeichnen(const Dialog& d, bool eintraege) {
    if (DlgRahmen(d.art.titel, d.w, kKnoepfe, DLG_NORMAL) == 0) return 0;
    const auto hot = static_cast<uint8_t>(AktuellePalette().dialogHotkey & 0xFF);
    for (uint16_t k = 0; k < d.count; ++k) {
        if (eintraege) WinSchreibe(spalteVon(k), zeileVon(k), kEintrag);
        WinSetzeZelle(static_cast<uint16_t>(spalteVon(k) + kBuchstabeVersatz), zeileVon(k),
                      static_cast<uint8_t>(d.letters[k]), hot);
    }
    return 1;
}

void waehlen(Dialog& d, uint16_t k) {
    if (k == *d.index || k >= d.count) return;
    const uint16_t hid = WinMausAus();
    rahmenZeichnen(d, false);
    markeSetzen(d, *d.index, ' ');
    markeZeigen(d, k);
    WinMausAn(hid);
    *d.index = k;
}

void schritt(Dialog& d, int richtung) {
    const int ziel = *d.index + richtung;
    if (ziel < 0 || ziel >= d.count)
        WarntonWennAktiv();
    else
        waehlen(d, static_cast<uint16_t>(ziel));
}

void hilfeZeigen(const Dialog& d) {
    HlpSeite(d.art.hilfe->titel, d.art.hilfe->zeilen);
}

enum class Ende { Weiter, Annehmen, Abbrechen };

// With no drive listed there is nothing to accept: the user can only leave with Esc.
Ende annehmen(const Dialog& d) {
    if (d.count > 0) return Ende::Annehmen;
    WarntonWennAktiv();
    return Ende::Weiter;
}

Ende mausDruck(Dialog& d, const Event& e) {
    const uint16_t hoehe = static_cast<uint16_t>(eintragZeilen(d.count) + 6);
    const uint16_t knopfZeile = static_cast<uint16_t>(kY + 1 + hoehe - 3);
    if (e.zeile == knopfZeile) {
        switch (DlgKnopfTreffer(d.w, kKnoepfe, &e)) {
            case DLG_EINGABE:
                return annehmen(d);
            case DLG_ABBRUCH:
                return Ende::Abbrechen;
            case DLG_HILFE:
                hilfeZeigen(d);
                break;
            default:
                break;
        }
        return Ende::Weiter;
    }
    uint16_t seite = 2;
    for (uint16_t s = 0; s < 2; ++s) {
        const uint16_t links = static_cast<uint16_t>(kX + 1 + kSpalte[s]);
        if (e.spalte >= links && e.spalte < links + kKlammerBreite) seite = s;
    }
    if (seite == 2) return Ende::Weiter;
    const uint16_t oben = kY + 1 + kErsteZeile;
    if (e.zeile < oben || e.zeile >= oben + eintragZeilen(d.count)) {
        WarntonWennAktiv();
        return Ende::Weiter;
    }
    // The right cell of the last row is empty when the count is odd: a press there is nothing.
    const auto k = static_cast<uint16_t>(2 * (e.zeile - oben) + seite);
    if (k < d.count) waehlen(d, k);
    return Ende::Weiter;
}

Ende taste(Dialog& d, uint16_t t) {
    switch (t) {
        case TASTE_ENTER:
            return annehmen(d);
        case TASTE_ESC:
            return Ende::Abbrechen;
        case TASTE_F1:
            hilfeZeigen(d);
            return Ende::Weiter;
        case TASTE_HOCH:
        case TASTE_LINKS:
        case TASTE_SHIFT_TAB:
            schritt(d, -1);
            return Ende::Weiter;
        case TASTE_RUNTER:
        case TASTE_RECHTS:
        case TASTE_TAB:
            schritt(d, 1);
            return Ende::Weiter;
        default:
            break;
    }
    if (t < 256) {
        const uint8_t gross = ZchGross(static_cast<uint8_t>(t));
        for (uint16_t k = 0; k < d.count; ++k) {
            if (static_cast<uint8_t>(d.letters[k]) == gross) {
                waehlen(d, k);
                return Ende::Weiter;
            }
        }
    }
    WarntonWennAktiv();
    return Ende::Weiter;
}

// The active bar's line drawn afresh from its menus, as after any change that concerns it.
void leisteNeuZeigen() {
    if (aktMenuBar == MNU_KEINE) return;
    i_MnuGenMenuZeile(aktMenuBar, 0);
    const bool versteckt = mausDa && MausVerbergen() == 0;
    VidPufferZeigen(0, 0, SCHIRM_SPALTEN, 1, menuBars[aktMenuBar].line);
    if (versteckt) MausZeigen();
}

void hinweisSchreiben(const char* text) {
    char zeile[SCHIRM_SPALTEN - kStatusSpalte + 1] = {};
    const std::size_t n = std::strlen(text);
    std::memcpy(zeile, text, n < sizeof zeile - 1 ? n : sizeof zeile - 1);
    const uint16_t hid = WinMausAus();
    VidSchreibe(kStatusSpalte, kStatusZeile, zeile);
    WinMausAn(hid);
}

struct Auswahl {
    char* letters;
    int16_t* count;
    uint16_t* index;
    char* itemText;
    uint16_t item;
};

Auswahl auswahlVon(DriveKind kind) {
    InstallerState& s = installerState;
    if (kind == DriveKind::Floppy)
        return {s.floppyLetters, &s.floppyCount, &s.floppyIndex, itemTextFloppy, ID_FLOPPY};
    return {s.hardDiskLetters, &s.hardDiskCount, &s.hardDiskIndex, itemTextHardDisk, ID_HARD_DISK};
}

uint16_t laufwerkWaehlen(DriveKind kind) {
    const Auswahl a = auswahlVon(kind);
    ListDrives(kind);
    if (DriveDialog(kind, a.index, a.letters, *a.count) == 1) {
        SetDriveText(a.itemText, a.letters[*a.index]);
        MnuMarker(MnuMarkerArg(MARKE_SETZEN, a.item));
        return 1;
    }
    SetDriveText(a.itemText, 0);
    MnuMarker(MnuMarkerArg(MARKE_LOESCHEN, a.item));
    *a.count = 0;
    DlgHinweis(noticeCancelled, DLG_NORMAL);
    return 0;
}

}  // namespace

uint16_t CountFloppyDrives() {
    const uint16_t wort = pc::bios_equipment();
    if ((wort & 0x0001) == 0) return 0;
    return static_cast<uint16_t>(1 + ((wort >> 6) & 0x03));
}

void ListDrives(DriveKind kind) {
    const uint16_t gemerkt = SysLaufwerk();
    const uint16_t n = CountFloppyDrives();
    const Auswahl a = auswahlVon(kind);
    // Drive numbers from 1 (A:). One floppy drive: B: is no drive of its own.
    uint16_t von = 1;
    uint16_t bis = n;
    if (kind == DriveKind::HardDisk) {
        von = n == 1 ? 3 : static_cast<uint16_t>(n + 1);
        bis = kLaufwerkeMax;
    }
    *a.count = 0;
    for (uint16_t d = von; d <= bis; ++d) {
        // Selecting touches no disk: an empty floppy drive counts as present.
        SysLaufwerkSetzen(static_cast<uint16_t>(d - 1));
        if (SysLaufwerk() == d - 1) a.letters[(*a.count)++] = static_cast<char>('A' + d - 1);
    }
    SysLaufwerkSetzen(gemerkt);
}

uint16_t DriveDialog(DriveKind kind, uint16_t* index, const char* letters, int16_t count) {
    if (count < 0) count = 0;
    if (count > kLaufwerkeMax) count = kLaufwerkeMax;
    const auto hoehe = static_cast<uint16_t>(eintragZeilen(count) + 6);
    Window* w = WinEinrichten(kX, kY, kBreite, hoehe);
    if (w == nullptr) return 2;
    PaletteEinrichten();
    const uint16_t alt = *index;
    // Drives removed since the last choice: the index no longer names one, start at the first.
    if (count > 0 && *index >= count) *index = 0;
    Dialog d{w, artVon(kind), index, letters, count};

    hinweisSchreiben(d.art.hinweis);
    const uint16_t hid = WinMausAus();
    const uint16_t gezeigt = rahmenZeichnen(d, true);
    if (gezeigt != 0) markeZeigen(d, *index);
    WinMausAn(hid);
    if (gezeigt == 0) {
        // Not shown: the user could neither see nor leave it.
        WinEntfernen(w);
        *index = alt;
        return 2;
    }

    for (;;) {
        Event e{};
        EvtLesen(&e);
        Ende ende = Ende::Weiter;
        if (e.typ == EVENT_L_PRESS)
            ende = mausDruck(d, e);
        else if (e.typ == EVENT_TASTE)
            ende = taste(d, e.taste);
        if (ende == Ende::Abbrechen) {
            *index = alt;
            WinEntfernen(w);
            return 0;
        }
        if (ende == Ende::Annehmen) {
            WinEntfernen(w);
            if (*index != alt) leisteNeuZeigen();
            return 1;
        }
    }
}

uint16_t ChooseFloppyDrive() {
    return laufwerkWaehlen(DriveKind::Floppy);
}

uint16_t ChooseHardDisk() {
    return laufwerkWaehlen(DriveKind::HardDisk);
}
