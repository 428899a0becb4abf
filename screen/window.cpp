// Window records: creation, colours, shadow, title, and the drawing of frames, titles and
// shadows.
#include "screen/window.h"

#include <cstring>

#include "platform/pc/memory.h"
#include "screen/palette.h"
#include "screen/region.h"
#include "screen/winaktiv.h"

// clang-format off
const uint8_t frameStyles[16][8] = {
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xC4, 0xB3, 0xB3},
    {0xD6, 0xBF, 0xD3, 0xD9, 0xC4, 0xC4, 0xBA, 0xB3},
    {0xDA, 0xBF, 0xD4, 0xBE, 0xC4, 0xCD, 0xB3, 0xB3},
    {0xD6, 0xBF, 0xC8, 0xBE, 0xC4, 0xCD, 0xBA, 0xB3},
    {0xDA, 0xB7, 0xC0, 0xBD, 0xC4, 0xC4, 0xB3, 0xBA},
    {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xC4, 0xBA, 0xBA},
    {0xDA, 0xB7, 0xD4, 0xBC, 0xC4, 0xCD, 0xB3, 0xBA},
    {0xD6, 0xB7, 0xC8, 0xBC, 0xC4, 0xCD, 0xBA, 0xBA},
    {0xD5, 0xB8, 0xC0, 0xD9, 0xCD, 0xC4, 0xB3, 0xB3},
    {0xC9, 0xB8, 0xD3, 0xD9, 0xCD, 0xC4, 0xBA, 0xB3},
    {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xCD, 0xB3, 0xB3},
    {0xC9, 0xB8, 0xC8, 0xBE, 0xCD, 0xCD, 0xBA, 0xB3},
    {0xD5, 0xBB, 0xC0, 0xBD, 0xCD, 0xC4, 0xB3, 0xBA},
    {0xC9, 0xBB, 0xD3, 0xBD, 0xCD, 0xC4, 0xBA, 0xBA},
    {0xD5, 0xBB, 0xD4, 0xBC, 0xCD, 0xCD, 0xB3, 0xBA},
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xCD, 0xBA, 0xBA},
};
// clang-format on

uint8_t schattenAttr = 0x08;

namespace {

// screenWindow carries the magic too, but it is no handle: freeing or framing it would write
// outside the screen and free a static record.
inline bool gueltig(const Window* w) {
    // Null is tested first, so the magic is read only through a non-null pointer; WinEntfernen
    // clears it before the record is freed.
    return w != nullptr && w != &screenWindow && w->magic == WIN_KENNUNG;
}

// Frame and title of the top window, with the pointer out of the way.
void rahmenNeuZeichnen(const Window* w) {
    const uint16_t hid = WinMausAus();
    WinRahmen(w->x, w->y, w->width, w->height, w->frameStyle, attr8(w->frameAttr));
    i_WinTitelZeichnen(w);
    WinMausAn(hid);
}

}  // namespace

// Builds only the record: nothing is drawn and the window is not yet on the stack. WinAktivieren
// shows it later. The sums in the size check are computed in int, so they cannot wrap: x 70 with
// width 10 gives 80 and passes, width 11 is refused.
Window* WinEinrichten(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    // A window narrower or lower than its two frame lines has no interior to speak of; its
    // interior size would wrap around in 16 bits.
    if (x + width > SCHIRM_SPALTEN || y + height > SCHIRM_ZEILEN || width < 2 || height < 2) {
        letzterFehler = 2;
        return nullptr;
    }
    auto* w = static_cast<Window*>(pc::mem_alloc(sizeof(Window)));
    if (w == nullptr) {
        letzterFehler = 3;
        return nullptr;
    }
    // A status of zero means neither shown nor hidden, which sends the first WinAktivieren to
    // i_WinOeffnen.
    std::memset(static_cast<void*>(w), 0, sizeof(Window));
    w->magic = WIN_KENNUNG;
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    // Mode 7 is monochrome text. The defaults follow the mode at creation and are not adapted if
    // it changes later.
    if (VidHoleModus() == 7) {
        w->cursorStart = 11;
        w->cursorEnd = 12;
        w->titleAttr = w->frameAttr = w->interiorAttr = 0x07;
    } else {
        w->cursorStart = 6;
        w->cursorEnd = 7;
        w->titleAttr = 0x71;
        w->frameAttr = 0x71;
        w->interiorAttr = 0x70;
    }
    w->title = nullptr;
    w->saved = nullptr;
    w->frameStyle = 0;
    w->titlePos = TITEL_OBEN_MITTE;
    return w;
}

