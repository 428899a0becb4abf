// Text output at the BIOS cursor into the output region.
#include "screen/wintext.h"

#include <cstdarg>
#include <cstdio>

#include "input/sound.h"
#include "platform/pc/pc.h"
#include "screen/region.h"
#include "screen/video.h"

uint16_t tabWeite = 4;
char printPuffer[PRINT_PUFFER_GROESSE] = {};

namespace {

// Tested as x >= width rather than x > width - 1: for a region of width or height 0 the
// unsigned wrap would let every position pass.
inline bool draussen(uint16_t x, uint16_t y) {
    return x >= outputRegion.width || y >= outputRegion.height;
}

// The BIOS cursor relative to the region (wrapping below zero, hence outside).
void cursorRelativ(uint16_t& x, uint16_t& y) {
    uint16_t spalte = 0, zeile = 0;
    VidHoleCursor(&spalte, &zeile, nullptr, nullptr);
    x = static_cast<uint16_t>(spalte - outputRegion.x);
    y = static_cast<uint16_t>(zeile - outputRegion.y);
}

void klingeln() {
    SndTon(200);
    SndWarten(1, 2);
    SndTon(0);
}

}  // namespace

uint16_t WinSetzeCursor(uint16_t x, uint16_t y) {
    if (draussen(x, y)) {
        letzterFehler = 6;
        return 0;
    }
    VidSetzeCursor(outputRegion.x + x, outputRegion.y + y);
    return 1;
}

uint16_t WinFokus(uint16_t x, uint16_t y) {
    if (draussen(x, y)) {
        letzterFehler = 6;
        return 0;
    }
    VidFokus(outputRegion.x + x, outputRegion.y + y);
    return 1;
}

uint16_t WinTabweite(uint16_t n) {
    if (n != 0) tabWeite = n;
    return tabWeite;
}

void WinLoeschen() {
    const OutputRegion& r = outputRegion;
    const uint16_t hid = WinMausAus();
    if (r.width != 0 && r.height != 0)
        VidFuelleZelle(r.x, r.y, r.width, r.height, ' ', static_cast<uint8_t>(r.attribute));
    VidSetzeCursor(r.x, r.y);
    WinMausAn(hid);
}

void WinRollen(uint16_t n) {
    const OutputRegion& r = outputRegion;
    const uint16_t hid = WinMausAus();
    if (r.width != 0 && r.height != 0) {
        // The BIOS takes a byte; scrolling by the height or more clears, as 0 does.
        const uint8_t zeilen = r.height == 1 || n >= r.height ? 0 : static_cast<uint8_t>(n);
        pc::bios_scroll_up(zeilen, static_cast<uint8_t>(r.attribute), static_cast<uint8_t>(r.y),
                           static_cast<uint8_t>(r.x), static_cast<uint8_t>(r.y + r.height - 1),
                           static_cast<uint8_t>(r.x + r.width - 1));
    }
    WinMausAn(hid);
}

void WinZeichen(uint8_t ch) {
    const OutputRegion& r = outputRegion;
    uint16_t cx = 0, cy = 0;
    cursorRelativ(cx, cy);
    if (draussen(cx, cy)) return;
    const uint16_t hid = WinMausAus();
    VidSetzeZeichen(r.x + cx, r.y + cy, ch);
    cx = cx == r.width - 1 ? 0 : cx + 1;
    if (cx == 0) cy = cy == r.height - 1 ? 0 : cy + 1;
    if (cx == 0 && cy == 0) {  // the bottom-right cell was written
        WinRollen(1);
        cy = r.height - 1;
    }
    VidSetzeCursor(r.x + cx, r.y + cy);
    WinMausAn(hid);
}

int WinPrintf(const char* format, ...) {
    uint16_t cx = 0, cy = 0;
    cursorRelativ(cx, cy);
    if (draussen(cx, cy)) return -1;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(printPuffer, sizeof printPuffer, format, args);
    va_end(args);
    if (n < 0) {
        printPuffer[0] = 0;
        return n;
    }
    // What did not fit was cut off; only what is in the buffer is written.
    const int laenge =
        n < static_cast<int>(sizeof printPuffer) ? n : static_cast<int>(sizeof printPuffer) - 1;
    if (laenge > 0) {
        const uint16_t hid = WinMausAus();
        i_WinText(printPuffer);
        WinMausAn(hid);
    }
    printPuffer[0] = 0;
    return laenge;
}

void i_WinText(const char* text) {
    const OutputRegion& r = outputRegion;
    const uint16_t rechtsAussen = r.x + r.width;  // first column after the region
    const uint16_t untenAussen = r.y + r.height;  // first row below it
    uint16_t spalte = 0, zeile = 0;
    VidHoleCursor(&spalte, &zeile, nullptr, nullptr);
    // Wrapping is tested for equality with the region's edges: never start outside it.
    if (draussen(static_cast<uint16_t>(spalte - r.x), static_cast<uint16_t>(zeile - r.y))) return;
    for (; *text != 0; ++text) {
        const auto ch = static_cast<uint8_t>(*text);
        switch (ch) {
            case 7:
                klingeln();
                break;
            case 8:
                if (spalte > r.x) {
                    --spalte;
                    VidSetzeCursor(spalte, zeile);
                }
                break;
            case 9:
                // A fixed number of blanks that wrap and scroll like text.
                VidSetzeCursor(spalte, zeile);
                for (uint16_t i = 0; i < tabWeite; ++i)
                    WinZeichen(' ');
                VidHoleCursor(&spalte, &zeile, nullptr, nullptr);
                break;
            case 10:
                spalte = r.x;
                if (zeile == untenAussen - 1) {
                    WinRollen(1);
                } else {
                    ++zeile;
                }
                VidSetzeCursor(spalte, zeile);
                break;
            case 11:
            case 12:
                break;
            case 13:
                spalte = r.x;
                VidSetzeCursor(spalte, zeile);
                break;
            default:
                VidSetzeZeichen(spalte, zeile, ch);
                if (++spalte == rechtsAussen) {
                    spalte = r.x;
                    if (++zeile == untenAussen) {
                        WinRollen(1);
                        --zeile;
                    }
                }
                break;
        }
    }
    VidSetzeCursor(spalte, zeile);
}
