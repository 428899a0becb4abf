// Item markers by identifier, and the options of a whole menu bar.
#include <cstdint>

#include "input/laufzeitfehler.h"
#include "menu/menu.h"
#include "screen/video.h"

namespace {

constexpr uint16_t kZeileKennung = 68;  // line of the check as the report names it

constexpr uint16_t kStilEinfach = 0;
constexpr uint16_t kStilDoppelt = 15;

void setzeBit(uint16_t& flags, uint16_t bit, bool an) {
    flags = static_cast<uint16_t>(an ? flags | bit : flags & ~bit);
}

}  // namespace

// Walks the bars in order and each bar's ring once from its first menu, so the first hit wins when
// an identifier occurs in several menus. The index handed back counts entries without separators,
// because MnuEinrichten packs items that way: in a menu of entry, separator, entry the second
// entry has index 1, though it stands in row 3. When nothing matches, index and bar keep their old
// values.
MKB* i_MnuSucheOption(uint16_t id, uint16_t* index, uint16_t* bar) {
    for (uint16_t b = 0; b < MNU_LEISTEN; ++b) {
        MKB* erster = menuBars[b].first;
        if (erster == nullptr) continue;
        MKB* m = erster;
        do {
            // A menu without rows has no items. In the others the tail of items stays zeroed, one
            // record for each separator, and a search for identifier 0 would match it without this
            // bound.
            const uint16_t n = m->items != nullptr ? i_MnuEintraege(m) : 0;
            for (uint16_t i = 0; i < n; ++i) {
                if (m->items[i].id != id) continue;
                if (index != nullptr) *index = i;
                if (bar != nullptr) *bar = b;
                return m;
            }
            m = m->next;
        } while (m != erster);
    }
    return nullptr;
}

// The low word is the item's identifier and the high word the operation: 0x00010203 applies
// operation 1 to item 0x0203.
uint16_t MnuMarker(uint32_t argument) {
    const auto id = static_cast<uint16_t>(argument & 0xFFFF);
    const uint32_t operation = argument >> 16;
    uint16_t index = 0;
    MKB* m = i_MnuSucheOption(id, &index, nullptr);
    if (m == nullptr) {
        letzterFehler = MNU_FEHLER_WERT;
        return 0;
    }
    if (m->magic != MNU_KENNUNG) {
        SysLaufzeitfehler(LF_ZEIGER_UNGUELTIG, "MnuMarker()", "mnumark", kZeileKennung);
    }
    uint16_t& code = m->items[index].code;
    switch (operation) {
        case MARKE_LOESCHEN:
            code = static_cast<uint16_t>(code & ~MI_MARKE);
            break;
        case MARKE_SETZEN:
            code = static_cast<uint16_t>(code | MI_MARKE);
            break;
        case MARKE_UMSCHALTEN:
            code = static_cast<uint16_t>(code ^ MI_MARKE);
            break;
        case MARKE_ABFRAGEN:
            break;
        default:
            letzterFehler = MNU_FEHLER_WERT;
            return 0;
    }
    // Read after the switch, so a change reports the new state just as a query does. A refused
    // call gives 0 too, but sets letzterFehler.
    return (code & MI_MARKE) != 0 ? 1 : 0;
}

uint16_t MnuRahmen(uint16_t bar, uint16_t style) {
    if (bar >= MNU_LEISTEN) {
        letzterFehler = MNU_FEHLER_LEISTE;
        return 0;
    }
    if (style != kStilEinfach && style != kStilDoppelt) {
        letzterFehler = MNU_FEHLER_WERT;
        return 0;
    }
    setzeBit(menuBars[bar].flags, MB_DOPPELT, style == kStilDoppelt);
    return 1;
}

uint16_t MnuSchatten(uint16_t bar, uint16_t on) {
    if (bar >= MNU_LEISTEN) {
        letzterFehler = MNU_FEHLER_LEISTE;
        return 0;
    }
    if (on > 1) {
        letzterFehler = MNU_FEHLER_WERT;
        return 0;
    }
    setzeBit(menuBars[bar].flags, MB_SCHATTEN, on == 1);
    return 1;
}

// Values 0 and 1 store the bit, and the 1 returned then means stored, even when the bit was
// cleared. A larger value changes nothing and asks for the bit.
uint16_t MnuHilfeTaste(uint16_t bar, uint16_t value) {
    if (bar >= MNU_LEISTEN) return 0;
    if (value <= 1) {
        setzeBit(menuBars[bar].flags, MB_F1, value == 1);
        return 1;
    }
    return (menuBars[bar].flags & MB_F1) != 0 ? 1 : 0;
}
