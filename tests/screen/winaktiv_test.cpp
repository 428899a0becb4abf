#include "screen/winaktiv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "input/mouse.h"
#include "input/pc_fixture.h"
#include "platform/pc/memory.h"
#include "screen/region.h"
#include "screen/window.h"
#include "screen/wintext.h"

namespace {

using Schirm = std::vector<Cell>;

// A copy of the 80 x 25 = 2000 displayed cells, so a snapshot keeps its contents while later calls
// draw.
Schirm schirm() {
    return {pc::displayed_cells(), pc::displayed_cells() + 2000};
}

// The first cells where two screens differ, for a readable failure.
std::string unterschiede(const Schirm& ist, const Schirm& soll) {
    std::string out;
    int n = 0;
    // Stops after eight differences to keep the message short. Index 85 is reported as (5,1): 85 %
    // 80 = 5, 85 / 80 = 1. Both screens must hold 2000 cells.
    for (int i = 0; i < 2000 && n < 8; ++i) {
        if (ist[i] == soll[i]) continue;
        char buf[64];
        std::snprintf(buf, sizeof buf, " (%d,%d) %04X!=%04X", i % 80, i / 80, ist[i], soll[i]);
        out += buf;
        ++n;
    }
    return out;
}

// What a window looks like on its own: its image as captured while fully visible, its place
// and its shadow. The expected screen is the desktop with the images pasted in stack order.
struct Bild {
    // The key that bild() searches for. The model also reads position, size and status through the
    // window pointer, so a window passed to it must not have been freed.
    Window* w;
    // Row by row without the shadow: cell (c, r) lies at r * width + c.
    Schirm zellen;  // width x height
};

// A second, independent rendering of the shadow for the model. It does not clip, so the window
// needs two free columns on its right and one free row below.
void schatten(Schirm& s, const Window* w) {
    auto dunkel = [&s](int x, int y) {
        // Keeps the character and sets attribute 0x08. Darkening a cell twice gives the same
        // value, so crossing shadows need no special case.
        s[y * 80 + x] = static_cast<Cell>((s[y * 80 + x] & 0xFF) | 0x0800);
    };
    // The right strip starts one row below the window's top and includes the corner. For a 20 x 6
    // window at (0,0) it covers columns 20 and 21, rows 1 to 6.
    for (int y = w->y + 1; y <= w->y + w->height; ++y)
        for (int x = w->x + w->width; x <= w->x + w->width + 1; ++x)
            dunkel(x, y);
    // The bottom strip starts two columns in and stops before the right strip: columns 2 to 19 of
    // row 6 in the same example.
    for (int x = w->x + 2; x < w->x + w->width; ++x)
        dunkel(x, w->y + w->height);
}

class WinAktivTest : public ::testing::Test {
  protected:
    void start(const pc::Config& c = ohneMaus()) {
        // The window module is restarted on both sides of the machine change, once while the old
        // machine still exists and once on the new one.
        i_WinNeustart();
        // Destroys the old machine first. Without this line make_unique would build the new one
        // while the old one was still alive.
        pc_.reset();
        pc_ = std::make_unique<Maschine>(c);
        i_WinNeustart();
        // Zero disarms the allocation failure, which an earlier case may have left set; 1 makes
        // the next allocation fail.
        pc::mem_fail_nth(0);
        letzterFehler = 0;
        // Neighbouring cells differ by 7 letters and the rows cycle through six attributes, so
        // background put back in the wrong place shows up. Cell 0 is 'a' and cell 1 is 'h'; row 1
        // starts 14 letters further on, at 'o', with attribute 0x11.
        for (int i = 0; i < 2000; ++i)
            VidSetzeZelle(i % 80, i / 80, static_cast<uint8_t>('a' + (i * 7) % 26),
                          static_cast<uint8_t>(0x10 + i / 80 % 6));
        // Taken before any window opens, because every model starts from this picture.
        desktop_ = schirm();
        bilder_.clear();
    }
    void SetUp() override { start(); }
    void TearDown() override {
        i_WinNeustart();
        pc::mem_fail_nth(0);
        pc_.reset();
    }

