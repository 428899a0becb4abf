// Registration of menus on a bar and the ring of menus ordered by identifier; the data of the
// menu system lives here.
#include <cstdint>
#include <cstring>

#include "input/laufzeitfehler.h"
#include "menu/menu.h"
#include "platform/pc/memory.h"
#include "screen/palette.h"

MenuBar menuBars[MNU_LEISTEN];
uint16_t aktMenuBar = MNU_KEINE;
uint8_t mnuStatus = 0;
Cell* zeile0Sicherung = nullptr;
Cell* zeile24Sicherung = nullptr;
uint16_t titelAbstand = 2;
char markerZeichen = static_cast<char>(0xFB);  // "√"

namespace {

constexpr const char* kModul = "mnueinr";
// Lines of the checks as the fatal-error reports name them.
constexpr uint16_t kZeileMkb = 72;
constexpr uint16_t kZeileEintraege = 139;
constexpr uint16_t kZeileDoppelt = 224;
constexpr uint16_t kZeileKette = 272;

// A pull-down must fit between the bar and the status line, shadow included, and within
// the 78 columns left of the shadow.
constexpr uint16_t kMaxZeilen = 21;
constexpr uint16_t kMaxText = 73;

bool hatHilfe(const MenuDefRow& row) {
    return row.help != nullptr;
}

// The pull-down buffers of an active bar were sized at its activation; a larger menu
// registered since then can be reached from the others, so they grow with it. The saved
// background of a pull-down open now is kept.
Cell* groesser(const Cell* alt, uint16_t altZellen, uint16_t zellen) {
    auto* neu = static_cast<Cell*>(pc::mem_alloc(zellen * sizeof(Cell)));
    if (neu == nullptr) SysLaufzeitfehler(LF_KEIN_SPEICHER, "MnuEinrichten()", kModul, __LINE__);
    std::memset(neu, 0, zellen * sizeof(Cell));
    if (alt != nullptr) std::memcpy(neu, alt, altZellen * sizeof(Cell));
    return neu;
}

void puffernVergroessern(MenuBar& leiste, uint16_t zellen) {
    Cell* bild = groesser(leiste.image, leiste.bufferCells, zellen);
    Cell* gesichert = groesser(leiste.saved, leiste.bufferCells, zellen);
    pc::mem_free(leiste.image);
    pc::mem_free(leiste.saved);
    leiste.image = bild;
    leiste.saved = gesichert;
}

}  // namespace

bool i_MnuIstTrenner(const MenuDefRow& row) {
    return row.text != nullptr && std::strcmp(row.text, TRENNER) == 0;
}

uint16_t i_MnuEintraege(const MKB* m) {
    uint16_t n = 0;
    for (uint16_t k = 1; k <= m->rows; ++k) {
        if (!i_MnuIstTrenner(m->definition[k])) ++n;
    }
    return n;
}

const Palette& i_MnuPalette(uint16_t bar) {
    const uint16_t nummer = (menuBars[bar].flags & MB_PALETTE) >> MB_PALETTE_SHIFT;
    return paletteTabelle[nummer < PAL_ANZAHL ? nummer : 0];
}