uint16_t WinFarben(Window* w, uint16_t t, uint16_t f, uint16_t i) {
    if (!gueltig(w)) {
        letzterFehler = 1;
        return 0;
    }
    if (t > 255 || f > 255 || i > 255) {
        letzterFehler = 4;
        return 0;
    }
    const bool oben = WinIstOben(w) != 0;
    if (t != 0 || f != 0) {
        if (f != 0) w->frameAttr = f;
        if (t != 0) w->titleAttr = t;
        if (oben) {
            rahmenNeuZeichnen(w);
        } else {
            w->status |= WS_RAHMEN_NEU;
        }
    }
    if (i != 0) {
        w->interiorAttr = i;
        if (oben) {
            const uint16_t hid = WinMausAus();
            if (w->width > 2 && w->height > 2)
                VidFuelleAttr(w->x + 1, w->y + 1, w->width - 2, w->height - 2, attr8(i));
            WinMausAn(hid);
        } else {
            w->status |= WS_INNEN_NEU;
        }
    }
    return 1;
}

// Only sets the flag, so it must come before the first WinAktivieren, which sizes the saved
// background and draws the shadow.
uint16_t WinSchatten(Window* w) {
    if (!gueltig(w)) {
        letzterFehler = 1;
        return 0;
    }
    if ((w->status & (WS_VERBORGEN | WS_AKTIV)) != 0) {
        letzterFehler = 4;  // saved was sized without a shadow
        return 0;
    }
    // The shadow takes columns x + width and x + width + 1 and row y + height. At x 60 a width of
    // 18 ends it in column 79 and fits; 19 does not.
    if (w->x + w->width + 1 >= SCHIRM_SPALTEN || w->y + w->height >= SCHIRM_ZEILEN) {
        letzterFehler = 6;
        return 0;
    }
    w->status |= WS_SCHATTEN;
    return 1;
}

uint16_t WinTitel(Window* w, const char* text, uint16_t position) {
    if (!gueltig(w)) {
        letzterFehler = 1;
        return 0;
    }
    if (position > TITEL_UNTEN_RECHTS || text == nullptr) {
        letzterFehler = 4;
        return 0;
    }
    const std::size_t laenge = std::strlen(text);
    // Signed: a window narrower than 4 takes no title at all.
    if (static_cast<long>(laenge) > static_cast<long>(w->width) - 4) {
        letzterFehler = 5;
        return 0;
    }
    // Copy before freeing: the text may be the old title itself.
    char* kopie = static_cast<char*>(pc::mem_alloc(laenge + 1));
    if (kopie != nullptr) std::memcpy(kopie, text, laenge + 1);
    pc::mem_free(w->title);
    w->title = kopie;
    const bool oben = WinIstOben(w) != 0;
    if (kopie == nullptr) {
        letzterFehler = 3;
        // The old title is gone; wipe it from the frame too.
        if (oben) {
            rahmenNeuZeichnen(w);
        } else {
            w->status |= WS_RAHMEN_NEU;
        }
        return 0;
    }
    // Stored only once the copy exists, so a failed call keeps the old position.
    w->titlePos = static_cast<uint8_t>(position);
    if (oben) {
        rahmenNeuZeichnen(w);  // the frame wipes a longer old title
    } else {
        w->status |= WS_RAHMEN_NEU;
    }
    return 1;
}

// The count test keeps the bare screen in entry 0 from ever being reported as a top window.
uint16_t WinIstOben(const Window* w) {
    return windowCount != 0 && w != nullptr && windowStack[windowCount] == w ? 1 : 0;
}

