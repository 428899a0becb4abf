/*
 * Checks what belongs to a single window: its creation, frame, title, colours and shadow, on an
 * emulated text screen in colour and mono. Each test starts on a screen filled with one known
 * cell, so anything drawn in the wrong place stands out. Changes to a window are checked in two
 * situations: on top they are drawn at once, below another window they set status bits that are
 * worked off when it comes to the top. Refused calls are judged by the return value, by
 * letzterFehler, which the tests set back to 0 by hand, and often by the record staying unchanged.
 */
#include "screen/window.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "input/pc_fixture.h"
#include "platform/pc/memory.h"
#include "screen/palette.h"
#include "screen/region.h"
#include "screen/winaktiv.h"

namespace {

// Character in the low byte, attribute in the high byte: zelle('.', 0x1E) is 0x1E2E.
constexpr Cell zelle(uint8_t ch, uint8_t attr) {
    return static_cast<Cell>(ch | attr << 8);
}
// Has to match the fill in start() and the refills inside the tests, or the checks for untouched
// cells fail.
constexpr Cell kGrund = zelle('.', 0x1E);

// Takes absolute screen coordinates and does not check them: x must be 0 to 79 and y 0 to 24.
Cell am(int x, int y) {
    return pc::displayed_cells()[y * 80 + x];
}

std::vector<Cell> schirm() {
    return {pc::displayed_cells(), pc::displayed_cells() + 2000};
}

class WindowTest : public ::testing::Test {
  protected:
    void start(bool mono = false) {
        pc::Config c = ohneMaus();
        c.mono = mono;
        i_WinNeustart();
        // The old machine has to go before the new one is built; the window module is restarted
        // before and after the change.
        pc_.reset();
        pc_ = std::make_unique<Maschine>(c);
        i_WinNeustart();
        pc::mem_fail_nth(0);
        // Both kinds of armed allocation failure are switched off, so that a case starts with
        // working memory.
        pc::mem_fail_from(0);
        letzterFehler = 0;
        // Fills the screen directly, past the window module, once no window is left in the stack.
        VidFuelleBild('.', 0x1E);
    }
    void SetUp() override { start(); }
    void TearDown() override {
        i_WinNeustart();
        pc::mem_fail_nth(0);
        pc_.reset();
    }

