// The palette dialog: radio options for the five palettes, the dialog repainted in the
// highlighted one, and the menu bars switched over on confirmation.
#include "dialog/farbpalette.h"

#include "dialog/dlg.h"
#include "dialog/hlp.h"
#include "input/event.h"
#include "input/mouse.h"
#include "input/sound.h"
#include "menu/menu.h"
#include "platform/pc/cp437.h"
#include "screen/palette.h"
#include "screen/region.h"
#include "screen/video.h"
#include "screen/winaktiv.h"
#include "screen/wintext.h"

namespace {

constexpr auto kTitel = "Farbpalette wählen"_cp;
constexpr auto kBlau = "( )   blaue Palette"_cp;
constexpr auto kWeiss = "( )   weisse Palette"_cp;
constexpr auto kKobalt = "( )   kobalt Palette"_cp;
constexpr auto kSchwarz = "( )   schwarze Palette"_cp;
constexpr auto kMono = "( )   monochrom Palette"_cp;
constexpr auto kTasten = "bwksm"_cp;

// The window: column 9, row 5, 45 x 11; interior 43 x 9 from screen cell (10, 6).
constexpr uint16_t kX = 9;
constexpr uint16_t kY = 5;
constexpr uint16_t kBreite = 45;
constexpr uint16_t kHoehe = 11;
constexpr uint16_t kKnoepfe = DLG_EINGABE | DLG_ABBRUCH | DLG_HILFE;

// Interior places: palette p has its option on row p + 2.
constexpr uint16_t kErsteOption = 2;
constexpr uint16_t kOptionSpalte = 9;
constexpr uint16_t kMarkeSpalte = 10;
constexpr uint16_t kTasteSpalte = 15;
constexpr uint8_t kMarke = 7;  // •
// The same places on the screen, as mouse events report them. A press chooses anywhere in
// the width of the longest option, "( )   monochrom Palette".
constexpr uint16_t kOptionOben = kY + 1 + kErsteOption;               // 8
constexpr uint16_t kOptionUnten = kOptionOben + PAL_ANZAHL - 1;       // 12
constexpr uint16_t kOptionLinks = kX + 1 + kOptionSpalte;             // 19
constexpr uint16_t kOptionBreite = kMono.size() - 1;                  // 23
constexpr uint16_t kOptionRechts = kOptionLinks + kOptionBreite - 1;  // 41
constexpr uint16_t kKnopfZeileSchirm = kY + 1 + (kHoehe - 3);         // 14

uint16_t optionZeile(uint16_t p) {
    return static_cast<uint16_t>(kErsteOption + p);
}

// The palette whose hotkey the key is (the letter in either case, or Alt with it), or
// PAL_ANZAHL for none.
uint16_t hotkeyPalette(uint16_t taste) {
    for (uint16_t p = 0; p < PAL_ANZAHL && dlgPaletteTasten[p] != 0; ++p) {
        const auto buchstabe = static_cast<uint8_t>(dlgPaletteTasten[p]);
        if (taste < 256 && ZchGross(static_cast<uint8_t>(taste)) == ZchGross(buchstabe)) return p;
        const uint16_t alt = KbdAltCode(buchstabe);
        if (alt != 0 && taste == alt) return p;
    }
    return PAL_ANZAHL;
}

void waehlen(Window* w, uint16_t p) {
    const uint16_t vorher = aktPalette;
    aktPalette = p;
    i_DlgPaletteZeigen(w, vorher, p);
}

// Tab and Down one palette further, Shift+Tab and Up one back; refused at either end and
// while only the monochrome palette may be chosen.
void schritt(Window* w, int richtung) {
    const bool geht = richtung > 0 ? aktPalette < PAL_ANZAHL - 1 : aktPalette > 0;
    if (dlgPaletteWaehlbar && geht && aktPalette < PAL_ANZAHL)
        waehlen(w, static_cast<uint16_t>(aktPalette + richtung));
    else
        WarntonWennAktiv();
}

enum class Ende { Weiter, Annehmen, Abbrechen };

Ende mausDruck(Window* w, const Event& e) {
    if (e.zeile == kKnopfZeileSchirm) {
        switch (DlgKnopfTreffer(w, kKnoepfe, &e)) {
            case DLG_EINGABE:
                return Ende::Annehmen;
            case DLG_ABBRUCH:
                return Ende::Abbrechen;
            case DLG_HILFE:
                HlpZeigen(HLP_FARBPALETTE);
                break;
            default:
                break;
        }
        return Ende::Weiter;
    }
    if (!dlgPaletteWaehlbar) {
        WarntonWennAktiv();
        return Ende::Weiter;
    }
    if (e.spalte < kOptionLinks || e.spalte > kOptionRechts) return Ende::Weiter;
    if (e.zeile >= kOptionOben && e.zeile <= kOptionUnten)
        waehlen(w, static_cast<uint16_t>(e.zeile - kOptionOben));
    else
        WarntonWennAktiv();
    return Ende::Weiter;
}

Ende taste(Window* w, uint16_t t) {
    switch (t) {
        case TASTE_ENTER:
            return Ende::Annehmen;
        case TASTE_ESC:
            return Ende::Abbrechen;
        case TASTE_F1:
            HlpZeigen(HLP_FARBPALETTE);
            return Ende::Weiter;
        case TASTE_TAB:
        case TASTE_RUNTER:
            schritt(w, 1);
            return Ende::Weiter;
        case TASTE_SHIFT_TAB:
        case TASTE_HOCH:
            schritt(w, -1);
            return Ende::Weiter;
        default:
            break;
    }
    const uint16_t p = hotkeyPalette(t);
    if (p == PAL_MONO || (p < PAL_MONO && dlgPaletteWaehlbar))
        waehlen(w, p);
    else if (p == PAL_ANZAHL)
        WarntonWennAktiv();
    return Ende::Weiter;
}

// Characters only, so that the hotkey letters keep their colour.
void optionenSchreiben() {
    const uint16_t hid = WinMausAus();
    for (uint16_t p = 0; p < PAL_ANZAHL; ++p)
        WinSchreibe(kOptionSpalte, optionZeile(p), dlgPaletteOptionen[p]);
    WinMausAn(hid);
}

void markeSetzen(uint16_t p, uint8_t zeichen) {
    if (p < PAL_ANZAHL) WinSetzeZeichen(kMarkeSpalte, optionZeile(p), zeichen);
}

// The selected palette's marker, which has the focus.
void markeZeigen(uint16_t p) {
    markeSetzen(p, kMarke);
    if (p < PAL_ANZAHL) WinFokus(kMarkeSpalte, optionZeile(p));
}

// The bars' menus draw with their own palette number: all of them take the new one, and the
// active bar's line is drawn again at once.
void menueleistenUmfaerben() {
    for (MenuBar& leiste : menuBars)
        leiste.flags = static_cast<uint16_t>((leiste.flags & ~MB_PALETTE) |
                                             ((aktPalette << MB_PALETTE_SHIFT) & MB_PALETTE));
    if (aktMenuBar == MNU_KEINE) return;
    i_MnuGenMenuZeile(aktMenuBar, 0);
    const bool versteckt = mausDa && MausVerbergen() == 0;
    VidPufferZeigen(0, 0, SCHIRM_SPALTEN, 1, menuBars[aktMenuBar].line);
    if (versteckt) MausZeigen();
}

}  // namespace

