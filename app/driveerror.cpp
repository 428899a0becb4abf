// The installer's critical-error dialog: the library's "Systemfehler" box, answering DOS itself
// (retry, fail the call with the error's code, or ignore when the box cannot be shown).
#include "app/driveerror.h"

#include "screen/video.h"
#include "system/services.h"

namespace {

// DOS reports a critical error to the failing call as 19 + the int 24h code (2, drive not
// ready: 21); a code beyond the table is a general failure.
constexpr uint16_t kErsterKritFehler = 19;
constexpr uint16_t kLetzterKritCode = 12;

uint16_t dosFehler(uint16_t code) {
    const uint16_t c = code & 0xFF;
    return static_cast<uint16_t>(kErsterKritFehler +
                                 (c <= kLetzterKritCode ? c : kLetzterKritCode));
}

}  // namespace

pc::CritAnswer DriveErrorDialog(uint16_t device_word, uint16_t error_code) {
    // The interrupted DOS call goes on afterwards: the box's window errors are not its own.
    const uint16_t fehler = letzterFehler;
    pc::CritAnswer antwort{pc::kCritIgnore, 0};
    switch (SysKritBox(device_word & 0xFF)) {
        case SysKritWahl::Wiederholen:
            antwort = {pc::kCritRetry, 0};
            break;
        case SysKritWahl::Abbruch:
            antwort = {pc::kCritFail, dosFehler(error_code)};
            break;
        case SysKritWahl::KeinFenster:
            break;
    }
    letzterFehler = fehler;
    return antwort;
}
