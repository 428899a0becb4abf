// The directory browser: one level of subdirectories at a time in a fixed list, walked down
// with Enter and up with [..], the current directory taken with F5.
#include "app/browser.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/driveerror.h"
#include "app/installer.h"
#include "app/menus.h"
#include "app/texts.h"
#include "dialog/dlg.h"
#include "dialog/hlp.h"
#include "input/event.h"
#include "input/sound.h"
#include "menu/menu.h"
#include "platform/dos/dos.h"
#include "platform/pc/cp437.h"
#include "platform/pc/memory.h"
#include "screen/palette.h"
#include "screen/region.h"
#include "screen/video.h"
#include "screen/winaktiv.h"
#include "screen/window.h"
#include "screen/wintext.h"
#include "system/services.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Layout (screen coordinates; the interior starts at column 10, row 4)

constexpr uint16_t kX = 9, kY = 3, kBreite = 62, kHoehe = 19;
constexpr uint16_t kInnenX = kX + 1, kInnenY = kY + 1;
constexpr uint16_t kKnoepfe = DLG_EINGABE | DLG_ABBRUCH | DLG_HILFE;

constexpr uint16_t kKnopfZeile = 20;
constexpr uint16_t kEingabeVon = 12, kEingabeBis = 22;
constexpr uint16_t kAbbruchVon = 26, kAbbruchBis = 36;
constexpr uint16_t kHilfeVon = 40, kHilfeBis = 47;
constexpr uint16_t kF5Von = 56, kF5Bis = 67;
constexpr uint16_t kEbeneSpalte = 13;  // over the Enter button but its first character

constexpr uint16_t kLabelSpalte = 11, kVerzeichnisZeile = 7;
constexpr uint16_t kVerzeichnisSpalte = 35, kVerzeichnisFeld = 37;
constexpr std::size_t kVerzeichnisUngekuerzt = 34;

constexpr uint16_t kBoxX = 11, kBoxY = 8, kBoxBreite = 59, kBoxHoehe = 9;
constexpr uint16_t kPfeilHoch = 65, kPfeilRunter = 67;
constexpr uint16_t kListeOben = 9, kSeite = 7;
constexpr uint16_t kListeLinks = 13, kListeRechts = 67;
constexpr uint16_t kEintragSpalte = 14, kBeschreibungSpalte = 30;
constexpr std::size_t kBeschreibungBreite = kApplicationNameWidth;
// The bar: columns 13-28 and 30-67 of its row.
constexpr uint16_t kBalkenLinks = 13, kBalkenLinksBreite = 16;

constexpr uint16_t kStatusZeile = 24;

constexpr uint32_t kDoppelklick = 6;  // ticks
constexpr uint32_t kErsteVerzoegerung = 6;
constexpr uint32_t kFolgeVerzoegerung = 1;

constexpr uint8_t kLinie = 0xC4;  // ─
constexpr uint8_t kHoch = 24;     // ↑
constexpr uint8_t kRunter = 25;   // ↓

constexpr auto kTitelQuelle = "Quellverzeichnis wählen"_cp;
constexpr auto kTitelZiel = "Zielverzeichnis wählen"_cp;
constexpr auto kEbene = "──┘=Ebene "_cp;
constexpr auto kF5 = "F5=Auswählen"_cp;
constexpr auto kF5Leer = "            "_cp;
constexpr auto kLabel = "Aktuelles Verzeichnis:"_cp;
constexpr auto kPromptQuelle =
    "Bitte wählen Sie das Quellverzeichnis, aus dem die Treiber kopiert werden sollen"_cp;
constexpr auto kPromptZiel =
    "Bitte wählen Sie das Zielverzeichnis, in das die Treiber kopiert werden sollen  "_cp;
static_assert(kPromptQuelle.size() == 81 && kPromptZiel.size() == 81, "a prompt fills row 24");
static_assert(kF5.size() == 13 && kF5Leer.size() == 13, "the F5 field has 12 cells");

// ---------------------------------------------------------------------------------------------
// The list: slots of an entry of 14 characters and its terminator

constexpr std::size_t kSlot = 15;
constexpr std::size_t kEintragLaenge = 14;
constexpr uint16_t kSlotsMax = 512, kSlotsMin = 12, kSlotsSchritt = 20;
using Slot = char[kSlot];