    // A window with a shadow and its own letter in the interior, shown on top.
    Window* oeffnen(uint16_t x, uint16_t y, uint16_t w, uint16_t h, char buchstabe,
                    bool mitSchatten = true) {
        Window* f = WinEinrichten(x, y, w, h);
        EXPECT_NE(f, nullptr);
        // Has to come before the first WinAktivieren, since WinSchatten refuses a window that has
        // already been shown.
        if (mitSchatten) {
            EXPECT_EQ(WinSchatten(f), 1);
        }
        const char titel[2] = {buchstabe, 0};
        EXPECT_EQ(WinTitel(f, titel, TITEL_OBEN_LINKS), 1);
        EXPECT_NE(WinAktivieren(f), 0);
        // Output goes to the top window's interior, counted from its first cell inside the frame,
        // so this works only after WinAktivieren. The size w - 2 by h - 2 leaves the frame
        // untouched.
        WinFuelleZeichen(0, 0, w - 2, h - 2, static_cast<uint8_t>(buchstabe));
        WinSchreibe(1, 0, "Text");
        Bild b{f, {}};
        // Captured now because the window is on top and nothing covers it. The shadow lies outside
        // the rectangle and is added by the model instead.
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                b.zellen.push_back(pc::displayed_cells()[(y + r) * 80 + x + c]);
        bilder_.push_back(b);
        return f;
    }

    const Bild& bild(const Window* w) const {
        for (const Bild& b : bilder_)
            if (b.w == w) return b;
        // A missing image fails the test, but the function still has to return a reference, so it
        // hands back the first image. That needs at least one entry in bilder_.
        ADD_FAILURE() << "no image";
        return bilder_.front();
    }

    // The screen as it must look with these windows, bottom to top.
    Schirm modell(const std::vector<Window*>& reihe) const {
        Schirm s = desktop_;
        for (const Window* w : reihe) {
            const Bild& b = bild(w);
            for (int r = 0; r < w->height; ++r)
                for (int c = 0; c < w->width; ++c)
                    s[(w->y + r) * 80 + w->x + c] = b.zellen[r * w->width + c];
            // Applied right after the window's own image, so that it darkens the windows below and
            // is covered by those pasted later.
            if (w->status & WS_SCHATTEN) schatten(s, w);
        }
        return s;
    }

    // Slot 0 of the stack belongs to the bare screen and is not counted in windowCount. For {q, r,
    // p} the count is 3, with q in slot 1 and p in slot 3.
    void stapelIst(const std::vector<Window*>& reihe) {
        // ASSERT leaves only this helper, not the calling test; it keeps a wrong count from being
        // followed by misleading slot comparisons.
        ASSERT_EQ(windowCount, reihe.size());
        EXPECT_EQ(windowStack[0], &screenWindow);
        for (std::size_t k = 0; k < reihe.size(); ++k)
            EXPECT_EQ(windowStack[k + 1], reihe[k]) << "position " << k + 1;
        const Window* oben = reihe.empty() ? &screenWindow : reihe.back();
        if (oben == &screenWindow) {
            EXPECT_EQ(outputRegion.x, 0);
            EXPECT_EQ(outputRegion.width, 80);
            EXPECT_EQ(outputRegion.height, 25);
            EXPECT_EQ(outputRegion.attribute, 0x07);
        } else {
            // The output region is the interior of the top window: a 30 x 10 window at (5,3) gives
            // x 6, y 4, width 28 and height 8.
            EXPECT_EQ(outputRegion.x, oben->x + 1);
            EXPECT_EQ(outputRegion.y, oben->y + 1);
            EXPECT_EQ(outputRegion.width, oben->width - 2);
            EXPECT_EQ(outputRegion.height, oben->height - 2);
            EXPECT_EQ(outputRegion.attribute, oben->interiorAttr);
        }
    }

    void bildIst(const std::vector<Window*>& reihe, const char* was) {
        const Schirm soll = modell(reihe);
        const Schirm ist = schirm();
        // EXPECT rather than ASSERT, so the stack is still checked when the picture differs.
        EXPECT_TRUE(ist == soll) << was << ":" << unterschiede(ist, soll);
        stapelIst(reihe);
    }

