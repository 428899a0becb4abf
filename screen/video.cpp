// Video primitives over the emulated PC's video memory. Cells are plain memory accesses into
// the output target; the only guard is that no access leaves the target's memory (the rest of
// the segment from the output page on, or the registered virtual screen), so that a bad
// coordinate can spoil the picture but never memory. Debug builds assert on-screen arguments.
#include "screen/video.h"

#include <algorithm>
#include <cassert>

#include "platform/pc/pc.h"

// Reads and writes character cells, with the attribute in the high byte and the character in the
// low byte, through one current target: ziel and its length zielZellen. The target is either the
// output page of the real screen or a registered buffer, and VidZiel switches between them.
// Functions that touch cells call starten first, which reads the BIOS mode and selects page 0 on
// first use and again after VidSetzeModus. Failing calls that report a reason leave a code in
// letzterFehler; successful ones do not clear it.
uint16_t letzterFehler = 0;

// Offset of each row's first cell, in cells and not bytes: row 24 starts at 24 * 80 = 1920.
const uint16_t zeilenTabelle[60] = {
    0,    80,   160,  240,  320,  400,  480,  560,  640,  720,  800,  880,  960,  1040, 1120,
    1200, 1280, 1360, 1440, 1520, 1600, 1680, 1760, 1840, 1920, 2000, 2080, 2160, 2240, 2320,
    2400, 2480, 2560, 2640, 2720, 2800, 2880, 2960, 3040, 3120, 3200, 3280, 3360, 3440, 3520,
    3600, 3680, 3760, 3840, 3920, 4000, 4080, 4160, 4240, 4320, 4400, 4480, 4560, 4640, 4720};