// Directories only: hidden and system ones are asked for too, so that the exact attribute
// decides what is listed, not the search.
constexpr uint8_t kSuchAttribute = pc::kAttrDirectory | pc::kAttrHidden | pc::kAttrSystem;

// What a failed DOS call leaves behind for the steps that look at it: the run time's error
// number, 2 for "not found" and 22 for "invalid argument", any other DOS error as itself.
constexpr uint16_t kFehlerKeiner = 0;
constexpr uint16_t kFehlerNichtGefunden = 2;
constexpr uint16_t kFehlerUngueltig = 22;

uint16_t laufzeitFehler(uint16_t dos) {
    switch (dos) {
        case pc::kDosOk:
            return kFehlerKeiner;
        case pc::kDosFileNotFound:
        case pc::kDosPathNotFound:
        case pc::kDosNoMoreFiles:
            return kFehlerNichtGefunden;
        case pc::kDosInvalidFunction:
        case pc::kDosInvalidData:
        case pc::kDosInvalidDrive:
            return kFehlerUngueltig;
        default:
            return dos;
    }
}

bool harmlos(uint16_t fehler) {
    return fehler == kFehlerKeiner || fehler == kFehlerNichtGefunden || fehler == kFehlerUngueltig;
}

// The browser's state; one browser runs at a time.
struct Browser {
    BrowseMode modus = BrowseMode::Source;
    Window* fenster = nullptr;
    Slot* liste = nullptr;
    uint16_t kapazitaet = 0;
    uint16_t anzahl = 0;   // entries kept; the last entry is anzahl - 1
    uint16_t aktuell = 0;  // the highlighted entry
    uint16_t zeile = 0;    // its row on the page, 0-6
    pc::CritHandler vorherigerVektor = nullptr;
    uint16_t gesichertesLaufwerk = 0;
    char gesichertesVerzeichnis[65] = {};
    char pfad[128] = {};       // the drive's directory with the mask appended
    char hellPfad[128] = {};   // the path under the highlight
    char maske[13] = {};       // the file part of the last split, normally "*.*"
    uint32_t schrittZeit = 0;  // of the last arrow step (and list press)
    uint32_t schwelle = kErsteVerzoegerung;
    // A press on the bar is a double click only after a press into the list: the time of
    // the first one then means something (it is 0 at the start, and an arrow is no click).
    uint32_t klickZeit = 0;
    bool geklickt = false;
    uint16_t fehler = kFehlerKeiner;  // the last failing DOS call's, cleared at the start
};
Browser b;

// Interior coordinates of a screen cell.
inline uint16_t ix(uint16_t spalte) {
    return static_cast<uint16_t>(spalte - kInnenX);
}
inline uint16_t iy(uint16_t zeile) {
    return static_cast<uint16_t>(zeile - kInnenY);
}

// Copies at most size - 1 characters and terminates.
void kopieren(char* ziel, std::size_t groesse, const char* quelle) {
    const std::size_t n = strnlen(quelle, groesse - 1);
    std::memcpy(ziel, quelle, n);
    ziel[n] = 0;
}

// Appends only what fits whole: a cut-off mask would name another file part.
void anhaengen(char* ziel, std::size_t groesse, const char* teil) {
    const std::size_t l = std::strlen(ziel), t = std::strlen(teil);
    if (l + t < groesse) std::memcpy(ziel + l, teil, t + 1);
}

uint16_t merken(uint16_t dosFehler) {
    if (dosFehler != pc::kDosOk) b.fehler = laufzeitFehler(dosFehler);
    return dosFehler;
}

// Screen writes outside the region layer keep the mouse pointer out of the way themselves.
void schreibeAbsolut(uint16_t x, uint16_t y, const char* text) {
    const uint16_t hid = WinMausAus();
    VidSchreibe(x, y, text);
    WinMausAn(hid);
}
void schreibeAbsolut(uint16_t x, uint16_t y, const char* text, uint16_t farbe) {
    const uint16_t hid = WinMausAus();
    VidSchreibeAttr(x, y, text, attr8(farbe));
    WinMausAn(hid);
}