Window* WinOben() {
    return windowCount != 0 ? windowStack[windowCount] : nullptr;
}

void WinRahmen(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint16_t style, uint8_t attr) {
    if (w == 0 || h == 0) return;
    // The mask keeps the index within the 16 styles; style 16 draws as style 0.
    const uint8_t* s = frameStyles[style & 0x0F];
    const uint16_t rechts = static_cast<uint16_t>(x + w - 1);
    const uint16_t unten = static_cast<uint16_t>(y + h - 1);
    VidSetzeZelle(x, y, s[RAHMEN_ECKE_OL], attr);
    VidSetzeZelle(rechts, y, s[RAHMEN_ECKE_OR], attr);
    VidSetzeZelle(x, unten, s[RAHMEN_ECKE_UL], attr);
    VidSetzeZelle(rechts, unten, s[RAHMEN_ECKE_UR], attr);
    // Corners are left out: x 5 and w 10 give rechts 14, and the loop fills columns 6 to 13.
    for (uint16_t c = x + 1; c < rechts; ++c) {
        VidSetzeZelle(c, y, s[RAHMEN_OBEN], attr);
        VidSetzeZelle(c, unten, s[RAHMEN_UNTEN], attr);
    }
    for (uint16_t r = y + 1; r < unten; ++r) {
        VidSetzeZelle(x, r, s[RAHMEN_LINKS], attr);
        VidSetzeZelle(rechts, r, s[RAHMEN_RECHTS], attr);
    }
}

void i_WinTitelZeichnen(const Window* w) {
    if (!gueltig(w) || w->title == nullptr || w->title[0] == 0) return;
    const auto laenge = static_cast<uint16_t>(std::strlen(w->title));
    const uint16_t zeile = w->titlePos >= TITEL_UNTEN_LINKS ? w->y + w->height - 1 : w->y;
    uint16_t spalte;
    // The remainder drops the top or bottom choice already used for the row, so both lines share
    // these cases.
    switch (w->titlePos % 3) {
        case TITEL_OBEN_LINKS:
            spalte = w->x + 2;
            break;
        case TITEL_OBEN_RECHTS:
            // With x 10, width 20 and 5 characters the title fills columns 23 to 27, leaving one
            // frame cell before the corner at 29.
            spalte = w->x + w->width - laenge - 2;
            break;
        default:
            // An odd leftover cell goes to the right: width 20 and 5 characters leave 7 cells
            // before the title and 8 after.
            spalte = w->x + (w->width - laenge) / 2;
            break;
    }
    VidSchreibeAttr(spalte, zeile, w->title, attr8(w->titleAttr));
}

// Draws an L of two strips that do not overlap. A window at (10, 5) of 20 x 8 gets columns 30 and
// 31 in rows 6 to 13, and row 13 in columns 12 to 29.
void i_WinSchatten(uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
    // 1000 marks a mode not read yet; afterwards the stored value is used.
    if (videoModus == 1000) videoModus = VidHoleModus();
    const bool mono = videoModus == 7;
    const auto streifen = [mono](uint16_t sx, uint16_t sy, uint16_t sw, uint16_t sh) {
        if (sw == 0 || sh == 0) return;
        if (mono) {
            // Monochrome replaces the characters as well, while the colour branch changes only
            // attributes and lets the text beneath show through.
            VidFuelleZelle(sx, sy, sw, sh, 0xB0, 0x07);
        } else {
            VidFuelleAttr(sx, sy, sw, sh, schattenAttr);
        }
    };
    if (x + w < SCHIRM_SPALTEN) {
        // The fills do not clip, so the strip is cut here: one column when only column 79 is left,
        // and one row less when the window reaches the last row, because the strip starts one row
        // lower.
        const uint16_t breite = x + w == SCHIRM_SPALTEN - 1 ? 1 : 2;
        const uint16_t hoehe = y + h == SCHIRM_ZEILEN ? h - 1 : h;
        streifen(x + w, y + 1, breite, hoehe);
    }
    if (y + h < SCHIRM_ZEILEN && w > 2) streifen(x + 2, y + h, w - 2, 1);
}
