// The mouse-speed dialog: the scale with its marker, the number, the keys, the arrows with
// their repeat, clicks on the scale, and the driver's sensitivity on confirmation.
#include "dialog/maustempo.h"

#include <cstdio>
#include <iterator>

#include "dialog/dlg.h"
#include "dialog/hlp.h"
#include "input/event.h"
#include "input/mouse.h"
#include "input/sound.h"
#include "platform/pc/cp437.h"
#include "screen/palette.h"
#include "screen/region.h"
#include "screen/winaktiv.h"
#include "screen/window.h"
#include "screen/wintext.h"

uint16_t mausTempo = 50;

namespace {

template <pc::detail::Utf8Literal S>
constexpr auto kCp = pc::operator""_cp<S>();

constexpr auto kTitel = "Mausgeschwindigkeit"_cp;
constexpr auto kTempoText = "aktuelles Tempo:"_cp;
constexpr auto kLangsam = "langsam"_cp;
constexpr auto kSchnell = "schnell"_cp;
const char* const kBild[] = {
    kCp<"  ║  ">.data(),
    kCp<"█▀█▀█">.data(),
    kCp<"█████">.data(),
    kCp<"█████">.data(),
};

// The window: column 9, row 5, 45 x 12; interior 43 x 10 from screen cell (10, 6).
constexpr uint16_t kX = 9;
constexpr uint16_t kY = 5;
constexpr uint16_t kBreite = 45;
constexpr uint16_t kHoehe = 12;
constexpr uint16_t kKnoepfe = DLG_EINGABE | DLG_ABBRUCH | DLG_HILFE;

// Interior places of the contents.
constexpr uint16_t kTempoTextSpalte = 17;
constexpr uint16_t kZahlSpalte = 37;
constexpr uint16_t kZahlZeile = 2;
constexpr uint16_t kBildSpalte = 4;
constexpr uint16_t kBildZeile = 3;
constexpr uint16_t kLangsamSpalte = 18;
constexpr uint16_t kSchnellSpalte = 31;
constexpr uint16_t kWorteZeile = 4;
// The frame around the picture is placed on the screen, not in the interior.
constexpr uint16_t kBildRahmenX = 12;
constexpr uint16_t kBildRahmenY = 8;
constexpr uint16_t kBildRahmenBreite = 9;
constexpr uint16_t kBildRahmenHoehe = 6;

// The scale: interior row 5, the arrows at 17 and 38, position p (1-20) at column p + 17.
constexpr uint16_t kSkalaZeile = 5;
constexpr uint16_t kPfeilLinks = 17;
constexpr uint16_t kPfeilRechts = 38;
constexpr uint16_t kSkalaNull = 17;  // the column of position 0
constexpr uint16_t kPositionen = 20;
// The same places on the screen, as mouse events report them.
constexpr uint16_t kSkalaZeileSchirm = kY + 1 + kSkalaZeile;    // 11
constexpr uint16_t kPfeilLinksSchirm = kX + 1 + kPfeilLinks;    // 27
constexpr uint16_t kPfeilRechtsSchirm = kX + 1 + kPfeilRechts;  // 48
constexpr uint16_t kSkalaNullSchirm = kX + 1 + kSkalaNull;      // 27
constexpr uint16_t kKnopfZeileSchirm = kY + 1 + (kHoehe - 3);   // 15

constexpr uint16_t kSchritt = 5;
constexpr uint16_t kMinimum = 5;
constexpr uint16_t kMaximum = 100;
constexpr uint16_t kLangsamer = 1;
constexpr uint16_t kSchneller = 2;

constexpr uint32_t kErsteVerzoegerung = 6;  // ticks before a held arrow repeats
constexpr uint32_t kFolgeVerzoegerung = 1;

// The scale's colours are fixed values, not palette slots.
constexpr uint8_t kPfeilFarbe = 0x31;
constexpr uint8_t kPfeilFarbeMono = 0x70;
constexpr uint8_t kLeerFarbe = 0x07;
constexpr uint8_t kMarkeFarbe = 0x01;
constexpr uint8_t kLinksZeichen = 27;   // ←
constexpr uint8_t kRechtsZeichen = 26;  // →
constexpr uint8_t kLeer = 0xB0;         // ░
constexpr uint8_t kMarke = 0xB2;        // ▓

// The dialog's window while it is open, for the button hit rule.
Window* fenster = nullptr;

uint16_t spalte(uint16_t v) {
    return static_cast<uint16_t>(v / kSchritt + kSkalaNull);
}

// The scale's marker at the value, which has the focus.
void markeSetzen(uint16_t v) {
    WinSetzeZelle(spalte(v), kSkalaZeile, kMarke, kMarkeFarbe);
    WinFokus(spalte(v), kSkalaZeile);
}

// Three cells: blanked first, so that a shorter number leaves no digit behind.
void zahlSchreiben(uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(v));
    WinSchreibe(kZahlSpalte, kZahlZeile, "   ");
    WinSchreibe(kZahlSpalte, kZahlZeile, text);
}

// The driver's mickeys per 8 pixels for a speed: 15 at 5, 8 at 50, 1 at 100.
uint16_t verhaeltnis(uint16_t v) {
    return static_cast<uint16_t>((1495 - 14 * v) / 95);
}

// A pressed or held arrow: the time and the delay until it repeats, then one step.
uint16_t pfeil(uint16_t v, const Event& e, uint32_t& zeit, uint32_t& verzoegerung,
               uint32_t neueVerzoegerung) {
    zeit = e.zeit;
    verzoegerung = neueVerzoegerung;
    return i_DlgTempoSchritt(v, e.spalte == kPfeilLinksSchirm ? kLangsamer : kSchneller);
}