    std::unique_ptr<Maschine> pc_;
};

TEST_F(WindowTest, CreationChecksTheRectangleAndDrawsNothing) {
    struct Fall {
        uint16_t x, y, w, h;
        bool ok;
    };
    // The rectangle may touch the screen's edges: 78 + 2 = 80 and 23 + 2 = 25 pass, while 1 + 80 =
    // 81 and 1 + 25 = 26 are refused.
    const Fall faelle[] = {
        {0, 1, 80, 23, true},
        {0, 0, 80, 25, true},
        {78, 23, 2, 2, true},
        {1, 0, 80, 5, false},
        {0, 1, 10, 25, false},
        // Narrower or lower than the frame: the interior size would wrap.
        {0, 0, 1, 5, false},
        {0, 0, 5, 0, false},
    };
    const std::vector<Cell> vorher = schirm();
    for (const Fall& f : faelle) {
        letzterFehler = 0;
        const long live = pc::mem_live_blocks();
        Window* w = WinEinrichten(f.x, f.y, f.w, f.h);
        EXPECT_EQ(w != nullptr, f.ok) << f.x << "," << f.y << " " << f.w << "x" << f.h;
        EXPECT_EQ(letzterFehler, f.ok ? 0 : 2);
        // Creation takes one block for the record; a refused rectangle must leave none behind.
        EXPECT_EQ(pc::mem_live_blocks(), live + (f.ok ? 1 : 0));
        if (w != nullptr) {
            EXPECT_EQ(WinEntfernen(w), 1);
        }
    }
    // Holds for the removals as well: freeing a window that was never shown must not put any
    // background back.
    EXPECT_EQ(schirm(), vorher);
}

TEST_F(WindowTest, NewRecordDefaultsFollowTheDisplay) {
    struct Fall {
        bool mono;
        uint16_t titel, rahmen, innen, start, ende;
    };
    for (const Fall f :
         {Fall{false, 0x71, 0x71, 0x70, 6, 7}, Fall{true, 0x07, 0x07, 0x07, 11, 12}}) {
        start(f.mono);
        Window* w = WinEinrichten(10, 5, 20, 8);
        ASSERT_NE(w, nullptr);
        // Compared byte by byte in memory order, so the test fixes the layout and not just the
        // number; on a little-endian machine the value is 0x4B52.
        uint8_t kennung[2];
        std::memcpy(kennung, &w->magic, 2);
        EXPECT_EQ(kennung[0], 0x52);  // 'R'
        EXPECT_EQ(kennung[1], 0x4B);  // 'K'
        EXPECT_EQ(w->x, 10);
        EXPECT_EQ(w->y, 5);
        EXPECT_EQ(w->width, 20);
        EXPECT_EQ(w->height, 8);
        EXPECT_EQ(w->titleAttr, f.titel) << f.mono;
        EXPECT_EQ(w->frameAttr, f.rahmen) << f.mono;
        EXPECT_EQ(w->interiorAttr, f.innen) << f.mono;
        EXPECT_EQ(w->cursorStart, f.start) << f.mono;
        EXPECT_EQ(w->cursorEnd, f.ende) << f.mono;
        EXPECT_EQ(w->cursorX, 0);
        EXPECT_EQ(w->cursorY, 0);
        EXPECT_EQ(w->title, nullptr);
        EXPECT_EQ(w->saved, nullptr);
        EXPECT_EQ(w->overlap, 0);
        EXPECT_EQ(w->frameStyle, 0);
        EXPECT_EQ(w->titlePos, TITEL_OBEN_MITTE);
        EXPECT_EQ(w->status, 0);
        // Style and title position share the byte before the status: style low, position high.
        w->frameStyle = 13;
        w->titlePos = 5;
        // Read through memcpy because a bit-field has no address. Position 5 in the upper three
        // bits and style 13 in the lower five give 5 * 32 + 13 = 173.
        uint8_t geteilt = 0;
        std::memcpy(&geteilt, reinterpret_cast<const char*>(w) + offsetof(Window, status) - 1, 1);
        EXPECT_EQ(geteilt, 5 << 5 | 13);
        WinEntfernen(w);
    }
}

TEST_F(WindowTest, NoMemoryForTheRecord) {
    const long live = pc::mem_live_blocks();
    // Fails the next allocation and no later one, which is why the second WinEinrichten succeeds
    // without disarming anything.
    pc::mem_fail_nth(1);
    EXPECT_EQ(WinEinrichten(10, 5, 20, 8), nullptr);
    EXPECT_EQ(letzterFehler, 3);
    EXPECT_EQ(pc::mem_live_blocks(), live);
    Window* w = WinEinrichten(10, 5, 20, 8);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(WinEntfernen(w), 1);
    EXPECT_EQ(pc::mem_live_blocks(), live);
}

// Every style joins the line kinds of its sides: derived here from the DOPPELT_ bits.
TEST_F(WindowTest, SixteenFrameStylesFollowTheirDoubleSides) {
    // Corner by (horizontal side double, vertical side double).
    const uint8_t ol[2][2] = {{0xDA, 0xD6}, {0xD5, 0xC9}};
    const uint8_t orr[2][2] = {{0xBF, 0xB7}, {0xB8, 0xBB}};
    const uint8_t ul[2][2] = {{0xC0, 0xD3}, {0xD4, 0xC8}};
    const uint8_t ur[2][2] = {{0xD9, 0xBD}, {0xBE, 0xBC}};
    for (int s = 0; s < 16; ++s) {
        // The comparison turns each style bit into 0 or 1, so that it can index the tables.
        const int links = (s & DOPPELT_LINKS) != 0, unten = (s & DOPPELT_UNTEN) != 0;
        const int rechts = (s & DOPPELT_RECHTS) != 0, oben = (s & DOPPELT_OBEN) != 0;
        const uint8_t h[2] = {0xC4, 0xCD}, v[2] = {0xB3, 0xBA};
        // The order that frameStyles must keep: the corners top left, top right, bottom left,
        // bottom right, then the top, bottom, left and right lines. Style 9 gives C9 B8 D3 D9 CD
        // C4 BA B3.
        const uint8_t soll[8] = {ol[oben][links],   orr[oben][rechts], ul[unten][links],
                                 ur[unten][rechts], h[oben],           h[unten],
                                 v[links],          v[rechts]};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(frameStyles[s][i], soll[i]) << "style " << s << " char " << i;
    }
}

TEST_F(WindowTest, FrameCellsAtAbsoluteCoordinates) {
    WinRahmen(2, 3, 5, 4, 9, 0x4E);  // double top and left
    // The border of a 5 x 4 frame at (2,3): two rows of 5 and two sides of 2, 14 cells in all.
    const std::set<std::pair<int, int>> rand = {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3},
                                                {2, 4}, {6, 4}, {2, 5}, {6, 5}, {2, 6},
                                                {3, 6}, {4, 6}, {5, 6}, {6, 6}};
    // Everything off the border must keep the background, the interior included, since WinRahmen
    // draws the frame alone.
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x)
            if (!rand.count({x, y})) {
                ASSERT_EQ(am(x, y), kGrund) << x << "," << y;
            }
    EXPECT_EQ(am(2, 3), zelle(0xC9, 0x4E));
    EXPECT_EQ(am(6, 3), zelle(0xB8, 0x4E));
    EXPECT_EQ(am(2, 6), zelle(0xD3, 0x4E));
    EXPECT_EQ(am(6, 6), zelle(0xD9, 0x4E));
    EXPECT_EQ(am(4, 3), zelle(0xCD, 0x4E));
    EXPECT_EQ(am(4, 6), zelle(0xC4, 0x4E));
    EXPECT_EQ(am(2, 5), zelle(0xBA, 0x4E));
    EXPECT_EQ(am(6, 5), zelle(0xB3, 0x4E));

    VidFuelleBild('.', 0x1E);
    // The smallest frame: 2 - 2 = 0 cells lie between the corners, so the edge lines must draw
    // nothing.
    WinRahmen(0, 0, 2, 2, 0, 0x07);  // corners only
    EXPECT_EQ(am(0, 0), zelle(0xDA, 0x07));
    EXPECT_EQ(am(1, 0), zelle(0xBF, 0x07));
    EXPECT_EQ(am(0, 1), zelle(0xC0, 0x07));
    EXPECT_EQ(am(1, 1), zelle(0xD9, 0x07));
    EXPECT_EQ(am(2, 0), kGrund);
}

