// Critical-error hook, cursor and drive services.
#include "system/services.h"

#include "dialog/dlg.h"
#include "input/event.h"
#include "input/sound.h"
#include "platform/pc/cp437.h"
#include "screen/palette.h"
#include "screen/region.h"
#include "screen/video.h"
#include "screen/winaktiv.h"
#include "screen/wintext.h"

namespace {

constexpr auto kTitel = "Systemfehler"_cp;
constexpr auto kBildOben = "┌───────┐"_cp;
constexpr auto kBildFenster = "│  █ █  │"_cp;
constexpr auto kBildSchlitz = "│  ▄ ▄  │"_cp;
constexpr auto kBildUnten = "└───────┘"_cp;
constexpr auto kLaufwerkZeile = "Lesen von Laufwerk %c: ist nicht möglich."_cp;
constexpr auto kAktionZeile = "Bitte wählen Sie die gewünschte Aktion."_cp;

// 57 x 11 at (11, 7); the picture from interior column 3 of rows 2-6, the texts at column 14.
constexpr uint16_t kBoxX = 11, kBoxY = 7, kBoxBreite = 57, kBoxHoehe = 11;
constexpr uint16_t kBildSpalte = 3, kBildZeile = 2, kTextSpalte = 14;
constexpr uint16_t kKnopfZeile = kBoxY + 1 + (kBoxHoehe - 3);  // 16 on the screen

// The box drawn; false when its frame could not be.
bool boxZeigen(Window* w, uint16_t laufwerk) {
    if (DlgRahmen(kTitel.data(), w, DLG_WIEDERHOLEN, DLG_FEHLER) == 0) return false;
    const char* bild[] = {kBildOben.data(), kBildFenster.data(), kBildFenster.data(),
                          kBildSchlitz.data(), kBildUnten.data()};
    const uint16_t hid = WinMausAus();
    for (uint16_t i = 0; i < 5; ++i)
        WinSchreibe(kBildSpalte, static_cast<uint16_t>(kBildZeile + i), bild[i]);
    WinSetzeCursor(kTextSpalte, 3);
    WinPrintf(kLaufwerkZeile.data(), 'A' + laufwerk);
    WinSchreibe(kTextSpalte, 4, kAktionZeile.data());
    WinFokus(kTextSpalte, 4);  // on the line that asks for the action
    WinMausAn(hid);
    return true;
}

SysKritWahl boxFragen(Window* w) {
    for (;;) {
        Event e{};
        EvtLesen(&e);
        const uint16_t knopf = DlgKnopfTreffer(w, DLG_WIEDERHOLEN, &e);
        if ((e.typ == EVENT_TASTE && e.taste == TASTE_ENTER) || knopf == DLG_WIEDERHOLEN)
            return SysKritWahl::Wiederholen;
        if ((e.typ == EVENT_TASTE && e.taste == TASTE_ESC) || knopf == DLG_ABBRUCH)
            return SysKritWahl::Abbruch;
        // Between and beside the buttons nothing happens; elsewhere the press is refused.
        const bool abgelehnt =
            e.typ == EVENT_TASTE || (e.typ == EVENT_L_PRESS && e.zeile != kKnopfZeile);
        if (abgelehnt && warnAktiv) Warnton();
    }
}

struct Kritisch {
    bool gesichert = false;            // a vector was saved
    pc::CritHandler vektor = nullptr;  // the one in force before; nullptr is DOS's own
    SysKritHandler handler = nullptr;
    bool ohneFenster = false;  // the dialog's 0 meant "no window", not "give up on A:"
};
Kritisch krit;

struct GesicherterCursor {
    bool sichtbar = true;
    uint16_t spalte = 0, zeile = 0, start = 0, ende = 0;
};
GesicherterCursor cursor;

}  // namespace

void SysKritEin(uint16_t modus) {
    const pc::CritHandler jetzt = pc::dos_get_vector24();
    // Saving our own entry would lose the vector it replaced for good.
    if (jetzt != &i_SysKritEintritt) {
        krit.vektor = jetzt;
        krit.gesichert = true;
    }
    if (modus == KRIT_DIALOG) krit.handler = &SysKritDialog;
    pc::dos_set_vector24(&i_SysKritEintritt);
}

void SysKritAus() {
    if (krit.gesichert) pc::dos_set_vector24(krit.vektor);
}

SysKritWahl SysKritBox(uint16_t laufwerk) {
    Window* w = WinEinrichten(kBoxX, kBoxY, kBoxBreite, kBoxHoehe);
    PaletteEinrichten();
    if (w == nullptr || !boxZeigen(w, laufwerk)) {
        if (w != nullptr) WinEntfernen(w);
        Warnton();  // whatever warnAktiv says: the user must hear that the box is missing
        return SysKritWahl::KeinFenster;
    }
    const SysKritWahl wahl = boxFragen(w);
    WinEntfernen(w);
    return wahl;
}

uint16_t SysKritDialog(uint16_t code, uint16_t ax, uint16_t bp, uint16_t si) {
    (void)code;  // the box names the drive only
    (void)bp;
    (void)si;
    switch (SysKritBox(ax & 0xFF)) {
        case SysKritWahl::Wiederholen:
            return static_cast<uint16_t>(ax + 1);
        case SysKritWahl::Abbruch:
            return ax;
        case SysKritWahl::KeinFenster:
            break;
    }
    krit.ohneFenster = true;
    return 0;
}

pc::CritAnswer i_SysKritEintritt(uint16_t geraet, uint16_t code) {
    // The failing call goes on afterwards: it must not find the box's error numbers.
    const uint16_t fehler = letzterFehler;
    pc::CritAnswer antwort{pc::kCritFail, pc::kDosNotReady};  // as DOS's own, without a handler
    if (krit.handler != nullptr) {
        const uint16_t ax = geraet;
        krit.ohneFenster = false;
        // The emulated DOS names no device header (BP:SI); no handler here reads it.
        const uint16_t a = krit.handler(code & 0xFF, ax, 0, 0);
        if (krit.ohneFenster) {
            antwort = {pc::kCritIgnore, 0};
        } else if (a == static_cast<uint16_t>(ax + 1)) {
            antwort = {pc::kCritRetry, 0};
        } else {
            antwort = {pc::kCritFail, code};  // ax: give up
        }
    } else if (krit.gesichert && krit.vektor != nullptr) {
        antwort = krit.vektor(geraet, code);
    }
    letzterFehler = fehler;
    return antwort;
}

void SysCursorAus() {
    if (cursor.sichtbar) {
        VidHoleCursor(&cursor.spalte, &cursor.zeile, &cursor.start, &cursor.ende);
    }
    VidCursorForm(0x20, 0);
    cursor.sichtbar = false;
}

void SysCursorEin() {
    VidSetzeCursor(cursor.spalte, cursor.zeile);
    VidCursorForm(cursor.start, cursor.ende);
    cursor.sichtbar = true;
}

uint16_t SysLaufwerk() {
    return pc::dos_current_drive();
}

void SysLaufwerkSetzen(uint16_t laufwerk) {
    // DOS takes the drive in DL; a value beyond a byte names no drive and must not wrap to A:.
    if (laufwerk > 0xFF) return;
    pc::dos_select_drive(static_cast<uint8_t>(laufwerk));
}

void i_SysNeustart() {
    krit = Kritisch{};
    cursor = GesicherterCursor{};
}
