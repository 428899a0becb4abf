// The help index: a list of topics with a highlight bar, eight rows at a time, chosen by
// Enter, the Eingabe button or a double click.
#include <cstddef>
#include <cstring>

#include "dialog/dlg.h"
#include "dialog/hlp.h"
#include "input/event.h"
#include "input/sound.h"
#include "platform/pc/cp437.h"
#include "screen/palette.h"
#include "screen/region.h"
#include "screen/winaktiv.h"
#include "screen/wintext.h"

namespace {

constexpr auto kTitel = "Index der Hilfsbildschirme"_cp;

// The window: column 9, row 5, 56 x 14; interior 54 x 12 from screen cell (10, 6).
constexpr uint16_t kX = 9;
constexpr uint16_t kY = 5;
constexpr uint16_t kBreite = 56;
constexpr uint16_t kHoehe = 14;
constexpr uint16_t kKnoepfe = DLG_EINGABE | DLG_ABBRUCH | DLG_HILFE;

// Interior rows 2-9 hold the topics, the bar covers columns 1-52 of its row; the arrows sit
// on the separator row 1.
constexpr uint16_t kListeZeile = 2;
constexpr uint16_t kListeZeilen = 8;
constexpr uint16_t kBalkenSpalte = 1;
constexpr uint16_t kBalkenBreite = 52;
constexpr uint16_t kPfeilZeile = 1;
constexpr uint16_t kPfeilHoch = 50;
constexpr uint16_t kPfeilRunter = 52;
// The same places on the screen.
constexpr uint16_t kPfeilZeileSchirm = kY + 1 + kPfeilZeile;        // 7
constexpr uint16_t kPfeilHochSchirm = kX + 1 + kPfeilHoch;          // 60
constexpr uint16_t kPfeilRunterSchirm = kX + 1 + kPfeilRunter;      // 62
constexpr uint16_t kKnopfZeileSchirm = kY + 1 + (kHoehe - 3);       // 17
constexpr uint16_t kListeOben = kY + 1 + kListeZeile;               // 8
constexpr uint16_t kListeUnten = kListeOben + kListeZeilen - 1;     // 15
constexpr uint16_t kListeLinks = kX + 1 + kBalkenSpalte;            // 11
constexpr uint16_t kListeRechts = kListeLinks + kBalkenBreite - 1;  // 62
// The rectangle the one-line scroll moves: the whole width of the interior.
constexpr uint16_t kRollenLinks = kX + 1;
constexpr uint16_t kRollenRechts = kX + kBreite - 2;

constexpr uint32_t kDoppelklick = 6;  // ticks
constexpr uint32_t kErsteVerzoegerung = 6;
constexpr uint32_t kFolgeVerzoegerung = 1;

constexpr uint8_t kLinie = 0xC4;  // ─
constexpr uint8_t kHoch = 24;     // ↑
constexpr uint8_t kRunter = 25;   // ↓

// The index's state; one index exists at a time.
struct Index {
    const HlpEintrag* liste = nullptr;
    uint16_t n = 0;
    uint16_t balken = 0;    // row of the bar, 0-7
    uint16_t gewaehlt = 0;  // the selected topic
    uint32_t mausZeit = 0;
    uint32_t verzoegerung = 0;
    uint32_t klickZeit = 0;
    // Until the first click the click time means nothing: a first click in the first ticks
    // after midnight would otherwise count as the second of a double click.
    bool geklickt = false;
};
Index zustand;

// Characters only; cut at the bar's width rather than wrapped into the next row.
void themaSchreiben(uint16_t zeile, uint16_t thema) {
    const char* text = zustand.liste[thema].text;
    if (*text == 0) return;
    char puffer[kBalkenBreite + 1];
    const std::size_t l = strnlen(text, kBalkenBreite);
    std::memcpy(puffer, text, l);
    puffer[l] = 0;
    WinSchreibe(kBalkenSpalte, static_cast<uint16_t>(kListeZeile + zeile), puffer);
}

void balkenFarbe(uint16_t zeile, uint16_t farbe) {
    WinFuelleAttr(kBalkenSpalte, static_cast<uint16_t>(kListeZeile + zeile), kBalkenBreite, 1,
                  attr8(farbe));
}

// The bar on its row, with the focus at the start of the topic's text.
void balkenZeigen(uint16_t zeile) {
    balkenFarbe(zeile, AktuellePalette().menuSelected);
    WinFokus(kBalkenSpalte, static_cast<uint16_t>(kListeZeile + zeile));
}

// Drawn every time: the arrows follow the selection, not the scroll position.
void i_HlpIndexPfeile() {
    const Palette& p = AktuellePalette();
    if (zustand.gewaehlt + 1 >= zustand.n)
        WinSetzeZelle(kPfeilRunter, kPfeilZeile, kLinie, attr8(p.windowNormal));
    else
        WinSetzeZelle(kPfeilRunter, kPfeilZeile, kRunter, attr8(p.scrollArrow));
    if (zustand.gewaehlt == 0)
        WinSetzeZelle(kPfeilHoch, kPfeilZeile, kLinie, attr8(p.windowNormal));
    else
        WinSetzeZelle(kPfeilHoch, kPfeilZeile, kHoch, attr8(p.scrollArrow));
}

void i_HlpIndexAb() {
    const Palette& p = AktuellePalette();
    const bool weitere = zustand.gewaehlt + 1 < zustand.n;
    if (zustand.balken == kListeZeilen - 1 && weitere) {
        balkenFarbe(zustand.balken, p.windowNormal);
        i_HlpRollen(kRollenLinks, kListeOben, kRollenRechts, kListeUnten, 6);
        ++zustand.gewaehlt;
        themaSchreiben(zustand.balken, zustand.gewaehlt);
        balkenZeigen(zustand.balken);
    } else if (zustand.balken < kListeZeilen - 1 && weitere) {
        balkenFarbe(zustand.balken, p.windowNormal);
        ++zustand.gewaehlt;
        ++zustand.balken;
        balkenZeigen(zustand.balken);
    } else {
        WarntonWennAktiv();
    }
    i_HlpIndexPfeile();
}

void i_HlpIndexAuf() {
    const Palette& p = AktuellePalette();
    if (zustand.balken == 0 && zustand.gewaehlt != 0) {
        balkenFarbe(zustand.balken, p.windowNormal);
        i_HlpRollen(kRollenLinks, kListeOben, kRollenRechts, kListeUnten, 7);
        --zustand.gewaehlt;
        themaSchreiben(zustand.balken, zustand.gewaehlt);
        balkenZeigen(zustand.balken);
    } else if (zustand.balken != 0) {
        balkenFarbe(zustand.balken, p.windowNormal);
        --zustand.gewaehlt;
        --zustand.balken;
        balkenZeigen(zustand.balken);
    } else {
        WarntonWennAktiv();
    }
    i_HlpIndexPfeile();
}

bool aufPfeil(const Event& e) {
    return e.zeile == kPfeilZeileSchirm &&
           (e.spalte == kPfeilHochSchirm || e.spalte == kPfeilRunterSchirm);
}

void pfeilGedrueckt(const Event& e, uint32_t verzoegerung) {
    zustand.mausZeit = e.zeit;
    zustand.verzoegerung = verzoegerung;
    if (e.spalte == kPfeilHochSchirm)
        i_HlpIndexAuf();
    else
        i_HlpIndexAb();
}

bool inListe(const Event& e) {
    return e.zeile >= kListeOben && e.zeile <= kListeUnten && e.spalte >= kListeLinks &&
           e.spalte <= kListeRechts;
}

enum class Ende { Weiter, Annehmen, Abbrechen };

// A left press into the list: a second press on the bar within the double-click time
// chooses; a press on a row without a topic does nothing at all.
Ende listenKlick(const Event& e) {
    const auto r = static_cast<uint16_t>(e.zeile - kListeOben);
    if (r == zustand.balken && zustand.geklickt && e.zeit - zustand.klickZeit < kDoppelklick)
        return Ende::Annehmen;
    if (zustand.gewaehlt - zustand.balken + r >= zustand.n) return Ende::Weiter;
    zustand.klickZeit = e.zeit;
    zustand.geklickt = true;
    if (r == zustand.balken) return Ende::Weiter;
    const Palette& p = AktuellePalette();
    balkenFarbe(zustand.balken, p.windowNormal);
    zustand.gewaehlt = static_cast<uint16_t>(zustand.gewaehlt - zustand.balken + r);
    zustand.balken = r;
    balkenZeigen(zustand.balken);
    i_HlpIndexPfeile();
    return Ende::Weiter;
}

Ende eingabe(const Event& e, Window* w) {
    if (e.typ == EVENT_L_PRESS) {
        if (e.zeile == kPfeilZeileSchirm) {
            if (aufPfeil(e)) pfeilGedrueckt(e, kErsteVerzoegerung);
        } else if (e.zeile == kKnopfZeileSchirm) {
            switch (DlgKnopfTreffer(w, kKnoepfe, &e)) {
                case DLG_EINGABE:
                    return Ende::Annehmen;
                case DLG_ABBRUCH:
                    return Ende::Abbrechen;
                case DLG_HILFE:
                    HlpZeigen(HLP_INDEX);
                    break;
                default:
                    break;
            }
        } else if (inListe(e)) {
            return listenKlick(e);
        } else {
            WarntonWennAktiv();
        }
    } else if (e.typ == EVENT_TASTE) {
        switch (e.taste) {
            case TASTE_ENTER:
                return Ende::Annehmen;
            case TASTE_ESC:
                return Ende::Abbrechen;
            case TASTE_F1:
                HlpZeigen(HLP_INDEX);
                break;
            case TASTE_HOCH:
                i_HlpIndexAuf();
                break;
            case TASTE_RUNTER:
                i_HlpIndexAb();
                break;
            default:
                WarntonWennAktiv();
                break;
        }
    } else if (e.maustasten == 1 && aufPfeil(e) &&
               e.zeit - zustand.mausZeit >= zustand.verzoegerung) {
        pfeilGedrueckt(e, kFolgeVerzoegerung);
    }
    return Ende::Weiter;
}

}  // namespace

const char* hlpIndexTitel = kTitel.data();

uint16_t HlpIndex(const HlpEintrag* liste) {
    if (liste == nullptr || liste[0].text == nullptr) return 0;
    PaletteEinrichten();
    zustand = Index{};
    zustand.liste = liste;
    while (liste[zustand.n].text != nullptr)
        ++zustand.n;

    Window* w = WinEinrichten(kX, kY, kBreite, kHoehe);
    if (w == nullptr) return 0;
    if (DlgRahmen(hlpIndexTitel, w, kKnoepfe, DLG_NORMAL) == 0) {
        WinEntfernen(w);
        return 0;
    }
    for (uint16_t i = 0; i < zustand.n && i < kListeZeilen; ++i)
        themaSchreiben(i, i);
    balkenZeigen(zustand.balken);
    i_HlpIndexPfeile();

    Ende ende = Ende::Weiter;
    while (ende == Ende::Weiter) {
        Event e{};
        EvtLesen(&e);
        ende = eingabe(e, w);
    }
    const uint16_t ergebnis = ende == Ende::Annehmen ? liste[zustand.gewaehlt].kennung : 0;
    WinEntfernen(w);
    return ergebnis;
}