TEST_F(WindowTest, ShadowMustFitAndComeBeforeTheFirstShowing) {
    struct Fall {
        uint16_t x, y, w, h;
        uint16_t ergebnis, fehler;
    };
    // A shadow needs x + w + 1 <= 79 and y + h <= 24. So 19 + 5 = 24 still fits and 20 + 5 = 25
    // does not.
    const Fall faelle[] = {
        {70, 5, 8, 5, 1, 0},    // 70 + 8 + 1 = 79
        {70, 5, 9, 5, 0, 6},    // would need column 80
        {10, 19, 10, 5, 1, 0},  // shadow row 24
        {10, 20, 10, 5, 0, 6},
    };
    for (const Fall& f : faelle) {
        Window* w = WinEinrichten(f.x, f.y, f.w, f.h);
        ASSERT_NE(w, nullptr);
        letzterFehler = 0;
        EXPECT_EQ(WinSchatten(w), f.ergebnis) << f.x << "," << f.y << " " << f.w;
        EXPECT_EQ(letzterFehler, f.fehler);
        // A refused shadow must not leave the status bit set, or drawing the window would later go
        // past the edge.
        EXPECT_EQ((w->status & WS_SCHATTEN) != 0, f.ergebnis == 1);
        WinEntfernen(w);
    }

    Window* w = WinEinrichten(10, 5, 20, 8);
    ASSERT_NE(WinAktivieren(w), 0);
    EXPECT_EQ(WinSchatten(w), 0);
    EXPECT_EQ(letzterFehler, 4);
    ASSERT_EQ(WinVerbergen(w), 1);
    letzterFehler = 0;
    EXPECT_EQ(WinSchatten(w), 0);  // hidden now, but its buffer has no room for a shadow
    EXPECT_EQ(letzterFehler, 4);
    EXPECT_EQ(w->status & WS_SCHATTEN, 0);
    WinEntfernen(w);

    Window kaputt{};
    // Differs from the real magic 0x4B52 by one, so a check of the high byte alone would let it
    // through.
    kaputt.magic = 0x4B53;
    EXPECT_EQ(WinSchatten(&kaputt), 0);
    EXPECT_EQ(letzterFehler, 1);
    EXPECT_EQ(WinSchatten(nullptr), 0);
    EXPECT_EQ(WinFarben(&kaputt, 1, 1, 1), 0);
    EXPECT_EQ(WinTitel(&kaputt, "x", 0), 0);
    EXPECT_EQ(letzterFehler, 1);
    // The bare screen's record is no handle: framing or freeing it would break the stack.
    EXPECT_EQ(WinTitel(&screenWindow, "x", 0), 0);
    EXPECT_EQ(WinEntfernen(&screenWindow), 0);
    EXPECT_EQ(letzterFehler, 1);
}

