// Help windows: a page in the fixed scrolling help window, the "Hilfe für Hilfe" window on its
// keys, the library's own pages by number, and the one-line scroll that both the help window
// and the help index use.
#include "dialog/hlp.h"

#include <cstddef>
#include <cstring>

#include "dialog/dlg.h"
#include "input/event.h"
#include "input/sound.h"
#include "platform/pc/cp437.h"
#include "platform/pc/pc.h"
#include "screen/palette.h"
#include "screen/region.h"
#include "screen/winaktiv.h"
#include "screen/wintext.h"

namespace {

// Each text of a table as its own static code page 437 array.
template <pc::detail::Utf8Literal S>
constexpr auto kCp = pc::operator""_cp<S>();

// The help window: column 11, row 7, 56 x 14; interior 54 x 12 from screen cell (12, 8).
constexpr uint16_t kX = 11;
constexpr uint16_t kY = 7;
constexpr uint16_t kBreite = 56;
constexpr uint16_t kHoehe = 14;
constexpr uint16_t kInnenBreite = kBreite - 2;
constexpr uint16_t kKnoepfe = DLG_ABBRUCH | DLG_HILFE;
// "Hilfe für Hilfe" two cells right of and below it, with only its Esc button.
constexpr uint16_t kHilfeX = kX + 2;
constexpr uint16_t kHilfeY = kY + 2;

// Interior rows 2-9 hold the text; the arrows sit on the separator row 1.
constexpr uint16_t kTextZeile = 2;
constexpr uint16_t kTextZeilen = 8;
constexpr uint16_t kPfeilZeile = 1;
constexpr uint16_t kPfeilHoch = 50;
constexpr uint16_t kPfeilRunter = 52;
// The same places on the screen, as mouse events report them.
constexpr uint16_t kPfeilZeileSchirm = kY + 1 + kPfeilZeile;             // 9
constexpr uint16_t kPfeilHochSchirm = kX + 1 + kPfeilHoch;               // 62
constexpr uint16_t kPfeilRunterSchirm = kX + 1 + kPfeilRunter;           // 64
constexpr uint16_t kKnopfZeileSchirm = kY + 1 + (kHoehe - 3);            // 19
constexpr uint16_t kHilfeKnopfZeileSchirm = kHilfeY + 1 + (kHoehe - 3);  // 21
// The text area on the screen, the rectangle the one-line scroll moves.
constexpr uint16_t kTextLinks = kX + 1;
constexpr uint16_t kTextOben = kY + 1 + kTextZeile;
constexpr uint16_t kTextRechts = kX + kInnenBreite;
constexpr uint16_t kTextUnten = kTextOben + kTextZeilen - 1;

// A page scrolls until its last lines stand at the top of the text area.
constexpr std::ptrdiff_t kZeilenAmEnde = 5;
// Lines start at interior column 1; longer ones are cut rather than wrapped into the next row.
constexpr std::size_t kZeileMax = 53;

constexpr uint32_t kErsteVerzoegerung = 6;  // ticks before a held arrow repeats
constexpr uint32_t kFolgeVerzoegerung = 1;

constexpr uint8_t kLinie = 0xC4;    // ─
constexpr uint8_t kHoch = 24;       // ↑
constexpr uint8_t kRunter = 25;     // ↓
constexpr uint16_t kAufwaerts = 6;  // BIOS function numbers of the one-line scroll
constexpr uint16_t kAbwaerts = 7;

// The help window's state; one help window exists at a time.
struct Seite {
    const char* const* erste = nullptr;
    const char* const* oben = nullptr;
    const char* const* letzteOben = nullptr;
    bool hochGezeigt = false;
    bool runterGezeigt = false;
    uint32_t mausZeit = 0;
    uint32_t verzoegerung = 0;
};
Seite seite;

const char* const kHilfeTitel = kCp<"Hilfe für Hilfe">.data();
const char* const kHilfeZeilen[] = {
    kCp<"    Folgende Tasten stehen zu Ihrer Verfügung:">.data(),
    "",
    kCp<"     ■  ↑     scrollt Text eine Zeile nach oben">.data(),
    kCp<"     ■  ↓     scrollt Text eine Zeile nach unten">.data(),
    kCp<"     ■ Pos1   geht an den Anfang des Hilfstextes">.data(),
    kCp<"     ■ Ende   geht an das Ende des Hilfstextes">.data(),
    "",
    kCp<"     ■ Esc    Hilfe beenden">.data(),
    nullptr,
};

// The library's pages: the title first, then the lines, then the end.
const char* const kFarbpalette[] = {
    kCp<"Hilfe für Farbpalette wählen">.data(),
    kCp<" Benutzen Sie diese Dialog-Box um die Farben,">.data(),
    kCp<" mit denen das Menü und die Dialog-Boxen auf">.data(),
    kCp<" dem Bildschirm dargestellt werden, festzulegen.">.data(),
    "",
    kCp<" Wenn an Ihrem Rechner ein Farbmonitor ange-">.data(),
    kCp<" schlossen ist, stehen Ihnen fünf Farbpaletten">.data(),
    kCp<" zur Verfügung. Bei einem Monochrom-Monitor">.data(),
    kCp<" ist immer die monochrome Palette aktiv.">.data(),
    "",
    kCp<" Sie wählen eine Palette aus, indem Sie">.data(),
    kCp<"  ■  die Tasten  ↓  und  ↑  betätigen oder">.data(),
    kCp<"  ■  einen der andersfarbigen Buchstaben">.data(),
    kCp<"     eingeben oder">.data(),
    kCp<"  ■  den Mauszeiger auf ein Optionsfeld bewegen">.data(),
    kCp<"     und dort die linke Maustaste drücken.">.data(),
    "",
    kCp<" Drücken Sie">.data(),
    kCp<"  ■  <─┘   um die gewählte Palette einzustellen">.data(),
    kCp<"  ■  Esc   um den Dialog abzubrechen und die">.data(),
    kCp<"           alte Palette wieder zu aktivieren.">.data(),
    nullptr,
};

const char* const kBetriebssystem[] = {
    kCp<"Hilfe für Betriebssystem-Befehle">.data(),
    kCp<"Diese Funktion ermöglicht es Ihnen, vorübergehend">.data(),
    kCp<"zur DOS-Ebene zurückzukehren.">.data(),
    kCp<"Sie können dort andere Programme oder DOS-Befehle">.data(),
    kCp<"ausführen.">.data(),
    "",
    kCp<"Um von der DOS-Ebene wieder in dieses Programm">.data(),
    kCp<"zurückzukehren, geben Sie den EXIT-Befehl ein">.data(),
    kCp<"und drücken die Eingabe-Taste.">.data(),
    "",
    kCp<"Wenn der DOS-Befehlsinterpreter nicht gestartet">.data(),
    kCp<"werden konnte, wird der Betriebssystem-Befehl mit">.data(),
    kCp<"einer Fehlermeldung abgebrochen.">.data(),
    nullptr,
};

const char* const kMaustempo[] = {
    kCp<"Maustempo festlegen">.data(),
    kCp<" Benutzen Sie diese Dialog-Box um zu bestimmen,">.data(),
    kCp<" wie schnell sich der Mauszeiger auf dem Bild-">.data(),
    kCp<" schirm bewegen soll.">.data(),
    "",
    kCp<" Je kleiner die gewählte Zahl, desto langsamer">.data(),
    kCp<" ist die Bewegung des Mauszeigers, und umge-">.data(),
    kCp<" kehrt. Der Standardwert für die Mausgeschwindig-">.data(),
    kCp<" keit ist 50.">.data(),
    "",
    kCp<" Sie können die Markierung in der Scroll-Leiste ">.data(),
    kCp<" verschieben, indem Sie">.data(),
    kCp<" ■  die Tasten  ◄  und  ►  betätigen oder">.data(),
    kCp<" ■  den Mauszeiger auf die Pfeile an der Scroll-">.data(),
    kCp<"    leiste bewegen, und dort die linke Maustaste">.data(),
    kCp<"    drücken,">.data(),
    kCp<" ■  den Mauszeiger auf die gewünschte Position auf">.data(),
    kCp<"    der Scrollleiste bewegen und dort die linke">.data(),
    kCp<"    Maustaste drücken">.data(),
    "",
    kCp<" Wählen Sie">.data(),
    kCp<" ■ ◄─┘   um das gewählte Tempo einzustellen">.data(),
    kCp<" ■ Esc   um den Dialog abzubrechen">.data(),
    nullptr,
};

const char* const kIndex[] = {
    kCp<"Hilfe für Index der Hilfsbildschirme">.data(),
    kCp<" Wählen Sie in diesem Dialogfeld ein Thema aus, zu">.data(),
    kCp<" dem Sie Hilfe anfordern wollen.">.data(),
    "",
    kCp<" Bewegen Sie den Auswahlbalken auf das Thema, zu dem">.data(),
    kCp<" Sie Hilfe anfordern wollen. Der Balken wird bewegt,">.data(),
    kCp<" indem Sie">.data(),
    kCp<" ■  die Tasten  ↓  und  ↑  betätigen oder">.data(),
    kCp<" ■  mit dem Mauszeiger auf das Thema zeigen und die">.data(),
    kCp<"    linke Maustaste betätigen, oder">.data(),
    kCp<" ■  mit dem Mauszeiger auf die Rollpfeile zeigen, und">.data(),
    kCp<"    die linke Maustaste drücken.">.data(),
    "",
    kCp<" Sie aktivieren ein Thema, indem Sie">.data(),
    kCp<" ■  die Eingabe-Schaltfläche betätigen,">.data(),
    kCp<" ■  auf einem Thema mit der Maus doppelklicken.">.data(),
    "",
    kCp<" Mit der Esc-Schaltfläche können Sie die Auswahl">.data(),
    kCp<" abbrechen.">.data(),
    nullptr,
};

struct Bibliotheksseite {
    uint16_t nummer;
    const char* const* liste;
};
constexpr Bibliotheksseite kSeiten[] = {
    {HLP_FARBPALETTE, kFarbpalette},
    {HLP_BETRIEBSSYSTEM, kBetriebssystem},
    {HLP_MAUSTEMPO, kMaustempo},
    {HLP_INDEX, kIndex},
};

// Characters only, at most kZeileMax of them.
void zeileSchreiben(uint16_t x, uint16_t y, const char* text) {
    if (text == nullptr || *text == 0) return;
    char puffer[kZeileMax + 1];
    const std::size_t l = strnlen(text, kZeileMax);
    std::memcpy(puffer, text, l);
    puffer[l] = 0;
    WinSchreibe(x, y, puffer);
}

// Up to eight lines from there into the text rows. The rows are not blanked: after a one-line
// scroll every row already shows the text it gets, and the rows below the last line stay blank.
void i_HlpZeilen(const char* const* ab) {
    for (uint16_t k = 0; k < kTextZeilen && ab != nullptr && ab[k] != nullptr; ++k)
        zeileSchreiben(1, static_cast<uint16_t>(kTextZeile + k), ab[k]);
}

void textLoeschen() {
    WinFuelleZeichen(0, kTextZeile, kInnenBreite, kTextZeilen, ' ');
}

bool kannRollen() {
    return seite.letzteOben != seite.erste;
}

// Each arrow is drawn only when it changes, so a page that stays put causes no output.
void i_HlpPfeile() {
    if (!kannRollen()) return;
    const Palette& p = AktuellePalette();
    const bool runter = seite.oben != seite.letzteOben;
    if (runter != seite.runterGezeigt) {
        if (runter)
            WinSetzeZelle(kPfeilRunter, kPfeilZeile, kRunter, attr8(p.scrollArrow));
        else
            WinSetzeZelle(kPfeilRunter, kPfeilZeile, kLinie, attr8(p.windowNormal));
        seite.runterGezeigt = runter;
    }
    const bool hoch = seite.oben != seite.erste;
    if (hoch != seite.hochGezeigt) {
        if (hoch)
            WinSetzeZelle(kPfeilHoch, kPfeilZeile, kHoch, attr8(p.scrollArrow));
        else
            WinSetzeZelle(kPfeilHoch, kPfeilZeile, kLinie, attr8(p.windowNormal));
        seite.hochGezeigt = hoch;
    }
}

void i_HlpBlaettern(uint16_t taste) {
    if (!kannRollen()) {
        WarntonWennAktiv();
        return;
    }
    switch (taste) {
        case TASTE_POS1:
            if (seite.oben == seite.erste) {
                WarntonWennAktiv();
                break;
            }
            seite.oben = seite.erste;
            textLoeschen();
            i_HlpZeilen(seite.oben);
            break;
        case TASTE_HOCH:
            if (seite.oben == seite.erste) {
                WarntonWennAktiv();
                break;
            }
            i_HlpRollen(kTextLinks, kTextOben, kTextRechts, kTextUnten, kAbwaerts);
            --seite.oben;
            i_HlpZeilen(seite.oben);
            break;
        case TASTE_ENDE:
            if (seite.oben == seite.letzteOben) {
                WarntonWennAktiv();
                break;
            }
            seite.oben = seite.letzteOben;
            textLoeschen();
            i_HlpZeilen(seite.oben);
            break;
        case TASTE_RUNTER:
            if (seite.oben == seite.letzteOben) {
                WarntonWennAktiv();
                break;
            }
            i_HlpRollen(kTextLinks, kTextOben, kTextRechts, kTextUnten, kAufwaerts);
            ++seite.oben;
            i_HlpZeilen(seite.oben);
            break;
        default:
            break;
    }
    i_HlpPfeile();
}

// A press (first step at once, the next after kErsteVerzoegerung) or a held button on an arrow.
void pfeilGedrueckt(const Event& e, uint32_t verzoegerung) {
    seite.mausZeit = e.zeit;
    seite.verzoegerung = verzoegerung;
    i_HlpBlaettern(e.spalte == kPfeilHochSchirm ? TASTE_HOCH : TASTE_RUNTER);
}

bool aufPfeil(const Event& e) {
    return e.zeile == kPfeilZeileSchirm &&
           (e.spalte == kPfeilHochSchirm || e.spalte == kPfeilRunterSchirm);
}

// A window at (x, y) of the help size, dressed and on top; nullptr when it cannot be shown.
Window* oeffnen(uint16_t x, uint16_t y, const char* titel, uint16_t knoepfe) {
    Window* w = WinEinrichten(x, y, kBreite, kHoehe);
    if (w == nullptr) return nullptr;
    if (DlgRahmen(titel, w, knoepfe, DLG_NORMAL) == 0) {
        WinEntfernen(w);
        return nullptr;
    }
    WinFokus(1, kTextZeile);  // the focus stays on the text's first row while it scrolls
    return w;
}

}  // namespace

