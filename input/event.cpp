// The event poll. It keeps no queue: each poll looks at the keyboard buffer, the shift byte,
// the timer and the mouse driver once and reports at most one change.
#include "input/event.h"

#include <cstddef>

#include "input/mouse.h"
#include "platform/pc/pc.h"

namespace {

constexpr uint16_t kAltBit = 0x08;

// Shared by all loops: whichever polls next sees the transition.
uint16_t vorigesAlt = 0;
uint16_t vorigeTasten = 0;
uint16_t letzteSpalte = 0;
uint16_t letzteZeile = 0;

uint16_t tastenCode(uint16_t keystroke) {
    const uint16_t zeichen = keystroke & 0xFF;
    return zeichen ? zeichen : static_cast<uint16_t>(256 + (keystroke >> 8));
}

void i_EvtMaus(Event* e) {
    MausStatus(&e->maustasten, &e->spalte, &e->zeile);
    const uint16_t p = vorigeTasten;
    const uint16_t n = e->maustasten;
    if (n == p) {
        if (e->spalte != letzteSpalte || e->zeile != letzteZeile) {
            letzteSpalte = e->spalte;
            letzteZeile = e->zeile;
            e->typ = EVENT_MOUSE_MOVE;
        }
        return;
    }
    if (p == 3) {
        e->typ = EVENT_B_RELEASE;
    } else if (n == 3) {
        e->typ = EVENT_B_PRESS;
    } else if (p == 0 && n == 1) {
        e->typ = EVENT_L_PRESS;
    } else if (p == 0 && n == 2) {
        e->typ = EVENT_R_PRESS;
    } else if (p == 1 && n == 0) {
        e->typ = EVENT_L_RELEASE;
    } else if (p == 2 && n == 0) {
        e->typ = EVENT_R_RELEASE;
    }
    // The position is left alone: the next poll reports it as a move, also when it is the same
    // cell as the press.
    vorigeTasten = n;
}

}  // namespace

void EvtLesen(Event* e) {
    e->typ = EVENT_NULL;
    e->taste = 0;
    e->wahl = 0;
    SysTicks(&e->zeit);
    e->umschalt = KbdUmschalt();
    if (mausDa) {
        i_EvtMaus(e);
        if (e->typ != EVENT_NULL) return;  // a waiting key comes at the next poll
    } else {
        // No stale button state in the caller's record.
        e->maustasten = 0;
        e->spalte = 0;
        e->zeile = 0;
    }
    uint16_t keystroke = 0;
    const uint16_t alt = e->umschalt & kAltBit;
    if (alt != vorigesAlt) {
        vorigesAlt = alt;
        if (alt) {
            e->typ = EVENT_ALT_PRESS;
            return;
        }
        if (!pc::bios_key_peek(&keystroke)) {
            e->typ = EVENT_ALT_RELEASE;
            return;
        }
        // Alt went up with a key waiting: the key is reported, the release never is.
    } else if (!pc::bios_key_peek(&keystroke)) {
        return;
    }
    e->typ = EVENT_TASTE;
    e->taste = tastenCode(pc::bios_key_read());
}

uint16_t KbdBereit() {
    uint16_t keystroke = 0;
    return pc::bios_key_peek(&keystroke) ? 1 : 0;
}

uint16_t KbdLesen() {
    if (!KbdBereit()) return 0;
    return tastenCode(pc::bios_key_read());
}

uint16_t KbdUmschalt() {
    return pc::bios_shift_state();
}

uint16_t SysTicks(uint32_t* ticks) {
    uint32_t t = 0;
    const uint8_t mitternacht = pc::bios_get_ticks(&t);
    if (ticks) *ticks = t;
    return mitternacht;
}

void i_EvtZuruecksetzen() {
    vorigesAlt = 0;
    vorigeTasten = 0;
    letzteSpalte = 0;
    letzteZeile = 0;
}

uint16_t KbdAltCode(uint8_t zeichen) {
    // 256 + the scan code of the key position, A to Z.
    static constexpr uint16_t kBuchstaben[26] = {
        286, 304, 302, 288, 274, 289, 290, 291, 279, 292, 293, 294, 306,
        305, 280, 281, 272, 275, 287, 276, 278, 303, 273, 301, 277, 300,
    };
    // 0 to 9: Alt with the digits of the top row.
    static constexpr uint16_t kZiffern[10] = {385, 376, 377, 378, 379, 380, 381, 382, 383, 384};
    const uint8_t gross = ZchGross(zeichen);
    if (gross >= 'A' && gross <= 'Z') return kBuchstaben[gross - 'A'];
    if (zeichen >= '0' && zeichen <= '9') return kZiffern[zeichen - '0'];
    return 0;
}

uint8_t ZchGross(uint8_t zeichen) {
    switch (zeichen) {
        case 0x84:
            return 0x8E;  // ä
        case 0x94:
            return 0x99;  // ö
        case 0x81:
            return 0x9A;  // ü
        default:
            break;
    }
    if (zeichen >= 'a' && zeichen <= 'z') return static_cast<uint8_t>(zeichen - 'a' + 'A');
    return zeichen;
}

namespace {

uint8_t zchKlein(uint8_t zeichen) {
    switch (zeichen) {
        case 0x8E:
            return 0x84;  // Ä
        case 0x99:
            return 0x94;  // Ö
        case 0x9A:
            return 0x81;  // Ü
        default:
            break;
    }
    if (zeichen >= 'A' && zeichen <= 'Z') return static_cast<uint8_t>(zeichen - 'A' + 'a');
    return zeichen;
}

}  // namespace

char* StrGross(char* text) {
    if (!text) return text;
    for (char* p = text; *p; ++p)
        *p = static_cast<char>(ZchGross(static_cast<uint8_t>(*p)));
    return text;
}

char* StrKlein(char* text) {
    if (!text) return text;
    for (char* p = text; *p; ++p)
        *p = static_cast<char>(zchKlein(static_cast<uint8_t>(*p)));
    return text;
}
