// The mouse driver interface over int 33h. The layer keeps its own shown/hidden state so that
// the driver's counter never goes below -1 and one MausZeigen always shows the pointer again.
#include "input/mouse.h"

#include "platform/pc/memory.h"
#include "platform/pc/pc.h"

uint16_t mausDa = 0;

namespace {

constexpr int16_t kGezeigt = 0;
constexpr int16_t kVerborgen = -1;

uint16_t erkannt = 0;    // MausInit has run (also without a driver)
uint16_t treiberDa = 0;  // the driver answered the reset
uint16_t textKoord = 1;  // positions are text cells (driver value = cell * 8)
int16_t zeiger = kGezeigt;
uint16_t tastenZahl = 255;
uint8_t* zustand = nullptr;  // driver state saved by MausSichern

// Runs the detection once; true when a driver is there to call.
bool bereit() {
    MausInit();
    return treiberDa != 0;
}

uint16_t zumTreiber(uint16_t wert) {
    return textKoord ? static_cast<uint16_t>(wert << 3) : wert;
}
uint16_t vomTreiber(uint16_t wert) {
    return textKoord ? static_cast<uint16_t>(wert >> 3) : wert;
}

pc::MouseRegs aufruf(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::MouseRegs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    pc::int33(r);
    return r;
}

void info(uint16_t funktion, uint16_t button, uint16_t* status, uint16_t* count, uint16_t* col,
          uint16_t* row) {
    if (!bereit()) return;
    const pc::MouseRegs r = aufruf(funktion, button);
    if (status) *status = r.ax;
    if (count) *count = r.bx;
    if (col) *col = vomTreiber(r.cx);
    if (row) *row = vomTreiber(r.dx);
}

}  // namespace

uint16_t MausInit() {
    if (erkannt) return tastenZahl;
    erkannt = 1;  // before asking, so that a missing driver is asked only once
    const pc::MouseRegs r = aufruf(0);
    if (r.ax == 0) {
        mausDa = 0;
    } else {
        zeiger = kVerborgen;  // the reset hid the pointer
        treiberDa = 1;
        mausDa = 1;
        tastenZahl = r.bx;
    }
    return tastenZahl;
}

uint16_t MausZeigen() {
    if (!bereit() || zeiger != kVerborgen) return 0;
    aufruf(1);
    zeiger = kGezeigt;
    return 1;
}

uint16_t MausVerbergen() {
    if (!bereit() || zeiger != kGezeigt) return 1;
    aufruf(2);
    zeiger = kVerborgen;
    return 0;
}

void MausStatus(uint16_t* buttons, uint16_t* col, uint16_t* row) {
    if (!bereit()) return;
    const pc::MouseRegs r = aufruf(3);
    // A held button repeats what it holds by the clock, also while no input comes.
    if (r.bx != 0) {
        pc::wake_next_tick(pc::Waker::Button);
    } else {
        pc::wake_clear(pc::Waker::Button);
    }
    if (buttons) *buttons = r.bx;
    if (col) *col = vomTreiber(r.cx);
    if (row) *row = vomTreiber(r.dx);
}

void MausSetzen(uint16_t col, uint16_t row) {
    if (bereit()) aufruf(4, 0, zumTreiber(col), zumTreiber(row));
}

void MausDruckInfo(uint16_t button, uint16_t* status, uint16_t* count, uint16_t* col,
                   uint16_t* row) {
    info(5, button, status, count, col, row);
}

void MausLoslassInfo(uint16_t button, uint16_t* status, uint16_t* count, uint16_t* col,
                     uint16_t* row) {
    info(6, button, status, count, col, row);
}

void MausBereichX(uint16_t min, uint16_t max) {
    if (bereit()) aufruf(7, 0, zumTreiber(min), zumTreiber(max));
}

void MausBereichY(uint16_t min, uint16_t max) {
    if (bereit()) aufruf(8, 0, zumTreiber(min), zumTreiber(max));
}

void MausSoftCursor(uint16_t screen_mask, uint16_t pointer_mask) {
    if (bereit()) aufruf(10, 0, screen_mask, pointer_mask);
}

void MausHardCursor(uint16_t start_line, uint16_t end_line) {
    if (bereit()) aufruf(10, 1, start_line, end_line);
}

void MausBewegung(int16_t* horizontal, int16_t* vertical) {
    if (!bereit()) return;
    const pc::MouseRegs r = aufruf(11);
    if (horizontal) *horizontal = static_cast<int16_t>(r.cx);
    if (vertical) *vertical = static_cast<int16_t>(r.dx);
}

void MausTempo(uint16_t horizontal, uint16_t vertical) {
    if (bereit()) aufruf(15, 0, horizontal, vertical);
}

void MausSchwelle(uint16_t threshold) {
    if (bereit()) aufruf(19, 0, 0, threshold);
}

uint16_t MausSichern() {
    if (!bereit()) return 0;
    const uint16_t groesse = aufruf(21).bx;
    // A block even for a size of 0, so that "saved" is never confused with "none".
    auto* puffer = static_cast<uint8_t*>(pc::mem_alloc(groesse ? groesse : 1));
    if (!puffer) return 0;  // the state saved before, if any, stays
    pc::MouseRegs r;
    r.ax = 22;
    r.bx = groesse;
    r.es_dx = puffer;
    pc::int33(r);
    // A second save replaces the first instead of leaking it.
    pc::mem_free(zustand);
    zustand = puffer;
    return 1;
}

uint16_t MausLaden() {
    if (!bereit() || !zustand) return 0;
    pc::MouseRegs r;
    r.ax = 23;
    r.es_dx = zustand;
    pc::int33(r);
    pc::mem_free(zustand);
    zustand = nullptr;
    return 1;
}

void MausSeiteSetzen(uint16_t page) {
    if (bereit()) aufruf(29, page);
}

uint16_t MausSeiteLesen() {
    if (!bereit()) return 255;
    return aufruf(30).bx;
}

uint16_t MausTextKoord(uint16_t mode) {
    if (bereit() && mode <= 1) textKoord = mode;
    return textKoord;
}

void i_MausZuruecksetzen() {
    pc::mem_free(zustand);
    zustand = nullptr;
    mausDa = 0;
    erkannt = 0;
    treiberDa = 0;
    textKoord = 1;
    zeiger = kGezeigt;
    tastenZahl = 255;
}