const char* dlgPaletteTitel = kTitel.data();
const char* dlgPaletteOptionen[PAL_ANZAHL] = {kBlau.data(), kWeiss.data(), kKobalt.data(),
                                              kSchwarz.data(), kMono.data()};
const char* dlgPaletteTasten = kTasten.data();
uint16_t dlgPaletteWaehlbar = 1;

uint16_t DlgFarbpalette() {
    Window* w = WinEinrichten(kX, kY, kBreite, kHoehe);
    if (w == nullptr) return 2;
    PaletteEinrichten();
    const uint16_t alt = aktPalette;
    if (videoModus == 7) dlgPaletteWaehlbar = 0;
    if (i_DlgPaletteZeigen(w, PAL_UNBESTIMMT, alt) == 0) {
        // Not shown: the user could neither see nor leave it.
        WinEntfernen(w);
        return 2;
    }
    optionenSchreiben();
    markeZeigen(aktPalette);

    const uint16_t r = i_DlgPaletteEingabe(w);
    WinEntfernen(w);
    if (r == 0) {
        aktPalette = alt;
        return 0;
    }
    if (aktPalette != alt) menueleistenUmfaerben();
    return 1;
}

uint16_t i_DlgPaletteZeigen(Window* w, uint16_t vorher, uint16_t neu) {
    if (vorher == neu) return 1;
    const uint16_t hid = WinMausAus();
    if (vorher != PAL_UNBESTIMMT) markeSetzen(vorher, ' ');
    uint16_t gezeigt = DlgRahmen(dlgPaletteTitel, w, kKnoepfe, DLG_NORMAL);
    if (gezeigt != 0) {
        const uint8_t hot = attr8(AktuellePalette().dialogHotkey);
        for (uint16_t p = 0; p < PAL_ANZAHL && dlgPaletteTasten[p] != 0; ++p)
            WinSetzeZelle(kTasteSpalte, optionZeile(p), static_cast<uint8_t>(dlgPaletteTasten[p]),
                          hot);
        markeZeigen(neu);
    }
    WinMausAn(hid);
    return gezeigt;
}

uint16_t i_DlgPaletteEingabe(Window* w) {
    for (;;) {
        Event e{};
        EvtLesen(&e);
        Ende ende = Ende::Weiter;
        if (e.typ == EVENT_L_PRESS)
            ende = mausDruck(w, e);
        else if (e.typ == EVENT_TASTE)
            ende = taste(w, e.taste);
        if (ende == Ende::Annehmen) return 1;
        if (ende == Ende::Abbrechen) return 0;
    }
}

void i_DlgPaletteNeustart() {
    dlgPaletteWaehlbar = 1;
}