MKB* MnuEinrichten(uint16_t bar, const MenuDefRow* table) {
    // There is no bar record to hold the menu: refused as the other bar operations do.
    if (bar >= MNU_LEISTEN) {
        letzterFehler = MNU_FEHLER_LEISTE;
        return nullptr;
    }
    MenuBar& leiste = menuBars[bar];
    auto* m = static_cast<MKB*>(pc::mem_alloc(sizeof(MKB)));
    if (m == nullptr) SysLaufzeitfehler(LF_KEIN_SPEICHER, "MnuEinrichten()", kModul, kZeileMkb);
    std::memset(m, 0, sizeof *m);
    PaletteEinrichten();

    m->magic = MNU_KENNUNG;
    m->id = table[0].id;
    m->definition = table;
    if (hatHilfe(table[0])) leiste.flags |= MB_HILFSTEXTE;

    std::size_t laengste = 0;
    for (const MenuDefRow* row = table + 1; row->text != nullptr; ++row) {
        if (hatHilfe(*row)) leiste.flags |= MB_HILFSTEXTE;
        ++m->rows;
        if (i_MnuIstTrenner(*row)) continue;
        const std::size_t laenge = std::strlen(row->text);
        if (laenge > laengste) {
            laengste = laenge - (std::strchr(row->text, '#') ? 1 : 0);
        }
    }
    // Larger pull-downs would be drawn past the screen's edges.
    if (m->rows > kMaxZeilen) {
        SysLaufzeitfehler(LF_MENUE_ZU_HOCH, "MnuEinrichten()", kModul, __LINE__);
    }
    if (laengste > kMaxText) {
        SysLaufzeitfehler(LF_OPTION_ZU_LANG, "MnuEinrichten()", kModul, __LINE__);
    }

    i_MnuInsList(bar, m);
    if (m->rows == 0) return m;

    m->height = static_cast<uint16_t>(m->rows + 2);
    m->width = static_cast<uint16_t>(laengste + 5);
    m->items = static_cast<MenuItem*>(pc::mem_alloc(m->rows * sizeof(MenuItem)));
    if (m->items == nullptr) {
        SysLaufzeitfehler(LF_KEIN_SPEICHER, "MnuEinrichten()", kModul, kZeileEintraege);
    }
    std::memset(m->items, 0, m->rows * sizeof(MenuItem));
    MenuItem* e = m->items;
    for (uint16_t k = 1; k <= m->rows; ++k) {
        if (i_MnuIstTrenner(table[k])) continue;
        e->code = MI_WAEHLBAR;
        e->id = table[k].id;
        ++e;
    }

    const uint16_t zellen = static_cast<uint16_t>((m->width + 2) * (m->height + 1));
    if (zellen > leiste.bufferCells) {
        if (leiste.image != nullptr) puffernVergroessern(leiste, zellen);
        leiste.bufferCells = zellen;
    }
    return m;
}

void i_MnuInsList(uint16_t bar, MKB* neu) {
    MenuBar& leiste = menuBars[bar];
    if (leiste.first == nullptr) {
        neu->next = neu;
        neu->prev = neu;
        leiste.first = neu;
        return;
    }
    MKB* erster = leiste.first;
    if (erster->id > neu->id) {
        i_MnuSetzeZeiger(erster->prev, neu, erster);
        leiste.first = neu;
        return;
    }
    if (erster->prev->id < neu->id) {
        i_MnuSetzeZeiger(erster->prev, neu, erster);
        return;
    }
    MKB* p = erster;
    do {
        if (p->id == neu->id) {
            SysLaufzeitfehler(LF_DOPPELTE_ID, "i_MnuInsList()", kModul, kZeileDoppelt);
        }
        p = p->next;
    } while (p->id <= neu->id);
    i_MnuSetzeZeiger(p->prev, neu, p);
}

void i_MnuSetzeZeiger(MKB* prev, MKB* neu, MKB* next) {
    if (prev->next != next || next->prev != prev) {
        SysLaufzeitfehler(LF_MKB_KETTE, "i_MnuSetzeZeiger()", kModul, kZeileKette);
    }
    prev->next = neu;
    neu->prev = prev;
    neu->next = next;
    next->prev = neu;
}

void i_MnuNeustart() {
    for (MenuBar& leiste : menuBars) {
        if (leiste.first != nullptr) {
            // Compared as a number: the first record is already freed when the walk ends.
            const auto erster = reinterpret_cast<std::uintptr_t>(leiste.first);
            MKB* p = leiste.first;
            do {
                MKB* weiter = p->next;
                pc::mem_free(p->items);
                pc::mem_free(p);
                p = weiter;
            } while (reinterpret_cast<std::uintptr_t>(p) != erster);
        }
        pc::mem_free(leiste.image);
        pc::mem_free(leiste.saved);
        pc::mem_free(leiste.line);
        leiste = MenuBar{};
    }
    pc::mem_free(zeile0Sicherung);
    pc::mem_free(zeile24Sicherung);
    zeile0Sicherung = nullptr;
    zeile24Sicherung = nullptr;
    aktMenuBar = MNU_KEINE;
    mnuStatus = 0;
    i_MnuFokusVergessen();
    titelAbstand = 2;
    markerZeichen = static_cast<char>(0xFB);
}