// ---------------------------------------------------------------------------------------------
// Drawing

uint16_t erster() {
    return static_cast<uint16_t>(b.aktuell - b.zeile);
}

// The name between the brackets of an entry.
void nameVon(const Slot& eintrag, char* name, std::size_t groesse) {
    const char* ende = std::strchr(eintrag + 1, ']');
    const std::size_t n = ende ? static_cast<std::size_t>(ende - (eintrag + 1)) : 0;
    const std::size_t m = n < groesse - 1 ? n : groesse - 1;
    std::memcpy(name, eintrag + 1, m);
    name[m] = 0;
}

void balkenFarbe(uint16_t zeile, uint16_t farbe) {
    const uint16_t y = iy(static_cast<uint16_t>(kListeOben + zeile));
    WinFuelleAttr(ix(kBalkenLinks), y, kBalkenLinksBreite, 1, attr8(farbe));
    WinFuelleAttr(ix(kBeschreibungSpalte), y, kBeschreibungBreite, 1, attr8(farbe));
}

// The bar, with the focus on its entry's "[".
void balkenZeigen(uint16_t zeile) {
    balkenFarbe(zeile, AktuellePalette().menuSelected);
    WinFokus(ix(kEintragSpalte), iy(static_cast<uint16_t>(kListeOben + zeile)));
}

// Both fields of a row to blanks in windowNormal.
void zeileLeeren(uint16_t zeile) {
    const uint8_t normal = attr8(AktuellePalette().windowNormal);
    const uint16_t y = iy(static_cast<uint16_t>(kListeOben + zeile));
    WinFuelleZelle(ix(kBalkenLinks), y, kBalkenLinksBreite, 1, ' ', normal);
    WinFuelleZelle(ix(kBeschreibungSpalte), y, kBeschreibungBreite, 1, ' ', normal);
}

void seiteZeichnen() {
    for (uint16_t r = 0; r < kSeite; ++r) {
        const uint16_t i = static_cast<uint16_t>(erster() + r);
        const uint16_t y = iy(static_cast<uint16_t>(kListeOben + r));
        if (i >= b.anzahl) {
            zeileLeeren(r);
            continue;
        }
        WinSchreibe(ix(kEintragSpalte), y, b.liste[i]);
        WinFuelleZeichen(ix(kBeschreibungSpalte), y, kBeschreibungBreite, 1, ' ');
        char name[13];
        nameVon(b.liste[i], name, sizeof name);
        if (const char* beschreibung = ApplicationName(name))
            WinSchreibe(ix(kBeschreibungSpalte), y, beschreibung);
    }
}

void pfeileZeichnen() {
    const Palette& p = AktuellePalette();
    const bool amAnfang = b.aktuell == 0;
    const bool amEnde = b.anzahl == 0 || b.aktuell + 1 >= b.anzahl;
    const uint16_t y = iy(kBoxY);
    if (amAnfang)
        WinSetzeZelle(ix(kPfeilHoch), y, kLinie, attr8(p.windowNormal));
    else
        WinSetzeZelle(ix(kPfeilHoch), y, kHoch, attr8(p.scrollArrow));
    if (amEnde)
        WinSetzeZelle(ix(kPfeilRunter), y, kLinie, attr8(p.windowNormal));
    else
        WinSetzeZelle(ix(kPfeilRunter), y, kRunter, attr8(p.scrollArrow));
}

// The highlighted entry's name, a backslash and the mask; with no entry the mask alone,
// which keeps the browser at this level.
void hellPfadBilden() {
    b.hellPfad[0] = 0;
    if (b.anzahl > 0) {
        char name[13];
        nameVon(b.liste[b.aktuell], name, sizeof name);
        kopieren(b.hellPfad, sizeof b.hellPfad, name);
        anhaengen(b.hellPfad, sizeof b.hellPfad, "\\");
    }
    anhaengen(b.hellPfad, sizeof b.hellPfad, b.maske);
}