    std::unique_ptr<Maschine> pc_;
    Schirm desktop_;
    std::vector<Bild> bilder_;
};

// Three windows P (bottom), Q, R (top) in three arrangements; P is brought to the front, then
// windows are hidden, shown and removed. Each window carries a marker in its shadow: a window
// that is taken off and put back loses it, one that is left alone keeps it.
TEST_F(WinAktivTest, ThreeWindowStacks) {
    struct Fall {
        const char* name;
        uint16_t p[2], q[2], r[2];        // positions; all 20 x 6 with a shadow
        // True means the window is taken off and drawn again, so its marker is expected to be
        // gone.
        bool neuP, neuQ, neuR;            // redrawn when P comes to the front
        // Bit k stands for stack position k, and bit 0 for the bare screen. In the order Q, R, P a
        // mask of 0b101 for P means that it touches the screen and R in position 2, but not Q.
        uint16_t maskeQ, maskeR, maskeP;  // overlap masks in the new order Q, R, P
        bool ohneAbseits;                 // no memory for the off-screen buffer
    };
    // In the first two cases R does not touch P, yet it is redrawn because it lies on Q, which
    // does. In the last case Q stands apart and keeps its marker although R and P are redrawn.
    const Fall faelle[] = {
        {"R on Q on P", {0, 0}, {15, 4}, {30, 8}, true, true, true, 0b1, 0b11, 0b011, false},
        {"R on Q on P, drawn on screen",
         {0, 0},
         {15, 4},
         {30, 8},
         true,
         true,
         true,
         0b1,
         0b11,
         0b011,
         true},
        {"nothing touches P",
         {0, 0},
         {30, 4},
         {45, 8},
         false,
         false,
         false,
         0b1,
         0b11,
         0b001,
         false},
        {"only R touches P", {0, 0}, {50, 0}, {15, 4}, true, false, true, 0b1, 0b01, 0b101, false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        start();
        Window* p = oeffnen(f.p[0], f.p[1], 20, 6, 'P');
        Window* q = oeffnen(f.q[0], f.q[1], 20, 6, 'Q');
        Window* r = oeffnen(f.r[0], f.r[1], 20, 6, 'R');
        bildIst({p, q, r}, "opened");

        // Marker in the first cell of each bottom shadow strip; none of them is covered.
        const std::vector<std::pair<Window*, bool>> marken = {
            {p, f.neuP}, {q, f.neuQ}, {r, f.neuR}};
        // Writes straight to the screen at absolute coordinates and changes the character alone,
        // so the shadow's attribute stays.
        for (const auto& [w, neu] : marken)
            VidSetzeZeichen(w->x + 2, w->y + w->height, '#');
        const long live = pc::mem_live_blocks();
        // The next allocation fails, yet WinAktivieren must still return 1 and produce the same
        // picture.
        if (f.ohneAbseits) pc::mem_fail_nth(1);
        ASSERT_EQ(WinAktivieren(p), 1);
        // Memory taken for the reordering must be given back before the call returns.
        EXPECT_EQ(pc::mem_live_blocks(), live);
        Schirm soll = modell({q, r, p});
        for (const auto& [w, neu] : marken) {
            Cell& c = soll[(w->y + w->height) * 80 + w->x + 2];
            // A window that was left alone still has its marker, so the model gets it too; the
            // high byte keeps the shadow's attribute.
            if (!neu) c = static_cast<Cell>((c & 0xFF00) | '#');
        }
        EXPECT_TRUE(schirm() == soll) << "to the front:" << unterschiede(schirm(), soll);
        stapelIst({q, r, p});
        EXPECT_EQ(q->overlap, f.maskeQ);
        EXPECT_EQ(r->overlap, f.maskeR);
        EXPECT_EQ(p->overlap, f.maskeP);
        // Put the picture right again where markers survived.
        const Schirm rein = modell({q, r, p});
        for (const auto& [w, neu] : marken) {
            const int i = (w->y + w->height) * 80 + w->x + 2;
            VidSetzeZeichen(i % 80, i / 80, static_cast<uint8_t>(rein[i] & 0xFF));
        }
        bildIst({q, r, p}, "markers gone");

        ASSERT_EQ(WinVerbergen(r), 1);
        bildIst({q, p}, "R hidden");
        EXPECT_EQ(r->status & (WS_AKTIV | WS_VERBORGEN), WS_VERBORGEN);
        // The mask refers to stack positions, so it is cleared when the window leaves the stack.
        EXPECT_EQ(r->overlap, 0);
        ASSERT_NE(WinAktivieren(r), 0);
        bildIst({q, p, r}, "R shown again");
        ASSERT_EQ(WinEntfernen(q), 1);
        bildIst({p, r}, "Q removed");
        ASSERT_NE(WinAktivieren(p), 0);
        bildIst({r, p}, "P to the front");
        ASSERT_EQ(WinEntfernen(r), 1);
        bildIst({p}, "R removed");
        ASSERT_EQ(WinEntfernen(p), 1);
        EXPECT_TRUE(schirm() == desktop_) << unterschiede(schirm(), desktop_);
        stapelIst({});
        EXPECT_EQ(pc::mem_live_blocks(), live - 9);  // three records, their titles and buffers
    }
}

TEST_F(WinAktivTest, HideThenShowGivesTheSameContents) {
    // A covers columns 5 to 34 and rows 3 to 12, B starts at (20,8), so they share the corner that
    // hiding A has to handle from below.
    Window* a = oeffnen(5, 3, 30, 10, 'A');
    Window* b = oeffnen(20, 8, 30, 10, 'B');
    bildIst({a, b}, "opened");
    // A is partly covered; hidden and shown again it comes back whole, with its shadow.
    ASSERT_EQ(WinVerbergen(a), 1);
    bildIst({b}, "A hidden");
    // A shown window goes on top, whatever position it had before it was hidden; hence the order
    // b, a.
    ASSERT_NE(WinAktivieren(a), 0);
    bildIst({b, a}, "A shown");
    ASSERT_EQ(WinVerbergen(a), 1);
    ASSERT_EQ(WinVerbergen(b), 1);
    EXPECT_TRUE(schirm() == desktop_);
    ASSERT_NE(WinAktivieren(b), 0);
    ASSERT_NE(WinAktivieren(a), 0);
    bildIst({b, a}, "both shown again");

    letzterFehler = 0;
    Window* c = WinEinrichten(0, 0, 10, 5);
    // A window that was never shown cannot be hidden and gives code 8.
    EXPECT_EQ(WinVerbergen(c), 0);
    EXPECT_EQ(letzterFehler, 8);
    const long live = pc::mem_live_blocks();
    EXPECT_EQ(WinEntfernen(c), 1);  // never shown: only freed
    // Without a title or a first showing the record is the sole block to free.
    EXPECT_EQ(pc::mem_live_blocks(), live - 1);
    bildIst({b, a}, "unchanged");
}

// The focus belongs to the window on top: a new window starts on its interior's first cell, and
// when windows close, are hidden or change places each gets back the focus it had.
TEST_F(WinAktivTest, EachWindowGetsItsFocusBack) {
    const auto fokus = [] { return VidHoleFokus(); };
    const auto zelle = [](int x, int y) { return y * 80 + x; };
    EXPECT_EQ(fokus(), -1);  // the bare screen has none
    VidFokus(3, 0);          // a menu title on the bar, say
    Window* a = oeffnen(5, 3, 30, 10, 'A');
    EXPECT_EQ(fokus(), zelle(6, 4));
    ASSERT_EQ(WinFokus(2, 5), 1);
    EXPECT_EQ(fokus(), zelle(8, 9));
    Window* b = oeffnen(20, 8, 30, 10, 'B');
    EXPECT_EQ(fokus(), zelle(21, 9));
    ASSERT_EQ(WinFokus(4, 1), 1);
    Window* c = oeffnen(40, 2, 20, 6, 'C', false);
    ASSERT_EQ(WinFokus(1, 1), 1);

    ASSERT_NE(WinAktivieren(a), 0);  // brought forward
    EXPECT_EQ(fokus(), zelle(8, 9));
    ASSERT_NE(WinAktivieren(c), 0);
    EXPECT_EQ(fokus(), zelle(42, 4));
    ASSERT_EQ(WinVerbergen(c), 1);  // A is on top again
    EXPECT_EQ(fokus(), zelle(8, 9));
    ASSERT_NE(WinAktivieren(c), 0);  // shown again: its own
    EXPECT_EQ(fokus(), zelle(42, 4));
    ASSERT_EQ(WinEntfernen(c), 1);
    EXPECT_EQ(fokus(), zelle(8, 9));
    ASSERT_EQ(WinEntfernen(a), 1);
    EXPECT_EQ(fokus(), zelle(25, 10));
    // Outside the region it is refused and the focus stays.
    letzterFehler = 0;
    EXPECT_EQ(WinFokus(28, 0), 0);
    EXPECT_EQ(letzterFehler, 6);
    EXPECT_EQ(fokus(), zelle(25, 10));
    ASSERT_EQ(WinEntfernen(b), 1);
    EXPECT_EQ(fokus(), zelle(3, 0));
    VidFokus(80, 0);
    EXPECT_EQ(fokus(), -1);
}

TEST_F(WinAktivTest, ActivatingTheTopWindowAgainDoesNothing) {
    start([] {
        pc::Config c;
        c.mouse = true;
        return c;
    }());
    // Must follow start(), which replaces the machine and with it the mouse state.
    MausInit();
    MausZeigen();
    Window* a = oeffnen(5, 3, 30, 10, 'A');
    const Schirm vorher = schirm();
    pc::mouse_clear_call_log();
    EXPECT_EQ(WinAktivieren(a), 1);
    EXPECT_TRUE(schirm() == vorher);
    // An empty log shows that the call returned before it hid the pointer, not merely that the
    // picture came out the same.
    EXPECT_TRUE(pc::mouse_call_log().empty());
}

TEST_F(WinAktivTest, FifteenWindowsAndASixteenth) {
    start([] {
        pc::Config c;
        c.mouse = true;
        return c;
    }());
    MausInit();
    MausZeigen();
    std::vector<Window*> reihe;
    // Each window lies 4 columns right and 1 row below the previous one. The last starts at
    // (56,14) and its shadow ends at column 65, row 18, so all fit with their shadows.
    for (int i = 0; i < 15; ++i)
        reihe.push_back(oeffnen(static_cast<uint16_t>(i * 4), static_cast<uint16_t>(i), 8, 4,
                                static_cast<char>('A' + i)));
    bildIst(reihe, "fifteen");
    // Bits 14 and 13 are the two windows directly below, bit 0 the bare screen. The window in
    // position 13 ends at column 55 and is touched through its shadow in columns 56 and 57, so
    // shadows count as overlap.
    EXPECT_EQ(reihe[14]->overlap, 0b110000000000001);  // touches the two below only

    Window* x = WinEinrichten(60, 18, 10, 5);
    const Schirm vorher = schirm();
    const long live = pc::mem_live_blocks();
    pc::mouse_clear_call_log();
    EXPECT_EQ(WinAktivieren(x), 0);
    EXPECT_EQ(letzterFehler, 7);
    EXPECT_TRUE(schirm() == vorher);
    EXPECT_EQ(pc::mem_live_blocks(), live);
    EXPECT_EQ(x->status, 0);
    EXPECT_EQ(pc::mouse_view().counter, 0);  // the pointer is shown as before
    // Driver function 2 hides the pointer and 1 shows it. The refusal must keep them paired, or
    // the pointer would stay hidden.
    EXPECT_EQ(pc::mouse_call_log(), (std::vector<uint16_t>{2, 1}));

    // One of the fifteen still comes to the front.
    ASSERT_EQ(WinAktivieren(reihe[3]), 1);
    Window* drei = reihe[3];
    // Repeats on the expected list what WinAktivieren does to the stack: the window leaves its
    // slot, those above move down, and it goes on top.
    reihe.erase(reihe.begin() + 3);
    reihe.push_back(drei);
    bildIst(reihe, "fourth to the front");
    for (auto it = reihe.rbegin(); it != reihe.rend(); ++it)
        ASSERT_EQ(WinEntfernen(*it), 1);
    EXPECT_TRUE(schirm() == desktop_);
    ASSERT_NE(WinAktivieren(x), 0);  // room again
    EXPECT_EQ(WinOben(), x);
}

TEST_F(WinAktivTest, ThePointerIsHiddenOnceForAWholeChange) {
    start([] {
        pc::Config c;
        c.mouse = true;
        return c;
    }());
    MausInit();
    MausZeigen();
    Window* a = oeffnen(5, 3, 30, 10, 'A');
    Window* b = oeffnen(20, 8, 30, 10, 'B');
    struct Schritt {
        const char* name;
        // The three operations share this signature, so one loop can run them all.
        uint16_t (*tu)(Window*);
        Window* w;
    };
    for (const Schritt& s :
         {Schritt{"to the front", WinAktivieren, a}, Schritt{"hide", WinVerbergen, a},
          Schritt{"show", WinAktivieren, a}, Schritt{"remove", WinEntfernen, b}}) {
        // Cleared before each step, so that the log holds the calls of that step alone.
        pc::mouse_clear_call_log();
        EXPECT_NE(s.tu(s.w), 0) << s.name;
        EXPECT_EQ(pc::mouse_call_log(), (std::vector<uint16_t>{2, 1})) << s.name;
        EXPECT_EQ(pc::mouse_view().counter, 0) << s.name;
    }
    // Hidden by the caller: left hidden, no driver call.
    MausVerbergen();
    pc::mouse_clear_call_log();
    EXPECT_EQ(WinEntfernen(a), 1);
    EXPECT_TRUE(pc::mouse_call_log().empty());
    // The pointer is visible at counter 0 and hidden below it; the window code must not raise what
    // the caller lowered.
    EXPECT_LT(pc::mouse_view().counter, 0);
}

TEST_F(WinAktivTest, NoMemoryForSavedAtTheFirstShowing) {
    Window* a = oeffnen(5, 3, 30, 10, 'A');  // tauschPuffer exists from here on
    Window* b = WinEinrichten(20, 8, 30, 10);
    WinSchatten(b);
    const Schirm vorher = schirm();
    const long live = pc::mem_live_blocks();
    // Armed after the record exists, so the allocation that fails is the one for the saved
    // background.
    pc::mem_fail_nth(1);
    EXPECT_EQ(WinAktivieren(b), 0);
    EXPECT_EQ(letzterFehler, 3);
    EXPECT_EQ(b->saved, nullptr);
    // Neither WS_AKTIV nor WS_VERBORGEN may be set, so the window still counts as never shown and
    // can be activated later.
    EXPECT_EQ(b->status, WS_SCHATTEN);
    EXPECT_EQ(pc::mem_live_blocks(), live);
    EXPECT_TRUE(schirm() == vorher);
    stapelIst({a});
    // It can be shown later.
    ASSERT_NE(WinAktivieren(b), 0);
    stapelIst({a, b});
    // The successful retry adds exactly one block, the saved background.
    EXPECT_EQ(pc::mem_live_blocks(), live + 1);
}

TEST_F(WinAktivTest, LastWindowGivesBackTheBareScreensCursor) {
    // Set before any window opens, so position and shape belong to the bare screen.
    VidSetzeCursor(10, 20);
    VidCursorForm(4, 7);
    Window* a = oeffnen(5, 3, 30, 10, 'A');
    pc::Cursor c = pc::cursor(0);
    EXPECT_FALSE(pc::cursor_visible());  // a new window's cursor is off
    // Bit 0x20 in the start line switches the hardware cursor off.
    EXPECT_EQ(c.start & 0x20, 0x20);
    // Moves the hardware cursor away, so that finding it at (10,20) afterwards proves it was
    // restored.
    EXPECT_EQ(WinSetzeCursor(0, 0), 1);
    ASSERT_EQ(WinEntfernen(a), 1);
    c = pc::cursor(0);
    EXPECT_EQ(c.col, 10);
    EXPECT_EQ(c.row, 20);
    EXPECT_EQ(c.start, 4);
    EXPECT_EQ(c.end, 7);
    stapelIst({});
}

TEST_F(WinAktivTest, ALowerWindowGetsItsCursorBack) {
    Window* a = oeffnen(5, 3, 30, 10, 'A');
    ASSERT_EQ(WinCursorAnzeigen(1), 1);
    EXPECT_TRUE(pc::cursor_visible());
    EXPECT_EQ(pc::cursor(0).start, 6);
    ASSERT_EQ(WinSetzeCursor(3, 2), 1);
    Window* b = oeffnen(20, 8, 30, 10, 'B');
    EXPECT_FALSE(pc::cursor_visible());
    ASSERT_EQ(WinEntfernen(b), 1);
    pc::Cursor c = pc::cursor(0);
    // Interior column 3 lies at 5 + 1 + 3 = 9 and row 2 at 3 + 1 + 2 = 6; the 1 is the frame.
    EXPECT_EQ(c.col, 9);
    EXPECT_EQ(c.row, 6);
    EXPECT_EQ(c.start, 6);
    EXPECT_EQ(c.end, 7);

    // Without WS_CURSOR the position comes back, the cursor stays off.
    ASSERT_EQ(WinCursorAnzeigen(0), 1);
    WinSetzeCursor(5, 1);
    b = oeffnen(20, 8, 30, 10, 'B');
    ASSERT_EQ(WinEntfernen(b), 1);
    c = pc::cursor(0);
    EXPECT_EQ(c.col, 11);
    EXPECT_EQ(c.row, 5);
    EXPECT_FALSE(pc::cursor_visible());
    (void)a;
}

TEST_F(WinAktivTest, CursorShapeAndVisibility) {
    oeffnen(5, 3, 30, 10, 'A');
    // Stored only while the cursor is off.
    ASSERT_EQ(WinCursorForm(2, 5), 1);
    EXPECT_FALSE(pc::cursor_visible());
    ASSERT_EQ(WinCursorAnzeigen(1), 1);
    EXPECT_EQ(pc::cursor(0).start, 2);
    EXPECT_EQ(pc::cursor(0).end, 5);
    ASSERT_EQ(WinCursorForm(0, 7), 1);  // on: shown at once
    EXPECT_EQ(pc::cursor(0).start, 0);
    // Off twice, then on: the shape from before the first switch-off.
    ASSERT_EQ(WinCursorAnzeigen(0), 1);
    EXPECT_FALSE(pc::cursor_visible());
    // The second switch-off must not store the invisible shape over the saved one, or switching on
    // would bring back no cursor.
    ASSERT_EQ(WinCursorAnzeigen(0), 1);
    ASSERT_EQ(WinCursorAnzeigen(1), 1);
    EXPECT_EQ(pc::cursor(0).start, 0);
    EXPECT_EQ(pc::cursor(0).end, 7);

    letzterFehler = 0;
    EXPECT_EQ(WinCursorForm(15, 7), 0);
    EXPECT_EQ(letzterFehler, 4);
    letzterFehler = 0;
    EXPECT_EQ(WinCursorForm(6, 15), 0);
    EXPECT_EQ(letzterFehler, 4);
    letzterFehler = 0;
    EXPECT_EQ(WinCursorAnzeigen(2), 0);
    EXPECT_EQ(letzterFehler, 4);
    // The three refused calls must leave shape and visibility as they were.
    EXPECT_EQ(pc::cursor(0).start, 0);
    EXPECT_TRUE(pc::cursor_visible());
}

TEST_F(WinAktivTest, TheBareScreensCursorSwitchedOffKeepsItsShape) {
    VidCursorForm(3, 6);
    ASSERT_EQ(WinCursorAnzeigen(0), 1);  // no window: the bare screen's cursor
    EXPECT_FALSE(pc::cursor_visible());
    // Opening and removing a window must carry the bare screen's cursor through as switched off,
    // without losing the shape 3 to 6 kept for later.
    Window* a = oeffnen(5, 3, 30, 10, 'A');
    ASSERT_EQ(WinEntfernen(a), 1);
    EXPECT_FALSE(pc::cursor_visible());
    ASSERT_EQ(WinCursorAnzeigen(1), 1);
    EXPECT_EQ(pc::cursor(0).start, 3);
    EXPECT_EQ(pc::cursor(0).end, 6);
}

TEST_F(WinAktivTest, InvalidHandles) {
    // A local record with a wrong magic. It did not come from the heap, so WinEntfernen has to
    // refuse it before freeing anything.
    Window kaputt{};
    kaputt.magic = 0x1234;
    for (uint16_t (*tu)(Window*) : {WinAktivieren, WinVerbergen, WinEntfernen}) {
        letzterFehler = 0;
        EXPECT_EQ(tu(&kaputt), 0);
        EXPECT_EQ(letzterFehler, 1);
        letzterFehler = 0;
        EXPECT_EQ(tu(nullptr), 0);
        EXPECT_EQ(letzterFehler, 1);
    }
    letzterFehler = 0;
    // The bare screen's record has to stay in slot 0, so it is refused like an invalid handle.
    EXPECT_EQ(WinAktivieren(&screenWindow), 0);
    EXPECT_EQ(WinVerbergen(&screenWindow), 0);
    EXPECT_EQ(WinEntfernen(&screenWindow), 0);
    EXPECT_EQ(letzterFehler, 1);
    stapelIst({});
}

}  // namespace