namespace {

bool gestartet = false;
uint16_t modus = 3;
uint16_t zielCode = ZIEL_SCHIRM;
// A mode change leaves this as it is until starten selects page 0; the cursor functions use it
// without calling starten.
uint16_t ausgabeSeite = 0;

// Real screen: the output page of the mode's segment, and the cells up to the segment's end.
Cell* schirm = nullptr;
std::size_t schirmZellen = 0;
// Registered virtual screen.
Cell* virtuell = nullptr;
std::size_t virtuellZellen = 0;
// Where the cell primitives go.
Cell* ziel = nullptr;
// Changes together with ziel: a null ziel goes with length 0, so the index checks also keep null
// from being dereferenced.
std::size_t zielZellen = 0;

void schirmBerechnen() {
    // Bit 7 of a BIOS mode number only asks for the memory not to be cleared, so 87h counts as
    // mode 7.
    const uint16_t segment = (modus & 0x7F) == 7 ? pc::kSegMono : pc::kSegColour;
    Cell* speicher = pc::video_memory(segment);
    constexpr std::size_t gesamt = std::size_t{pc::kPages} * pc::kPageCells;
    const std::size_t versatz = std::size_t{ausgabeSeite} * pc::kPageCells;
    if (speicher == nullptr || versatz >= gesamt) {
        schirm = nullptr;  // no such page: accesses are dropped
        schirmZellen = 0;
    } else {
        schirm = speicher + versatz;
        schirmZellen = gesamt - versatz;
    }
}

// Copies the pair, so it must run again after schirmBerechnen or ziel keeps pointing at the old
// page.
void zielSchirm() {
    ziel = schirm;
    zielZellen = schirmZellen;
}

void zielPuffer() {
    ziel = virtuell;
    zielZellen = virtuellZellen;
}

// Start-up step 1. The real screen is recomputed here too, so that the target is never stale
// when VidSeite(0, ...) is the first operation after a mode change.
void startSchritt1() {
    modus = pc::bios_get_mode();
    // A restart after a mode change sends output back to the real screen, but a registered virtual
    // screen stays registered.
    zielCode = ZIEL_SCHIRM;
    gestartet = true;
    schirmBerechnen();
    zielSchirm();
}

inline void starten() {
    // startSchritt1 sets gestartet before VidSeite tests it, so the start-up runs once and the two
    // functions do not call each other endlessly.
    if (!gestartet) {
        startSchritt1();
        VidSeite(2, 0);
    }
}

inline std::size_t index(uint16_t x, uint16_t y) {
    // The table covers rows 0-59; rows below only come from bad arguments.
    return (y < 60 ? std::size_t{zeilenTabelle[y]} : std::size_t{y} * SCHIRM_SPALTEN) + x;
}

inline Cell* zelle(uint16_t x, uint16_t y) {
    assert(x < SCHIRM_SPALTEN && y < SCHIRM_ZEILEN);
    const std::size_t i = index(x, y);
    // Only the linear index is checked. Without asserts, x 80 in row 0 gives index 80, the first
    // cell of row 1; null tells the caller to drop the write or read 0.
    return i < zielZellen ? ziel + i : nullptr;
}

inline void rechteckPruefen(uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
    assert(w >= 1 && h >= 1);
    assert(x + w <= SCHIRM_SPALTEN && y + h <= SCHIRM_ZEILEN);
    (void)x, (void)y, (void)w, (void)h;
}

// Calls f(row start, cells in this row, row number) for each row of the rectangle, with the
// row cut where the target's memory ends.
template <typename F>
void jedeZeile(uint16_t x, uint16_t y, uint16_t w, uint16_t h, F f) {
    rechteckPruefen(x, y, w, h);
    std::size_t start = index(x, y);
    for (uint16_t r = 0; r < h; ++r, start += SCHIRM_SPALTEN) {
        // Later rows start even further on, so the first one past the end finishes the loop. The
        // check also keeps zielZellen - start from wrapping: start 1995 in 2000 cells cuts a w of
        // 10 to 5.
        if (start >= zielZellen) return;
        f(ziel + start, std::min<std::size_t>(w, zielZellen - start), r);
    }
}

template <typename F>
void schreibeText(uint16_t x, uint16_t y, const char* text, F f) {
    assert(x < SCHIRM_SPALTEN && y < SCHIRM_ZEILEN);
    // Text runs on linearly, so after column 79 it continues in column 0 of the next row; unlike
    // the region's version, it does not go back to the top.
    for (std::size_t i = index(x, y); *text != 0; ++i, ++text) {
        assert(i < SCHIRM_ZELLEN);
        if (i >= zielZellen) return;
        f(ziel[i], static_cast<uint8_t>(*text));
    }
}

inline Cell mitAttr(Cell c, uint8_t attr) {
    // Cell 0741h with attribute 1Fh becomes 1F41h.
    return static_cast<Cell>((c & 0x00FF) | attr << 8);
}
inline Cell mitZeichen(Cell c, uint8_t ch) {
    return static_cast<Cell>((c & 0xFF00) | ch);
}
inline Cell neu(uint8_t ch, uint8_t attr) {
    return static_cast<Cell>(ch | attr << 8);
}

inline std::size_t bildZellen() {
    return std::min<std::size_t>(SCHIRM_ZELLEN, zielZellen);
}

}  // namespace

uint16_t VidSeite(uint16_t how, uint16_t page) {
    // Calls startSchritt1 and not starten, which would select page 0 through this very function.
    if (!gestartet) startSchritt1();
    if (how > 2) return 0;
    if (how != 1) pc::bios_set_display_page(static_cast<uint8_t>(page));
    if (how == 0) return 1;
    ausgabeSeite = page;
    schirmBerechnen();
    // While the virtual screen is the target, only schirm moves to the new page; VidZiel picks it
    // up when it switches back.
    if (zielCode == ZIEL_SCHIRM) zielSchirm();
    return 1;
}

void VidSetzeAttr(uint16_t x, uint16_t y, uint8_t attr) {
    starten();
    if (Cell* c = zelle(x, y)) *c = mitAttr(*c, attr);
}

uint8_t VidHoleAttr(uint16_t x, uint16_t y) {
    starten();
    const Cell* c = zelle(x, y);
    return c ? static_cast<uint8_t>(*c >> 8) : 0;
}

void VidSetzeZeichen(uint16_t x, uint16_t y, uint8_t ch) {
    starten();
    if (Cell* c = zelle(x, y)) *c = mitZeichen(*c, ch);
}