uint16_t HlpSeite(const char* titel, const char* const* zeilen) {
    PaletteEinrichten();
    Window* w = oeffnen(kX, kY, titel, kKnoepfe);
    if (w == nullptr) return 0;

    static const char* const kLeer[] = {nullptr};
    if (zeilen == nullptr) zeilen = kLeer;
    std::ptrdiff_t n = 0;
    while (zeilen[n] != nullptr)
        ++n;
    seite = Seite{};
    seite.erste = zeilen;
    seite.oben = zeilen;
    seite.letzteOben = n > kZeilenAmEnde ? zeilen + (n - kZeilenAmEnde) : zeilen;
    i_HlpZeilen(seite.oben);
    i_HlpPfeile();

    for (;;) {
        Event e{};
        EvtLesen(&e);
        if (e.typ == EVENT_L_PRESS) {
            if (e.zeile == kPfeilZeileSchirm) {
                if (aufPfeil(e)) pfeilGedrueckt(e, kErsteVerzoegerung);
            } else if (e.zeile == kKnopfZeileSchirm) {
                const uint16_t knopf = DlgKnopfTreffer(w, kKnoepfe, &e);
                if (knopf == DLG_ABBRUCH) break;
                if (knopf == DLG_HILFE) HlpHilfe();
            } else {
                WarntonWennAktiv();
            }
        } else if (e.typ == EVENT_TASTE) {
            if (e.taste == TASTE_ESC) break;
            switch (e.taste) {
                case TASTE_F1:
                    HlpHilfe();
                    break;
                case TASTE_POS1:
                case TASTE_HOCH:
                case TASTE_ENDE:
                case TASTE_RUNTER:
                    i_HlpBlaettern(e.taste);
                    break;
                default:
                    WarntonWennAktiv();
                    break;
            }
        } else if (e.maustasten == 1 && aufPfeil(e) &&
                   e.zeit - seite.mausZeit >= seite.verzoegerung) {
            pfeilGedrueckt(e, kFolgeVerzoegerung);
        }
    }
    WinEntfernen(w);
    return 1;
}

