// The installer's critical-error dialog: the "Systemfehler" box of the library's hook, answering
// DOS itself (retry, fail the call, or ignore when the box cannot be shown).
#include "app/driveerror.h"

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
constexpr uint16_t kX = 11, kY = 7, kBreite = 57, kHoehe = 11;
constexpr uint16_t kBildSpalte = 3, kBildZeile = 2, kTextSpalte = 14;
constexpr uint16_t kKnopfZeile = kY + 1 + (kHoehe - 3);  // 16 on the screen

// DOS reports a critical error to the failing call as 19 + the int 24h code (2, drive not
// ready: 21); a code beyond the table is a general failure.
constexpr uint16_t kErsterKritFehler = 19;
constexpr uint16_t kLetzterKritCode = 12;

uint16_t dosFehler(uint16_t code) {
    const uint16_t c = code & 0xFF;
    return static_cast<uint16_t>(kErsterKritFehler +
                                 (c <= kLetzterKritCode ? c : kLetzterKritCode));
}

// The box's answer, or false when it could not be shown.
bool zeigen(Window* w, uint16_t laufwerk) {
    if (DlgRahmen(kTitel.data(), w, DLG_WIEDERHOLEN, DLG_FEHLER) == 0) return false;
    const char* bild[] = {kBildOben.data(), kBildFenster.data(), kBildFenster.data(),
                          kBildSchlitz.data(), kBildUnten.data()};
    const uint16_t hid = i_WinMausAus();
    for (uint16_t i = 0; i < 5; ++i)
        WinSchreibe(kBildSpalte, static_cast<uint16_t>(kBildZeile + i), bild[i]);
    WinSetzeCursor(kTextSpalte, 3);
    WinPrintf(kLaufwerkZeile.data(), 'A' + laufwerk);
    WinSchreibe(kTextSpalte, 4, kAktionZeile.data());
    i_WinMausAn(hid);
    return true;
}

pc::CritAnswer fragen(Window* w, uint16_t code) {
    for (;;) {
        Event e{};
        EvtLesen(&e);
        const uint16_t knopf = DlgKnopfTreffer(w, DLG_WIEDERHOLEN, &e);
        if ((e.typ == EVENT_TASTE && e.taste == TASTE_ENTER) || knopf == DLG_WIEDERHOLEN)
            return {pc::kCritRetry, 0};
        if ((e.typ == EVENT_TASTE && e.taste == TASTE_ESC) || knopf == DLG_ABBRUCH)
            return {pc::kCritFail, dosFehler(code)};
        // Between and beside the buttons nothing happens; elsewhere the press is refused.
        const bool abgelehnt =
            e.typ == EVENT_TASTE || (e.typ == EVENT_L_PRESS && e.zeile != kKnopfZeile);
        if (abgelehnt && warnAktiv) Warnton();
    }
}

}  // namespace

pc::CritAnswer DriveErrorDialog(uint16_t device_word, uint16_t error_code) {
    // The interrupted DOS call goes on afterwards: the box's window errors are not its own.
    const uint16_t fehler = letzterFehler;
    pc::CritAnswer antwort{pc::kCritIgnore, 0};
    Window* w = WinEinrichten(kX, kY, kBreite, kHoehe);
    PaletteEinrichten();
    if (w != nullptr && zeigen(w, device_word & 0xFF)) {
        antwort = fragen(w, error_code);
        WinEntfernen(w);
    } else {
        if (w != nullptr) WinEntfernen(w);
        // Whatever warnAktiv says: the user must hear that the question is missing.
        Warnton();
    }
    letzterFehler = fehler;
    return antwort;
}