// False when the highlight already is at the end it would move towards.
bool bewegen(int d) {
    const Palette& p = AktuellePalette();
    if (d == 0) {
        balkenZeigen(b.zeile);
        seiteZeichnen();
        pfeileZeichnen();
        hellPfadBilden();
        return true;
    }
    if (b.anzahl == 0 || (d < 0 && b.aktuell == 0) || (d > 0 && b.aktuell + 1 >= b.anzahl))
        return false;
    int ziel = b.aktuell + d;
    if (ziel < 0) ziel = 0;
    if (ziel > b.anzahl - 1) ziel = b.anzahl - 1;
    const int zielZeile = b.zeile + d;
    if (zielZeile >= 0 && zielZeile < kSeite) {
        balkenFarbe(b.zeile, p.windowNormal);
        b.zeile = static_cast<uint16_t>(b.zeile + (ziel - b.aktuell));
        b.aktuell = static_cast<uint16_t>(ziel);
        balkenZeigen(b.zeile);
    } else {
        // Up past the top the bar goes to the target's own row when the page then starts at
        // the first entry; otherwise it keeps its row and the page moves under it.
        if (d < 0 && ziel < b.zeile) {
            balkenFarbe(b.zeile, p.windowNormal);
            b.zeile = static_cast<uint16_t>(ziel);
            balkenZeigen(b.zeile);
        }
        b.aktuell = static_cast<uint16_t>(ziel);
        seiteZeichnen();
    }
    pfeileZeichnen();
    hellPfadBilden();
    return true;
}

void schritt(int d) {
    if (!bewegen(d)) WarntonWennAktiv();
}

// At most 34 characters as they are; a longer path as its first three, "..." and its last
// component from its backslash.
void verzeichnisZeigen() {
    const uint16_t y = iy(kVerzeichnisZeile);
    // The field's last two cells would lie on the frame and the shadow: the region clips them.
    WinFuelleZeichen(ix(kVerzeichnisSpalte), y, kVerzeichnisFeld, 1, ' ');
    char verzeichnis[80] = {};
    if (merken(pc::dos_get_cwd(0, verzeichnis, sizeof verzeichnis)) != pc::kDosOk) return;
    if (std::strlen(verzeichnis) <= kVerzeichnisUngekuerzt) {
        WinSchreibe(ix(kVerzeichnisSpalte), y, verzeichnis);
        return;
    }
    char kurz[kVerzeichnisUngekuerzt + 1] = {};
    std::memcpy(kurz, verzeichnis, 3);
    anhaengen(kurz, sizeof kurz, "...");
    if (const char* letzte = std::strrchr(verzeichnis, '\\')) anhaengen(kurz, sizeof kurz, letzte);
    WinSchreibe(ix(kVerzeichnisSpalte), y, kurz);
}

void f5Feld(bool zeigen) {
    const Palette& p = AktuellePalette();
    if (zeigen)
        schreibeAbsolut(kF5Von, kKnopfZeile, kF5.data(), p.windowAccent);
    else
        schreibeAbsolut(kF5Von, kKnopfZeile, kF5Leer.data(), p.windowNormal);
}

// ---------------------------------------------------------------------------------------------
// Reading a level

enum class Liste { Eintraege, Leer, Fehler };

int eintragVergleich(const void* a, const void* c) {
    return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(c));
}

Liste listeLesen() {
    b.anzahl = 0;
    b.aktuell = 0;
    b.zeile = 0;
    pc::DosFind f;
    uint16_t e = merken(pc::dos_find_first("*.*", kSuchAttribute, &f));
    while (e == pc::kDosOk && b.anzahl < b.kapazitaet) {
        // Exactly a directory: hidden, system, read-only and archived ones are left out.
        if (std::strcmp(f.name, ".") != 0 && f.attrib == pc::kAttrDirectory) {
            Slot& s = b.liste[b.anzahl++];
            s[0] = '[';
            kopieren(s + 1, kSlot - 2, f.name);
        }
        e = merken(pc::dos_find_next(&f));
    }
    // Running out of entries ends the list; any other error ends the browser.
    if (e != pc::kDosOk && laufzeitFehler(e) != kFehlerNichtGefunden) return Liste::Fehler;

    // One or two entries keep the directory's order.
    if (b.anzahl > 2) std::qsort(b.liste, b.anzahl, kSlot, eintragVergleich);
    for (uint16_t i = 0; i < b.anzahl; ++i) {
        Slot& s = b.liste[i];
        std::size_t l = std::strlen(s);
        s[l++] = ']';
        while (l < kEintragLaenge)
            s[l++] = ' ';
        s[l] = 0;
    }

    for (uint16_t r = 0; r < kSeite; ++r)
        zeileLeeren(r);
    seiteZeichnen();
    hellPfadBilden();
    verzeichnisZeigen();
    return b.anzahl > 0 ? Liste::Eintraege : Liste::Leer;
}

