// Mouse-safe output relative to the output region (the top window's interior, or the whole
// screen). Writes that start outside the region are dropped, rectangles are clipped to it, and
// the mouse pointer is kept out of every screen access.
#pragma once

#include <cstdint>

#include "screen/video.h"

struct OutputRegion {
    uint16_t x;
    uint16_t y;
    uint16_t width;
    uint16_t height;
    uint16_t attribute;  // attribute in the low byte
};

// Start: the whole screen, attribute 07h. Set only through WinBereich.
extern OutputRegion outputRegion;

// 1; or 0 with letzterFehler 2 when x + width > 80 or y + height > 25 (region unchanged).
uint16_t WinBereich(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint16_t attribute);

// Coordinates relative to the region. The reads give 0 for a cell outside the region.
void WinSetzeAttr(uint16_t x, uint16_t y, uint8_t attr);
uint8_t WinHoleAttr(uint16_t x, uint16_t y);
void WinSetzeZeichen(uint16_t x, uint16_t y, uint8_t ch);
uint8_t WinHoleZeichen(uint16_t x, uint16_t y);
void WinSetzeZelle(uint16_t x, uint16_t y, uint8_t ch, uint8_t attr);
Cell WinHoleZelle(uint16_t x, uint16_t y);

// Strings wrap to the next region row (from the last row back to row 0) and stop once the
// region's bottom-right cell is written. They never scroll.
void WinSchreibe(uint16_t x, uint16_t y, const char* text);
void WinSchreibeAttr(uint16_t x, uint16_t y, const char* text, uint8_t attr);

// Rectangles clipped to the region; for the buffer copies the clipped width is also the
// buffer's row length.
void WinFuelleAttr(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t attr);
void WinFuelleZeichen(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t ch);
void WinFuelleZelle(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t ch, uint8_t attr);
void WinPufferZeigen(uint16_t x, uint16_t y, uint16_t w, uint16_t h, const Cell* buffer);
void WinPufferSichern(uint16_t x, uint16_t y, uint16_t w, uint16_t h, Cell* buffer);

// The pointer discipline for every screen access of the window layer, and of the boxes above
// it that draw several accesses under one hiding:
//   uint16_t hid = WinMausAus();  ...access...  WinMausAn(hid);
// WinMausAus hides the pointer when a driver is present and gives 1 when this call hid it;
// WinMausAn shows it again only then. Without a driver neither calls the driver.
uint16_t WinMausAus();
void WinMausAn(uint16_t hid);