TEST_F(WindowTest, TitleLengthAndPositionAreChecked) {
    Window* w = WinEinrichten(10, 5, 20, 8);
    ASSERT_EQ(WinTitel(w, "0123456789abcdef", TITEL_OBEN_LINKS), 1);  // width - 4
    EXPECT_STREQ(w->title, "0123456789abcdef");
    // 17 characters are one more than 20 - 4. The refusal must come before the old title is freed
    // or the position is changed.
    EXPECT_EQ(WinTitel(w, "0123456789abcdefg", TITEL_OBEN_RECHTS), 0);
    EXPECT_EQ(letzterFehler, 5);
    EXPECT_STREQ(w->title, "0123456789abcdef");
    EXPECT_EQ(w->titlePos, TITEL_OBEN_LINKS);
    letzterFehler = 0;
    // Positions run from 0 to 5, so 6 is the first invalid one.
    EXPECT_EQ(WinTitel(w, "neu", 6), 0);
    EXPECT_EQ(letzterFehler, 4);
    EXPECT_STREQ(w->title, "0123456789abcdef");
    // The text may be the window's own title.
    EXPECT_EQ(WinTitel(w, w->title, TITEL_UNTEN_MITTE), 1);
    EXPECT_STREQ(w->title, "0123456789abcdef");
    EXPECT_EQ(w->titlePos, TITEL_UNTEN_MITTE);

    Window* schmal = WinEinrichten(0, 0, 3, 3);
    // A width of 3 leaves 3 - 4 = -1 cells, so even an empty title is refused; the subtraction
    // must not wrap to a large value.
    EXPECT_EQ(WinTitel(schmal, "", 0), 0);  // no room at all
    EXPECT_EQ(letzterFehler, 5);
    WinEntfernen(schmal);
    WinEntfernen(w);
}

TEST_F(WindowTest, TitlePositionsInTheFrame) {
    struct Fall {
        uint16_t pos;
        int spalte, zeile;
    };
    // With 5 characters in a window at x 10, width 20: left is 10 + 2 = 12, middle is 10 + (20 -
    // 5) / 2 = 17 and right is 10 + 20 - 2 - 5 = 23. The bottom row is 5 + 8 - 1 = 12.
    for (const Fall f : {Fall{0, 12, 5}, Fall{1, 17, 5}, Fall{2, 23, 5}, Fall{3, 12, 12},
                         Fall{4, 17, 12}, Fall{5, 23, 12}}) {
        VidFuelleBild('.', 0x1E);
        Window* w = WinEinrichten(10, 5, 20, 8);
        // Gives the title its own colour while the zeros leave frame and interior alone, so title
        // cells and frame cells can be told apart.
        WinFarben(w, 0x1F, 0, 0);
        ASSERT_EQ(WinTitel(w, "Titel", f.pos), 1);
        ASSERT_NE(WinAktivieren(w), 0);
        const char* t = "Titel";
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(am(f.spalte + i, f.zeile), zelle(t[i], 0x1F)) << "position " << f.pos;
        // The cells on both sides of the text must still be frame line, so no blank padding is
        // drawn around the title.
        EXPECT_EQ(am(f.spalte - 1, f.zeile), zelle(0xC4, 0x71)) << "position " << f.pos;
        EXPECT_EQ(am(f.spalte + 5, f.zeile), zelle(0xC4, 0x71)) << "position " << f.pos;
        WinEntfernen(w);
    }
}

TEST_F(WindowTest, NewTitleOnTheTopWindowWipesTheOldOne) {
    Window* w = WinEinrichten(10, 5, 20, 8);
    ASSERT_NE(WinAktivieren(w), 0);
    ASSERT_EQ(WinTitel(w, "Ein langer Titel", TITEL_OBEN_LINKS), 1);
    EXPECT_EQ(am(12, 5), zelle('E', 0x71));
    ASSERT_EQ(WinTitel(w, "Kurz", TITEL_OBEN_LINKS), 1);
    EXPECT_EQ(am(12, 5), zelle('K', 0x71));
    // The old title reached column 27 and the new one ends at 15, so the cells from 16 on must be
    // frame line again.
    for (int x = 16; x < 29; ++x)
        EXPECT_EQ(am(x, 5), zelle(0xC4, 0x71)) << x;
    EXPECT_EQ(am(29, 5), zelle(0xBF, 0x71));
}