void HlpZeigen(uint16_t nummer) {
    const char* const* liste = i_HlpBibliotheksseite(nummer);
    if (liste != nullptr) HlpSeite(liste[0], liste + 1);
}

void HlpHilfe() {
    Window* w = oeffnen(kHilfeX, kHilfeY, kHilfeTitel, DLG_ABBRUCH);
    if (w == nullptr) {
        Warnton();  // whatever warnAktiv says: the user pressed F1 and sees nothing
        return;
    }
    i_HlpZeilen(kHilfeZeilen);
    for (;;) {
        Event e{};
        EvtLesen(&e);
        if (e.typ == EVENT_L_PRESS) {
            if (e.zeile != kHilfeKnopfZeileSchirm)
                WarntonWennAktiv();
            else if (DlgKnopfTreffer(w, DLG_ABBRUCH, &e) == DLG_ABBRUCH)
                break;
        } else if (e.typ == EVENT_TASTE) {
            if (e.taste == TASTE_ESC) break;
            WarntonWennAktiv();
        }
    }
    WinEntfernen(w);
}

const char* const* i_HlpBibliotheksseite(uint16_t nummer) {
    for (const Bibliotheksseite& s : kSeiten)
        if (s.nummer == nummer) return s.liste;
    return nullptr;
}

void i_HlpRollen(uint16_t links, uint16_t oben, uint16_t rechts, uint16_t unten,
                 uint16_t richtung) {
    if (richtung != kAufwaerts && richtung != kAbwaerts) return;
    const uint8_t fuellung = attr8(AktuellePalette().windowNormal);
    const uint16_t hid = WinMausAus();
    const auto t = static_cast<uint8_t>(oben);
    const auto l = static_cast<uint8_t>(links);
    const auto b = static_cast<uint8_t>(unten);
    const auto r = static_cast<uint8_t>(rechts);
    if (richtung == kAufwaerts)
        pc::bios_scroll_up(1, fuellung, t, l, b, r);
    else
        pc::bios_scroll_down(1, fuellung, t, l, b, r);
    WinMausAn(hid);
}
