// Output relative to the output region, with the mouse pointer kept out of each access.
#include "screen/region.h"

#include "input/mouse.h"

// Draws and reads screen cells at coordinates counted from the corner of outputRegion, which
// WinBereich replaces. A call first drops a start cell outside the region and, for rectangles,
// trims width and height; it then hides the mouse pointer, adds the region's corner and hands the
// work to the matching Vid function. The early returns come before the hiding, so that each hide
// is followed by its i_WinMausAn.
OutputRegion outputRegion = {0, 0, SCHIRM_SPALTEN, SCHIRM_ZEILEN, 0x07};

namespace {

// The start-cell test. Written as x >= width rather than x > width - 1 so that a region of
// width or height 0 (the interior of a 2-cell window) takes no writes at all instead of
// letting every coordinate through after the unsigned wrap.
inline bool draussen(uint16_t x, uint16_t y) {
    return x >= outputRegion.width || y >= outputRegion.height;
}

inline uint16_t absX(uint16_t x) {
    return static_cast<uint16_t>(outputRegion.x + x);
}
inline uint16_t absY(uint16_t y) {
    return static_cast<uint16_t>(outputRegion.y + y);
}

// Clips a rectangle whose start cell lies inside the region; false when nothing is left.
inline bool zuschneiden(uint16_t x, uint16_t y, uint16_t& w, uint16_t& h) {
    // The sum is an int, so a huge w cannot wrap past the test, and the subtraction cannot go
    // below zero because callers ask draussen first. With width 20, x 15 and w 10 the sum is 25
    // and w becomes 5.
    if (x + w > outputRegion.width) w = static_cast<uint16_t>(outputRegion.width - x);
    if (y + h > outputRegion.height) h = static_cast<uint16_t>(outputRegion.height - y);
    return w != 0 && h != 0;
}

template <typename F>
void schreibeText(uint16_t x, uint16_t y, const char* text, F schreibe) {
    if (draussen(x, y)) return;
    const uint16_t hid = WinMausAus();
    for (; *text != 0; ++text) {
        schreibe(absX(x), absY(y), static_cast<uint8_t>(*text));
        if (x == outputRegion.width - 1) {
            x = 0;
            y = y == outputRegion.height - 1 ? 0 : static_cast<uint16_t>(y + 1);
        } else {
            ++x;
        }
        if (x == 0 && y == 0) break;  // the bottom-right cell was written: strings never scroll
    }
    WinMausAn(hid);
}

}  // namespace

uint16_t WinMausAus() {
    return mausDa != 0 && MausVerbergen() == 0 ? 1 : 0;
}

void WinMausAn(uint16_t hid) {
    if (mausDa != 0 && hid != 0) MausZeigen();
}

uint16_t WinBereich(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint16_t attribute) {
    // A width or height of 0 is accepted here; draussen then turns away every access.
    if (x + width > SCHIRM_SPALTEN || y + height > SCHIRM_ZEILEN) {
        letzterFehler = 2;
        return 0;
    }
    outputRegion = {x, y, width, height, attribute};
    return 1;
}

void WinSetzeAttr(uint16_t x, uint16_t y, uint8_t attr) {
    if (draussen(x, y)) return;
    const uint16_t hid = WinMausAus();
    VidSetzeAttr(absX(x), absY(y), attr);
    WinMausAn(hid);
}

uint8_t WinHoleAttr(uint16_t x, uint16_t y) {
    if (draussen(x, y)) return 0;
    const uint16_t hid = WinMausAus();
    const uint8_t attr = VidHoleAttr(absX(x), absY(y));
    WinMausAn(hid);
    return attr;
}

void WinSetzeZeichen(uint16_t x, uint16_t y, uint8_t ch) {
    if (draussen(x, y)) return;
    const uint16_t hid = WinMausAus();
    VidSetzeZeichen(absX(x), absY(y), ch);
    WinMausAn(hid);
}

uint8_t WinHoleZeichen(uint16_t x, uint16_t y) {
    if (draussen(x, y)) return 0;
    const uint16_t hid = WinMausAus();
    const uint8_t ch = VidHoleZeichen(absX(x), absY(y));
    WinMausAn(hid);
    return ch;
}

void WinSetzeZelle(uint16_t x, uint16_t y, uint8_t ch, uint8_t attr) {
    if (draussen(x, y)) return;
    const uint16_t hid = WinMausAus();
    VidSetzeZelle(absX(x), absY(y), ch, attr);
    WinMausAn(hid);
}

Cell WinHoleZelle(uint16_t x, uint16_t y) {
    if (draussen(x, y)) return 0;
    const uint16_t hid = WinMausAus();
    const Cell c = VidHoleZelle(absX(x), absY(y));
    WinMausAn(hid);
    return c;
}

void WinSchreibe(uint16_t x, uint16_t y, const char* text) {
    schreibeText(x, y, text,
                 [](uint16_t sx, uint16_t sy, uint8_t ch) { VidSetzeZeichen(sx, sy, ch); });
}

void WinSchreibeAttr(uint16_t x, uint16_t y, const char* text, uint8_t attr) {
    schreibeText(x, y, text,
                 [attr](uint16_t sx, uint16_t sy, uint8_t ch) { VidSetzeZelle(sx, sy, ch, attr); });
}

void WinFuelleAttr(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t attr) {
    if (draussen(x, y) || !zuschneiden(x, y, w, h)) return;
    const uint16_t hid = WinMausAus();
    VidFuelleAttr(absX(x), absY(y), w, h, attr);
    WinMausAn(hid);
}

void WinFuelleZeichen(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t ch) {
    if (draussen(x, y) || !zuschneiden(x, y, w, h)) return;
    const uint16_t hid = WinMausAus();
    VidFuelleZeichen(absX(x), absY(y), w, h, ch);
    WinMausAn(hid);
}

void WinFuelleZelle(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t ch, uint8_t attr) {
    if (draussen(x, y) || !zuschneiden(x, y, w, h)) return;
    const uint16_t hid = WinMausAus();
    VidFuelleZelle(absX(x), absY(y), w, h, ch, attr);
    WinMausAn(hid);
}

void WinPufferZeigen(uint16_t x, uint16_t y, uint16_t w, uint16_t h, const Cell* buffer) {
    if (draussen(x, y) || !zuschneiden(x, y, w, h)) return;
    const uint16_t hid = WinMausAus();
    VidPufferZeigen(absX(x), absY(y), w, h, buffer);
    WinMausAn(hid);
}

void WinPufferSichern(uint16_t x, uint16_t y, uint16_t w, uint16_t h, Cell* buffer) {
    if (draussen(x, y) || !zuschneiden(x, y, w, h)) return;
    const uint16_t hid = WinMausAus();
    VidPufferSichern(absX(x), absY(y), w, h, buffer);
    WinMausAn(hid);
}