TEST_F(WindowTest, NoMemoryForTheTitleCopyLeavesNoTitle) {
    Window* w = WinEinrichten(10, 5, 20, 8);
    ASSERT_EQ(WinTitel(w, "Alt", TITEL_OBEN_LINKS), 1);
    ASSERT_NE(WinAktivieren(w), 0);
    EXPECT_EQ(am(12, 5), zelle('A', 0x71));
    const long live = pc::mem_live_blocks();
    pc::mem_fail_nth(1);
    EXPECT_EQ(WinTitel(w, "Neu", TITEL_OBEN_RECHTS), 0);
    EXPECT_EQ(letzterFehler, 3);
    EXPECT_EQ(w->title, nullptr);
    // The position changes only together with a new title, so the failed call leaves the old one
    // in place.
    EXPECT_EQ(w->titlePos, TITEL_OBEN_LINKS);
    EXPECT_EQ(pc::mem_live_blocks(), live - 1);  // the old copy is freed
    // The frame shows no stale title.
    for (int x = 11; x < 29; ++x)
        EXPECT_EQ(am(x, 5), zelle(0xC4, 0x71)) << x;
    EXPECT_EQ(WinTitel(w, "Neu", TITEL_OBEN_RECHTS), 1);
    EXPECT_EQ(am(25, 5), zelle('N', 0x71));  // 10 + 20 - 3 - 2
}

TEST_F(WindowTest, ColoursChangeAtOnceOnTopAndLaterBelow) {
    Window* a = WinEinrichten(10, 5, 20, 8);
    ASSERT_EQ(WinTitel(a, "A", TITEL_OBEN_LINKS), 1);
    ASSERT_NE(WinAktivieren(a), 0);
    WinSchreibe(0, 0, "Inhalt");
    std::vector<Cell> vorher = schirm();

    // Zero means that a colour stays as it is; three zeros neither draw nor mark anything.
    EXPECT_EQ(WinFarben(a, 0, 0, 0), 1);
    EXPECT_EQ(schirm(), vorher);
    EXPECT_EQ(a->status & (WS_RAHMEN_NEU | WS_INNEN_NEU), 0);
    // 256 does not fit into an attribute byte. The whole call is refused, with no colour changed.
    EXPECT_EQ(WinFarben(a, 256, 0, 0), 0);
    EXPECT_EQ(letzterFehler, 4);
    EXPECT_EQ(a->titleAttr, 0x71);
    EXPECT_EQ(schirm(), vorher);

    ASSERT_EQ(WinFarben(a, 0x4E, 0x1F, 0x30), 1);
    EXPECT_EQ(am(10, 5), zelle(0xDA, 0x1F));
    EXPECT_EQ(am(12, 5), zelle('A', 0x4E));
    EXPECT_EQ(am(11, 6), zelle('I', 0x30));  // characters stay
    // The last interior cell, 10 + 20 - 2 = 28 and 5 + 8 - 2 = 11, shows that the recolouring
    // reaches the far corner.
    EXPECT_EQ(am(28, 11), zelle(' ', 0x30));
    EXPECT_EQ(outputRegion.attribute, 0x70);  // until the window next comes to the top
    EXPECT_EQ(a->status & (WS_RAHMEN_NEU | WS_INNEN_NEU), 0);

    // Below another window: only marked, drawn when it comes to the top.
    Window* b = WinEinrichten(40, 10, 20, 8);
    ASSERT_NE(WinAktivieren(b), 0);
    vorher = schirm();
    // The title attribute is 0 here, so the later title must appear with 0x4E from the previous
    // call.
    ASSERT_EQ(WinFarben(a, 0, 0x2F, 0x4F), 1);
    ASSERT_EQ(WinTitel(a, "Spaet", TITEL_OBEN_RECHTS), 1);
    EXPECT_EQ(schirm(), vorher);
    EXPECT_EQ(a->status & (WS_RAHMEN_NEU | WS_INNEN_NEU), WS_RAHMEN_NEU | WS_INNEN_NEU);
    // Removing b makes a the top window, and this is where its two marks are worked off and
    // cleared.
    ASSERT_EQ(WinEntfernen(b), 1);
    EXPECT_EQ(am(10, 5), zelle(0xDA, 0x2F));
    EXPECT_EQ(am(12, 5), zelle(0xC4, 0x2F));  // old title wiped by the redrawn frame
    EXPECT_EQ(am(23, 5), zelle('S', 0x4E));
    EXPECT_EQ(am(11, 6), zelle('I', 0x4F));
    EXPECT_EQ(outputRegion.attribute, 0x4F);
    EXPECT_EQ(a->status & (WS_RAHMEN_NEU | WS_INNEN_NEU), 0);
}