uint8_t VidHoleZeichen(uint16_t x, uint16_t y) {
    starten();
    const Cell* c = zelle(x, y);
    return c ? static_cast<uint8_t>(*c & 0xFF) : 0;
}

void VidSetzeZelle(uint16_t x, uint16_t y, uint8_t ch, uint8_t attr) {
    starten();
    if (Cell* c = zelle(x, y)) *c = neu(ch, attr);
}

Cell VidHoleZelle(uint16_t x, uint16_t y) {
    starten();
    const Cell* c = zelle(x, y);
    return c ? *c : 0;
}

void VidSchreibe(uint16_t x, uint16_t y, const char* text) {
    starten();
    schreibeText(x, y, text, [](Cell& c, uint8_t ch) { c = mitZeichen(c, ch); });
}

void VidSchreibeAttr(uint16_t x, uint16_t y, const char* text, uint8_t attr) {
    starten();
    schreibeText(x, y, text, [attr](Cell& c, uint8_t ch) { c = neu(ch, attr); });
}

void VidFuelleBildAttr(uint8_t attr) {
    starten();
    const std::size_t n = bildZellen();
    for (std::size_t i = 0; i < n; ++i)
        ziel[i] = mitAttr(ziel[i], attr);
}

void VidFuelleBildZeichen(uint8_t ch) {
    starten();
    const std::size_t n = bildZellen();
    for (std::size_t i = 0; i < n; ++i)
        ziel[i] = mitZeichen(ziel[i], ch);
}

void VidFuelleBild(uint8_t ch, uint8_t attr) {
    starten();
    if (ziel != nullptr) std::fill_n(ziel, bildZellen(), neu(ch, attr));
}

void VidFuelleAttr(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t attr) {
    starten();
    jedeZeile(x, y, w, h, [attr](Cell* p, std::size_t n, uint16_t) {
        for (std::size_t i = 0; i < n; ++i)
            p[i] = mitAttr(p[i], attr);
    });
}

void VidFuelleZeichen(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t ch) {
    starten();
    jedeZeile(x, y, w, h, [ch](Cell* p, std::size_t n, uint16_t) {
        for (std::size_t i = 0; i < n; ++i)
            p[i] = mitZeichen(p[i], ch);
    });
}

void VidFuelleZelle(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t ch, uint8_t attr) {
    starten();
    const Cell c = neu(ch, attr);
    jedeZeile(x, y, w, h, [c](Cell* p, std::size_t n, uint16_t) { std::fill_n(p, n, c); });
}

void VidPufferZeigen(uint16_t x, uint16_t y, uint16_t w, uint16_t h, const Cell* buffer) {
    starten();
    jedeZeile(x, y, w, h, [buffer, w](Cell* p, std::size_t n, uint16_t r) {
        // Rows in buffer stay w cells apart even when n is cut at the end of memory, so row 2 of a
        // width of 4 starts at buffer + 8.
        std::copy_n(buffer + std::size_t{r} * w, n, p);
    });
}

void VidPufferSichern(uint16_t x, uint16_t y, uint16_t w, uint16_t h, Cell* buffer) {
    starten();
    jedeZeile(x, y, w, h, [buffer, w](Cell* p, std::size_t n, uint16_t r) {
        std::copy_n(p, n, buffer + std::size_t{r} * w);
    });
}

void VidSetzeModus(uint16_t mode) {
    pc::bios_set_mode(static_cast<uint8_t>(mode));
    modus = mode & 0xFF;
    // Nothing is recomputed yet: the next cell access or VidSeite reads the mode back from the
    // BIOS and sets the target anew.
    gestartet = false;
}

uint16_t VidHoleModus() {
    return pc::bios_get_mode();
}

void VidCursorForm(uint16_t start, uint16_t end) {
    pc::bios_set_cursor_shape(static_cast<uint8_t>(start), static_cast<uint8_t>(end));
}