// ---------------------------------------------------------------------------------------------
// The event loop

enum class Ausgang { Enter, Esc, F5 };

void hilfe() {
    const TextPage& seite = b.modus == BrowseMode::Source ? pageSourceDir : pageTargetDir;
    HlpSeite(seite.titel, seite.zeilen);
}

bool aufPfeil(const Event& e) {
    return e.zeile == kBoxY && (e.spalte == kPfeilHoch || e.spalte == kPfeilRunter);
}

void pfeilSchritt(const Event& e, uint32_t schwelle) {
    b.schrittZeit = e.zeit;
    b.schwelle = schwelle;
    schritt(e.spalte == kPfeilRunter ? 1 : -1);
}

Ausgang ereignisSchleife() {
    b.schrittZeit = 0;
    b.schwelle = kErsteVerzoegerung;
    b.geklickt = false;
    for (;;) {
        Event e{};
        EvtLesen(&e);
        if (e.typ == EVENT_L_PRESS) {
            if (e.zeile == kKnopfZeile) {
                if (e.spalte >= kEingabeVon && e.spalte <= kEingabeBis) return Ausgang::Enter;
                if (e.spalte >= kAbbruchVon && e.spalte <= kAbbruchBis) return Ausgang::Esc;
                if (e.spalte >= kHilfeVon && e.spalte <= kHilfeBis) hilfe();
                if (e.spalte >= kF5Von && e.spalte <= kF5Bis) return Ausgang::F5;
            } else if (aufPfeil(e)) {
                pfeilSchritt(e, kErsteVerzoegerung);
            } else if (e.zeile >= kListeOben && e.zeile < kListeOben + kSeite &&
                       e.spalte >= kListeLinks && e.spalte <= kListeRechts) {
                const auto r = static_cast<uint16_t>(e.zeile - kListeOben);
                if (r == b.zeile && b.geklickt && e.zeit - b.klickZeit < kDoppelklick)
                    return Ausgang::Enter;
                if (erster() + r < b.anzahl) {
                    bewegen(r - b.zeile);
                    b.schrittZeit = b.klickZeit = e.zeit;
                    b.geklickt = true;
                }
            }
        } else if (e.typ == EVENT_TASTE) {
            switch (e.taste) {
                case TASTE_ENTER:
                    return Ausgang::Enter;
                case TASTE_ESC:
                    return Ausgang::Esc;
                case TASTE_F5:
                    return Ausgang::F5;
                case TASTE_F1:
                    hilfe();
                    break;
                case TASTE_POS1:
                    schritt(-512);
                    break;
                case TASTE_HOCH:
                    schritt(-1);
                    break;
                case TASTE_BILD_HOCH:
                    schritt(-kSeite);
                    break;
                case TASTE_ENDE:
                    schritt(512);
                    break;
                case TASTE_RUNTER:
                    schritt(1);
                    break;
                case TASTE_BILD_RUNTER:
                    schritt(kSeite);
                    break;
                default:
                    break;
            }
        } else if (e.maustasten == 1 && aufPfeil(e) && e.zeit - b.schrittZeit >= b.schwelle) {
            pfeilSchritt(e, kFolgeVerzoegerung);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The level loop and the ways out

// Characters that end the start path's use: it then becomes the mask alone.
constexpr const char* kVerboten = "/[]{}|<>+=,;\"";

struct Teile {
    char verzeichnis[128];
    char maske[128];
};

// The directory part up to the last backslash (without it, but a lone "\" stays the root)
// and the file part after it; a drive in front is dropped: the current drive is meant.
Teile zerlegen(const char* pfad) {
    Teile t{};
    if (std::strlen(pfad) >= 2 && pfad[1] == ':') pfad += 2;
    const char* letzter = std::strrchr(pfad, '\\');
    if (letzter == nullptr) {
        kopieren(t.maske, sizeof t.maske, pfad);
        return t;
    }
    const auto n = static_cast<std::size_t>(letzter - pfad);
    std::memcpy(t.verzeichnis, pfad, n);
    t.verzeichnis[n] = 0;
    if (n == 0) kopieren(t.verzeichnis, sizeof t.verzeichnis, "\\");
    kopieren(t.maske, sizeof t.maske, letzter + 1);
    return t;
}

bool gesichert = false;  // the drive and its directory were saved

uint16_t verlassen(uint16_t ergebnis, bool wiederherstellen) {
    pc::dos_set_vector24(b.vorherigerVektor);
    if (wiederherstellen && gesichert) {
        SysLaufwerkSetzen(b.gesichertesLaufwerk);
        if (b.gesichertesVerzeichnis[0] != 0) pc::dos_chdir(b.gesichertesVerzeichnis);
    }
    pc::mem_free(b.liste);
    b.liste = nullptr;
    WinEntfernen(b.fenster);
    b.fenster = nullptr;
    return ergebnis;
}

char laufwerksBuchstabe(BrowseMode modus) {
    const InstallerState& s = installerState;
    const uint16_t i = modus == BrowseMode::Source ? s.floppyIndex : s.hardDiskIndex;
    if (i >= 26) return 0;
    return modus == BrowseMode::Source ? s.floppyLetters[i] : s.hardDiskLetters[i];
}

}  // namespace

uint16_t DirectoryChooser(char* path, BrowseMode mode) {
    PaletteEinrichten();
    b = Browser{};
    b.modus = mode;
    gesichert = false;
    kopieren(b.pfad, sizeof b.pfad, path);

    b.fenster = WinEinrichten(kX, kY, kBreite, kHoehe);
    if (b.fenster == nullptr) return 2;
    for (uint16_t slots = kSlotsMax; slots >= kSlotsMin; slots -= kSlotsSchritt) {
        b.liste = static_cast<Slot*>(pc::mem_alloc(std::size_t{slots} * kSlot));
        if (b.liste != nullptr) {
            b.kapazitaet = slots;
            break;
        }
    }
    if (b.liste == nullptr) {
        WinEntfernen(b.fenster);
        b.fenster = nullptr;
        return 2;
    }

    // Drive errors while the browser reads a drive are asked in its own dialog.
    b.vorherigerVektor = pc::dos_get_vector24();
    pc::dos_set_vector24(&DriveErrorDialog);

    b.gesichertesLaufwerk = SysLaufwerk();
    gesichert = true;
    merken(pc::dos_get_cwd(0, b.gesichertesVerzeichnis, sizeof b.gesichertesVerzeichnis));
    if (b.fehler != kFehlerKeiner) return verlassen(2, true);

    const char buchstabe = laufwerksBuchstabe(mode);
    const uint8_t laufwerk =
        buchstabe >= 'A' && buchstabe <= 'Z' ? static_cast<uint8_t>(buchstabe - 'A' + 1) : 0xFF;
    char verzeichnis[80] = {};
    if (merken(pc::dos_get_cwd(laufwerk, verzeichnis, sizeof verzeichnis)) == pc::kDosOk) {
        kopieren(b.pfad, sizeof b.pfad, verzeichnis);
        SysLaufwerkSetzen(static_cast<uint16_t>(laufwerk - 1));
        merken(pc::dos_chdir(b.pfad));
    } else if (!harmlos(b.fehler)) {
        return verlassen(2, true);
    }
    anhaengen(b.pfad, sizeof b.pfad, "\\*.*");
    if (!harmlos(b.fehler)) return verlassen(2, true);

    const Palette& p = AktuellePalette();
    const char* titel = mode == BrowseMode::Source ? kTitelQuelle.data() : kTitelZiel.data();
    if (DlgRahmen(titel, b.fenster, kKnoepfe, DLG_NORMAL) == 0) return verlassen(2, true);
    {
        const uint16_t hid = WinMausAus();
        WinRahmen(kBoxX, kBoxY, kBoxBreite, kBoxHoehe, 0, attr8(p.windowNormal));
        WinMausAn(hid);
    }
    schreibeAbsolut(kLabelSpalte, kVerzeichnisZeile, kLabel.data());
    WinCursorAnzeigen(0);
    if (std::strpbrk(b.pfad, kVerboten) != nullptr) kopieren(b.pfad, sizeof b.pfad, "*.*");
    kopieren(b.hellPfad, sizeof b.hellPfad, b.pfad);
    schreibeAbsolut(kEbeneSpalte, kKnopfZeile, kEbene.data(), p.windowAccent);
    schreibeAbsolut(0, kStatusZeile,
                    mode == BrowseMode::Source ? kPromptQuelle.data() : kPromptZiel.data());

    for (;;) {
        const Teile t = zerlegen(b.hellPfad);
        // No directory part: the level is the current directory as it is.
        if (t.verzeichnis[0] != 0 && merken(pc::dos_chdir(t.verzeichnis)) != pc::kDosOk)
            return verlassen(2, true);
        kopieren(b.maske, sizeof b.maske, t.maske);
        f5Feld(std::strcmp(t.verzeichnis, "..") != 0);

        const Liste liste = listeLesen();
        if (liste == Liste::Fehler) return verlassen(2, true);
        if (liste == Liste::Leer && mode == BrowseMode::Source) {
            DlgHinweis(noticeNoDirectories, DLG_WARNUNG);
            // The directory with its mask when both fit the field, else the directory alone.
            if (std::strlen(b.pfad) >= 65) *std::strrchr(b.pfad, '\\') = 0;
            kopieren(path, 65, b.pfad);
            return verlassen(0, true);
        }
        bewegen(0);

        switch (ereignisSchleife()) {
            case Ausgang::Esc:
                kopieren(path, 65, b.gesichertesVerzeichnis);
                return verlassen(0, true);
            case Ausgang::F5: {
                char gewaehlt[80] = {};
                if (merken(pc::dos_get_cwd(0, gewaehlt, sizeof gewaehlt)) != pc::kDosOk ||
                    std::strlen(gewaehlt) <= 3)
                    break;  // a root is never taken: on to the highlighted directory
                // A directory removed while it was shown is current no more.
                if (merken(pc::dos_chdir(gewaehlt)) != pc::kDosOk) return verlassen(2, true);
                kopieren(path, 65, gewaehlt);
                return verlassen(1, false);
            }
            case Ausgang::Enter:
                break;
        }
    }
}

namespace {

// Items 303 and 304 differ in their drive item, notice, path, mode and marker; the source
// item tells a cancel only, the target item every failure.
struct Verzeichniswahl {
    uint16_t laufwerkItem;
    const char* const* ohneLaufwerk;
    char* pfad;
    std::size_t groesse;
    BrowseMode modus;
    uint16_t item;
    bool nurAbbruchMelden;
};

uint16_t verzeichnisWaehlen(const Verzeichniswahl& w) {
    if (!MnuMarker(MnuMarkerArg(MARKE_ABFRAGEN, w.laufwerkItem))) {
        DlgHinweis(w.ohneLaufwerk, DLG_WARNUNG);
        return 0;
    }
    anhaengen(w.pfad, w.groesse, "\\*.*");
    const uint16_t ergebnis = DirectoryChooser(w.pfad, w.modus);
    if (ergebnis == 1) {
        MnuMarker(MnuMarkerArg(MARKE_SETZEN, w.item));
        return 1;
    }
    MnuMarker(MnuMarkerArg(MARKE_LOESCHEN, w.item));
    if (ergebnis == 0 || !w.nurAbbruchMelden) DlgHinweis(noticeCancelled, DLG_NORMAL);
    return 0;
}

}  // namespace

uint16_t ChooseSourceDir() {
    InstallerState& s = installerState;
    return verzeichnisWaehlen({ID_FLOPPY, noticeSourceNeedsFloppy, s.sourcePath,
                               sizeof s.sourcePath, BrowseMode::Source, ID_SOURCE_DIR, true});
}

uint16_t ChooseTargetDir() {
    InstallerState& s = installerState;
    return verzeichnisWaehlen({ID_HARD_DISK, noticeTargetNeedsDisk, s.targetPath,
                               sizeof s.targetPath, BrowseMode::Target, ID_TARGET_DIR, false});
}
