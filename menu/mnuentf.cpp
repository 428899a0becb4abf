// Removal of all menus of a bar.
#include <cstdint>

#include "input/laufzeitfehler.h"
#include "menu/menu.h"
#include "platform/pc/memory.h"

namespace {

constexpr uint16_t kZeileKennung = 84;  // line of the check as the report names it

bool irgendeinMenue() {
    for (const MenuBar& leiste : menuBars) {
        if (leiste.first != nullptr) return true;
    }
    return false;
}

}  // namespace

uint16_t MnuEntfernen(uint16_t bar) {
    if (bar >= MNU_LEISTEN) {
        letzterFehler = MNU_FEHLER_LEISTE;
        return 0;
    }
    MenuBar& leiste = menuBars[bar];
    if (leiste.first == nullptr) {
        letzterFehler = MNU_FEHLER_LEER;
        return 0;
    }
    if (bar == aktMenuBar) i_MnuDeaktivieren();

    // Compared as a number: the first record is already freed when the walk ends.
    const auto erster = reinterpret_cast<std::uintptr_t>(leiste.first);
    MKB* p = leiste.first;
    do {
        if (p->magic != MNU_KENNUNG) {
            SysLaufzeitfehler(LF_ZEIGER_UNGUELTIG, "MnuEntfernen()", "mnuentf", kZeileKennung);
        }
        MKB* weiter = p->next;
        pc::mem_free(p->items);
        pc::mem_free(p);
        p = weiter;
    } while (reinterpret_cast<std::uintptr_t>(p) != erster);
    leiste.first = nullptr;

    if (!irgendeinMenue()) {
        pc::mem_free(zeile0Sicherung);
        pc::mem_free(zeile24Sicherung);
        zeile0Sicherung = nullptr;
        zeile24Sicherung = nullptr;
    }
    return 1;
}