TEST_F(WindowTest, TopWindowQueries) {
    // With no window shown the answer is null and not the bare screen's record, although that one
    // fills slot 0.
    EXPECT_EQ(WinOben(), nullptr);
    EXPECT_EQ(WinIstOben(&screenWindow), 0);
    Window* a = WinEinrichten(10, 5, 20, 8);
    Window* b = WinEinrichten(40, 5, 20, 8);
    // Creating a window does not put it into the stack; only activation does.
    EXPECT_EQ(WinIstOben(a), 0);
    WinAktivieren(a);
    WinAktivieren(b);
    EXPECT_EQ(WinOben(), b);
    EXPECT_EQ(WinIstOben(b), 1);
    EXPECT_EQ(WinIstOben(a), 0);
    WinVerbergen(b);
    EXPECT_EQ(WinOben(), a);
    EXPECT_EQ(WinIstOben(b), 0);
    WinEntfernen(b);
}

// The cells of a rectangle as (column, row) pairs; a width or height of 0 gives an empty set.
std::set<std::pair<int, int>> zellenVon(int x, int y, int w, int h) {
    std::set<std::pair<int, int>> out;
    for (int r = y; r < y + h; ++r)
        for (int c = x; c < x + w; ++c)
            out.insert({c, r});
    return out;
}

TEST_F(WindowTest, ShadowStripsInColourAndMono) {
    struct Fall {
        const char* name;
        uint16_t x, y, w, h;
        std::set<std::pair<int, int>> soll;
    };
    // Takes the first set by value, so it can be extended and returned without touching the
    // caller's.
    auto vereint = [](std::set<std::pair<int, int>> a, const std::set<std::pair<int, int>>& b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    // At the edges the shadow is clipped instead of refused: with the window's right edge at 78
    // one column of the strip remains, at 79 none. A window that ends in row 24 has no bottom
    // strip and a side strip of 5 rows instead of 6.
    const Fall faelle[] = {
        {"middle", 10, 5, 20, 6, vereint(zellenVon(30, 6, 2, 6), zellenVon(12, 11, 18, 1))},
        {"right edge at 78", 59, 5, 20, 6,
         vereint(zellenVon(79, 6, 1, 6), zellenVon(61, 11, 18, 1))},
        {"touching row 24", 10, 19, 20, 6, zellenVon(30, 20, 2, 5)},
        {"right edge at 79", 60, 5, 20, 6, zellenVon(62, 11, 18, 1)},
    };
    for (const bool mono : {false, true}) {
        for (const Fall& f : faelle) {
            start(mono);
            // Varied characters, so that a shadow that replaces them shows.
            for (int i = 0; i < 2000; ++i)
                VidSetzeZelle(i % 80, i / 80, 'a' + i % 26, 0x1E);
            // Called with a bare rectangle and no window, so the clipping can be tested for places
            // that WinSchatten would refuse.
            i_WinSchatten(f.x, f.y, f.w, f.h);
            EXPECT_EQ(videoModus, mono ? 7 : 3);
            for (int i = 0; i < 2000; ++i) {
                const int x = i % 80, y = i / 80;
                const Cell alt = zelle('a' + i % 26, 0x1E);
                // Colour keeps the character and sets attribute 0x08; mono replaces both with
                // character 0xB0 in 0x07. Cells outside the expected set must be unchanged.
                const Cell soll = !f.soll.count({x, y}) ? alt
                                  : mono                ? zelle(0xB0, 0x07)
                                                        : zelle('a' + i % 26, 0x08);
                ASSERT_EQ(am(x, y), soll)
                    << f.name << (mono ? " mono " : " colour ") << x << "," << y;
            }
        }
    }
}

}  // namespace