void VidSetzeCursor(uint16_t column, uint16_t row) {
    pc::bios_set_cursor_pos(static_cast<uint8_t>(ausgabeSeite), static_cast<uint8_t>(row),
                            static_cast<uint8_t>(column));
}

void VidFokus(uint16_t column, uint16_t row) {
    if (column >= SCHIRM_SPALTEN || row >= SCHIRM_ZEILEN) {
        pc::clear_focus();
        return;
    }
    pc::set_focus(static_cast<uint8_t>(row), static_cast<uint8_t>(column));
}

void VidKeinFokus() {
    pc::clear_focus();
}

int16_t VidHoleFokus() {
    const auto f = pc::focus();
    if (!f) return -1;
    return static_cast<int16_t>(f->row * SCHIRM_SPALTEN + f->col);
}

void VidHoleCursor(uint16_t* column, uint16_t* row, uint16_t* start, uint16_t* end) {
    uint8_t r = 0, c = 0, s = 0, e = 0;
    pc::bios_get_cursor(static_cast<uint8_t>(ausgabeSeite), &r, &c, &s, &e);
    if (column) *column = c;
    if (row) *row = r;
    if (start) *start = s;
    if (end) *end = e;
}

uint16_t VidZiel(uint16_t code) {
    starten();
    // Has to follow starten, which may reset zielCode. For ZIEL_PUFFER an early 1 is correct
    // because unregistering the buffer also leaves that target.
    if (code == zielCode) return 1;
    if (code == ZIEL_PUFFER) {
        if (virtuell == nullptr) {
            letzterFehler = 20;
            return 0;
        }
        zielPuffer();
    } else if (code == ZIEL_SCHIRM) {
        zielSchirm();
    } else {
        letzterFehler = 22;
        return 0;
    }
    zielCode = code;
    return 1;
}

uint16_t VidVirtuellerSchirm(Cell* buffer, std::size_t cells) {
    if (buffer != nullptr) {
        // The size test below divides the remaining address space instead of multiplying cells,
        // which could overflow. A refused buffer leaves the earlier registration in place.
        const auto adresse = reinterpret_cast<std::uintptr_t>(buffer);
        // One contiguous piece of whole cells, not running past the end of the address space.
        if (cells < SCHIRM_ZELLEN || adresse % alignof(Cell) != 0 ||
            cells > (UINTPTR_MAX - adresse) / sizeof(Cell)) {
            letzterFehler = 21;
            return 0;
        }
    }
    // Only the pointer is kept: the caller owns the memory and must keep it alive until another
    // buffer or null is registered.
    virtuell = buffer;
    virtuellZellen = buffer ? cells : 0;
    // An active virtual target must follow at once, or ziel would still point into the old buffer.
    if (zielCode == ZIEL_PUFFER) {
        if (buffer != nullptr) {
            zielPuffer();
        } else {
            zielCode = ZIEL_SCHIRM;
            zielSchirm();
        }
    }
    return 1;
}

uint16_t VidSchirmSichern() {
    starten();
    if (virtuell == nullptr) {
        letzterFehler = 20;
        return 0;
    }
    // Copies from the real screen whatever the current target is. Registration guarantees room for
    // SCHIRM_ZELLEN cells in virtuell, so only the screen side needs the limit; without a valid
    // output page nothing is copied and the result is still 1.
    if (schirm != nullptr)
        std::copy_n(schirm, std::min<std::size_t>(SCHIRM_ZELLEN, schirmZellen), virtuell);
    return 1;
}

uint16_t VidSchirmZeigen() {
    starten();
    if (virtuell == nullptr) {
        letzterFehler = 20;
        return 0;
    }
    if (schirm != nullptr)
        std::copy_n(virtuell, std::min<std::size_t>(SCHIRM_ZELLEN, schirmZellen), schirm);
    return 1;
}

// Forgets the registered buffer without freeing it, and leaves letzterFehler alone.
void i_VidNeustart() {
    gestartet = false;
    modus = 3;
    zielCode = ZIEL_SCHIRM;
    ausgabeSeite = 0;
    schirm = virtuell = ziel = nullptr;
    schirmZellen = virtuellZellen = zielZellen = 0;
}