bool aufPfeil(const Event& e) {
    return e.zeile == kSkalaZeileSchirm &&
           (e.spalte == kPfeilLinksSchirm || e.spalte == kPfeilRechtsSchirm);
}

}  // namespace

uint16_t i_DlgTempoSchritt(uint16_t v, uint16_t richtung) {
    uint16_t neu = v;
    if (richtung == kLangsamer) {
        if (v <= kMinimum) {
            WarntonWennAktiv();
            return v;
        }
        neu = static_cast<uint16_t>(v - kSchritt);
    } else if (richtung == kSchneller) {
        if (v >= kMaximum) {
            WarntonWennAktiv();
            return v;
        }
        neu = static_cast<uint16_t>(v + kSchritt);
    } else {
        return v;
    }
    WinSetzeZelle(spalte(v), kSkalaZeile, kLeer, kLeerFarbe);
    zahlSchreiben(neu);
    markeSetzen(neu);
    return neu;
}

uint16_t i_DlgTempoSetzen(uint16_t v, uint16_t p) {
    if (p < 1 || p > kPositionen) return v;  // beside the scale: the marker stays
    const auto neu = static_cast<uint16_t>(kSchritt * p);
    WinSetzeZelle(spalte(v), kSkalaZeile, kLeer, kLeerFarbe);
    markeSetzen(neu);
    zahlSchreiben(neu);
    return neu;
}

void i_DlgTempoSkala() {
    PaletteEinrichten();
    const uint8_t pfeilFarbe =
        videoModus == 7 || aktPalette == PAL_MONO ? kPfeilFarbeMono : kPfeilFarbe;
    WinSetzeZelle(kPfeilLinks, kSkalaZeile, kLinksZeichen, pfeilFarbe);
    WinSetzeZelle(kPfeilRechts, kSkalaZeile, kRechtsZeichen, pfeilFarbe);
    WinFuelleZelle(kSkalaNull + 1, kSkalaZeile, kPositionen, 1, kLeer, kLeerFarbe);
    markeSetzen(mausTempo);
}

uint16_t i_DlgTempoEingabe(uint16_t v) {
    uint32_t zeit = 0;
    uint32_t verzoegerung = 0;
    for (;;) {
        Event e{};
        EvtLesen(&e);
        if (e.typ == EVENT_L_PRESS) {
            if (e.zeile == kSkalaZeileSchirm) {
                if (aufPfeil(e))
                    v = pfeil(v, e, zeit, verzoegerung, kErsteVerzoegerung);
                else if (e.spalte > kSkalaNullSchirm && e.spalte <= kSkalaNullSchirm + kPositionen)
                    v = i_DlgTempoSetzen(v, static_cast<uint16_t>(e.spalte - kSkalaNullSchirm));
                else
                    WarntonWennAktiv();
            } else {
                switch (e.zeile == kKnopfZeileSchirm ? DlgKnopfTreffer(fenster, kKnoepfe, &e) : 0) {
                    case DLG_EINGABE:
                        return v;
                    case DLG_ABBRUCH:
                        return 0;
                    case DLG_HILFE:
                        HlpZeigen(HLP_MAUSTEMPO);
                        break;
                    default:
                        WarntonWennAktiv();  // beside the buttons, or on any other row
                        break;
                }
            }
        } else if (e.typ == EVENT_TASTE) {
            switch (e.taste) {
                case TASTE_ENTER:
                    return v;
                case TASTE_ESC:
                    return 0;
                case TASTE_F1:
                    HlpZeigen(HLP_MAUSTEMPO);
                    break;
                case TASTE_LINKS:
                    v = i_DlgTempoSchritt(v, kLangsamer);
                    break;
                case TASTE_RECHTS:
                    v = i_DlgTempoSchritt(v, kSchneller);
                    break;
                default:
                    WarntonWennAktiv();
                    break;
            }
        } else if (e.maustasten == 1 && aufPfeil(e) && e.zeit - zeit >= verzoegerung) {
            v = pfeil(v, e, zeit, verzoegerung, kFolgeVerzoegerung);
        }
    }
}

uint16_t DlgMaustempo() {
    Window* w = WinEinrichten(kX, kY, kBreite, kHoehe);
    if (w == nullptr) return 2;
    PaletteEinrichten();
    if (DlgRahmen(kTitel.data(), w, kKnoepfe, DLG_NORMAL) == 0) {
        WinEntfernen(w);
        return 2;
    }
    const uint8_t normal = attr8(AktuellePalette().windowNormal);
    const uint16_t hid = WinMausAus();
    WinRahmen(kBildRahmenX, kBildRahmenY, kBildRahmenBreite, kBildRahmenHoehe, 0, normal);
    WinMausAn(hid);
    for (uint16_t i = 0; i < std::size(kBild); ++i)
        WinSchreibe(kBildSpalte, static_cast<uint16_t>(kBildZeile + i), kBild[i]);
    WinSchreibe(kLangsamSpalte, kWorteZeile, kLangsam.data());
    WinSchreibe(kSchnellSpalte, kWorteZeile, kSchnell.data());
    WinSchreibe(kTempoTextSpalte, kZahlZeile, kTempoText.data());
    zahlSchreiben(mausTempo);
    i_DlgTempoSkala();

    fenster = w;
    const uint16_t v = i_DlgTempoEingabe(mausTempo);
    fenster = nullptr;
    if (v == 0) {
        WinEntfernen(w);
        return 0;
    }
    mausTempo = v;
    const uint16_t r = verhaeltnis(v);
    MausTempo(r, static_cast<uint16_t>(2 * r));
    WinEntfernen(w);
    return 1;
}

void i_DlgTempoNeustart() {
    mausTempo = 50;
}
