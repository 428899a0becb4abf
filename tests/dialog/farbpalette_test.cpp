// The palette dialog over the installer's menu bar on the script host: the repaint in each
// palette, keys, presses, the monochrome display, cancel, confirmation and the bar, help, no
// window.
#include "dialog/farbpalette.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialog/hlp.h"
#include "input/sound.h"
#include "menu/menu_session_util.h"
#include "platform/pc/memory.h"
#include "screen/palette.h"
#include "screen/winaktiv.h"

namespace {

// The colours the dialog and the bar take from each palette: windowNormal, windowAccent,
// dialogTitleBar, dialogTitle, dialogHotkey, menuBar, menuNormal, as the palette table lists
// them.
struct Farben {
    uint8_t normal, knopf, titelZeile, titel, hotkey, leiste, menue;
};
const Farben kFarben[5] = {
    {0x17, 0x06, 0x70, 0x07, 0x1F, 0x70, 0x70},  // blau
    {0x70, 0x17, 0x70, 0x70, 0x74, 0x70, 0x70},  // weiss
    {0x70, 0x30, 0x70, 0x30, 0x71, 0x30, 0x30},  // kobalt
    {0x70, 0x0F, 0x70, 0x0F, 0x74, 0x70, 0x70},  // schwarz
    {0x07, 0x07, 0x70, 0x70, 0x0F, 0x70, 0x07},  // monochrom
};

// The window: frame from (9, 5) to (53, 15); title row 6, separators on rows 7 and 13, the
// options on rows 8-12 from column 19, buttons on row 14.
const char* const kOptionen[5] = {
    "( )   blaue Palette",    "( )   weisse Palette",    "( )   kobalt Palette",
    "( )   schwarze Palette", "( )   monochrom Palette",
};
const char* const kTitelZeile = "             Farbpalette wählen            ";
const char* const kKnopfZeile = "  <─┘=Eingabe   Esc=Abbruch   F1=Hilfe     ";

std::string linie(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "─";
    return s;
}

class FarbpaletteTest : public ::testing::Test {
  protected:
    void SetUp() override { start(); }
    void TearDown() override {
        i_WinNeustart();
        pc::mem_fail_nth(0);
        warnAktiv = 1;
        sitzung_.reset();
    }
    // The installer's bar on row 0 over a screen whose every cell differs from its neighbours.
    void start(bool mono = false) {
        i_WinNeustart();
        sitzung_.reset();
        pc::Config c;
        c.mono = mono;
        sitzung_ = std::make_unique<MenuSitzung>(c);
        i_WinNeustart();
        pc::mem_fail_nth(0);
        warnAktiv = 1;
        for (uint16_t y = 1; y < 25; ++y)
            for (uint16_t x = 0; x < 80; ++x)
                VidSetzeZelle(x, y, static_cast<uint8_t>('a' + (x + 2 * y) % 26),
                              static_cast<uint8_t>(0x10 + (5 * x + 3 * y) % 0x60));
        pc::tone_log_clear();
    }
    pc::ScriptHost& host() const { return sitzung_->pc.host; }

    // The dialog's result, or nothing when the script ran out while it was open.
    static std::optional<uint16_t> dialog() {
        try {
            return DlgFarbpalette();
        } catch (const pc::ScriptEnd&) {
            return std::nullopt;
        }
    }

    // The shown dialog drawn in palette p with the mark on the option of palette marke.
    void istGezeichnet(int p, int marke, const std::string& was) const {
        const Farben& f = kFarben[p];
        const pc::ScriptHost& h = host();
        EXPECT_EQ(h.ch(9, 5), 0xDA) << was;
        EXPECT_EQ(h.ch(53, 5), 0xBF) << was;
        EXPECT_EQ(h.ch(9, 15), 0xC0) << was;
        EXPECT_EQ(h.ch(53, 15), 0xD9) << was;
        for (auto [x, y] : {std::pair{9, 5}, {53, 15}, {9, 10}, {53, 10}, {30, 5}, {30, 15}})
            EXPECT_EQ(h.attr(x, y), f.normal) << was << " frame " << x << "," << y;
        // Title line: the bar, the title with a blank before and after it.
        EXPECT_EQ(h.row(6, 10, 43), kTitelZeile) << was;
        for (int x = 10; x <= 52; ++x)
            EXPECT_EQ(h.attr(x, 6), x >= 22 && x <= 41 ? f.titel : f.titelZeile) << was << " " << x;
        for (int y : {7, 13}) {
            EXPECT_EQ(h.row(y, 10, 43), linie(43)) << was;
            EXPECT_EQ(h.attr(10, y), f.normal) << was;
            EXPECT_EQ(h.attr(52, y), f.normal) << was;
        }
        for (int i = 0; i < 5; ++i) {
            std::string text = kOptionen[i];
            if (i == marke) text.replace(1, 1, "•");
            const int laenge = static_cast<int>(std::strlen(kOptionen[i]));
            EXPECT_EQ(h.row(8 + i, 10, 43),
                      std::string(9, ' ') + text + std::string(34 - laenge, ' '))
                << was << " option " << i;
            EXPECT_EQ(h.ch(20, 8 + i), i == marke ? 7 : ' ') << was << " option " << i;
            for (int x : {10, 19, 20, 24, 26, 41, 52})
                EXPECT_EQ(h.attr(x, 8 + i), f.normal) << was << " option " << i << " " << x;
            EXPECT_EQ(h.attr(25, 8 + i), f.hotkey) << was << " hotkey " << i;
        }
        EXPECT_EQ(h.row(14, 10, 43), kKnopfZeile) << was;
        for (int x = 10; x <= 52; ++x) {
            const bool knopf = (x >= 12 && x <= 22) || (x >= 26 && x <= 36) || (x >= 40 && x <= 47);
            EXPECT_EQ(h.attr(x, 14), knopf ? f.knopf : f.normal) << was << " button row " << x;
        }
    }

    // Hide (2) and show (1) calls of the mouse driver since the log was cleared.
    static std::vector<uint16_t> zeigerAufrufe() {
        std::vector<uint16_t> out;
        for (uint16_t f : pc::mouse_call_log())
            if (f == 1 || f == 2) out.push_back(f);
        return out;
    }

    std::unique_ptr<MenuSitzung> sitzung_;
};

TEST_F(FarbpaletteTest, OpensInTheCurrentPaletteAndEscGivesTheScreenBack) {
    const std::string vorher = host().screen(true);
    const long live = pc::mem_live_blocks();
    host().call([&] {
        EXPECT_EQ(windowCount, 1);
        istGezeichnet(PAL_BLAU, PAL_BLAU, "opened");
        EXPECT_EQ(host().attr(54, 6), 0x08);  // shadow
        EXPECT_EQ(host().attr(11, 16), 0x08);
        EXPECT_EQ(host().row(0).substr(0, 9), "  Datei  ");
    });
    host().key("Esc");
    EXPECT_EQ(dialog(), 0);
    EXPECT_EQ(aktPalette, PAL_BLAU);
    EXPECT_EQ(host().screen(true), vorher);
    EXPECT_EQ(windowCount, 0);
    EXPECT_EQ(pc::mem_live_blocks(), live + 1);  // tauschPuffer, from the first showing on
    EXPECT_EQ(pc::mouse_view().counter, 0);
    EXPECT_EQ(toeneGestartet(), 0u);
}

// Each hotkey in its three forms repaints the whole dialog in its palette; Esc after all of
// them still puts palette 0 and the screen under the dialog back.
TEST_F(FarbpaletteTest, EveryHotkeyRepaintsTheDialogInItsPaletteAndEscRestoresPaletteZero) {
    struct Schritt {
        const char* taste;
        int palette;
    };
    const Schritt schritte[] = {
        {"k", 2},     {"w", 1}, {"s", 3}, {"m", 4},     {"b", 0},     {"K", 2},     {"W", 1},
        {"S", 3},     {"M", 4}, {"B", 0}, {"Alt+K", 2}, {"Alt+W", 1}, {"Alt+S", 3}, {"Alt+M", 4},
        {"Alt+B", 0}, {"s", 3}, {"k", 2}, {"m", 4},     {"w", 1},
    };
    const std::string vorher = host().screen(true);
    std::string bild;
    host().call([&] { bild = host().screen(true); });
    // The palette that is already current: nothing changes on the screen.
    host().key("b");
    host().call([&] {
        EXPECT_EQ(host().screen(true), bild);
        EXPECT_EQ(aktPalette, PAL_BLAU);
    });
    for (const Schritt& s : schritte) {
        host().key(s.taste);
        host().call([&] {
            EXPECT_EQ(aktPalette, s.palette) << s.taste;
            istGezeichnet(s.palette, s.palette, s.taste);
        });
    }
    host().call([&] { bild = host().screen(true); });
    host().key("Alt+W");
    host().call([&] { EXPECT_EQ(host().screen(true), bild); });
    host().key("Esc");
    EXPECT_EQ(dialog(), 0);
    EXPECT_EQ(aktPalette, PAL_BLAU);
    EXPECT_EQ(host().screen(true), vorher);
    EXPECT_EQ(toeneGestartet(), 0u);
    // The bars keep the palette they had.
    for (const MenuBar& b : menuBars)
        EXPECT_EQ(b.flags & MB_PALETTE, 0);
}

TEST_F(FarbpaletteTest, TabDownShiftTabAndUpMoveThroughThePalettesAndBeepAtTheEnds) {
    struct Schritt {
        const char* taste;
        int palette;
        size_t toene;
    };
    const Schritt schritte[] = {
        {"Up", 0, 1},
        {"Shift+Tab", 0, 2},
        {"Down", 1, 2},
        {"Tab", 2, 2},
        {"Down", 3, 2},
        {"Tab", 4, 2},
        {"Down", 4, 3},
        {"Tab", 4, 4},
        {"Shift+Tab", 3, 4},
        {"Up", 2, 4},
        {"Up", 1, 4},
        {"Shift+Tab", 0, 4},
        {"Up", 0, 5},
        {"Down", 1, 5},
        // Any other key beeps and changes nothing.
        {"a", 1, 6},
        {"x", 1, 7},
        {"1", 1, 8},
        {"Left", 1, 9},
        {"PgDn", 1, 10},
        {"F2", 1, 11},
        {"Space", 1, 12},
    };
    for (const Schritt& s : schritte) {
        host().key(s.taste);
        host().call([&] {
            EXPECT_EQ(aktPalette, s.palette) << s.taste;
            EXPECT_EQ(toeneGestartet(), s.toene) << s.taste;
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(host().ch(20, 8 + i), i == s.palette ? 7 : ' ') << s.taste << " " << i;
            EXPECT_EQ(host().attr(9, 5), kFarben[s.palette].normal) << s.taste;
        });
    }
    // Without the warning the ends are silent.
    host().call([] { warnAktiv = 0; });
    host().steps("Up Up a Down Down Down Down Down Tab");
    host().call([] { EXPECT_EQ(aktPalette, PAL_MONO); });
    host().key("Enter");
    EXPECT_EQ(dialog(), 1);
    EXPECT_EQ(aktPalette, PAL_MONO);
    EXPECT_EQ(toeneGestartet(), 12u);
}

// Left presses on a colour display, each in a fresh dialog on palette 0.
TEST_F(FarbpaletteTest, PressesChooseOnTheOptionsBeepOnOtherRowsAndHitTheButtons) {
    constexpr int kOffen = -1;
    struct Fall {
        const char* schritte;
        int palette;  // aktPalette after the steps
        size_t toene;
        int ergebnis;  // the dialog's result, kOffen: still open
    };
    const Fall faelle[] = {
        // Each option row, at the first and the last column of the area.
        {"press:19,8 release:19,8", 0, 0, kOffen},
        {"press:19,9 release:19,9", 1, 0, kOffen},
        {"press:41,9 release:41,9", 1, 0, kOffen},
        {"press:19,10 release:19,10", 2, 0, kOffen},
        {"press:41,10 release:41,10", 2, 0, kOffen},
        {"press:30,11 release:30,11", 3, 0, kOffen},
        {"press:19,12 release:19,12", 4, 0, kOffen},
        {"press:41,12 release:41,12", 4, 0, kOffen},
        {"press:41,12 release:41,12 press:41,8 release:41,8", 0, 0, kOffen},
        // Beside the options, on them or on any row: nothing.
        {"press:18,10 release:18,10", 0, 0, kOffen},
        {"press:42,10 release:42,10", 0, 0, kOffen},
        {"press:10,12 release:10,12", 0, 0, kOffen},
        {"press:52,9 release:52,9", 0, 0, kOffen},
        {"press:5,3 release:5,3", 0, 0, kOffen},
        {"press:60,20 release:60,20", 0, 0, kOffen},
        // The columns of the options on other rows: a beep.
        {"press:19,7 release:19,7", 0, 1, kOffen},
        {"press:41,13 release:41,13", 0, 1, kOffen},
        {"press:30,6 release:30,6", 0, 1, kOffen},
        {"press:30,5 release:30,5", 0, 1, kOffen},
        {"press:30,15 release:30,15", 0, 1, kOffen},
        {"press:25,2 release:25,2", 0, 1, kOffen},
        {"press:25,0 release:25,0", 0, 1, kOffen},
        // The button row beside the buttons: nothing.
        {"press:11,14 release:11,14", 0, 0, kOffen},
        {"press:23,14 release:23,14", 0, 0, kOffen},
        {"press:25,14 release:25,14", 0, 0, kOffen},
        {"press:37,14 release:37,14", 0, 0, kOffen},
        {"press:39,14 release:39,14", 0, 0, kOffen},
        {"press:48,14 release:48,14", 0, 0, kOffen},
        // Right presses choose nothing and hit no button.
        {"press:30,10,2 release:30,10", 0, 0, kOffen},
        {"press:12,14,2 release:12,14", 0, 0, kOffen},
        // Eingabe and Esc, first and last column.
        {"press:41,11 release:41,11 press:12,14", 3, 0, 1},
        {"press:41,11 release:41,11 press:22,14", 3, 0, 1},
        {"press:19,10 release:19,10 press:26,14", 0, 0, 0},
        {"press:19,10 release:19,10 press:36,14", 0, 0, 0},
    };
    for (const Fall& f : faelle) {
        start();
        const std::string vorher = host().screen(true);
        host().steps(f.schritte);
        if (f.ergebnis == kOffen) {
            host().call([&] {
                EXPECT_EQ(windowCount, 1) << f.schritte;
                EXPECT_EQ(aktPalette, f.palette) << f.schritte;
                istGezeichnet(f.palette, f.palette, f.schritte);
                EXPECT_EQ(toeneGestartet(), f.toene) << f.schritte;
            });
            host().key("Esc");
            EXPECT_EQ(dialog(), 0) << f.schritte;
            EXPECT_EQ(aktPalette, PAL_BLAU) << f.schritte;
        } else {
            EXPECT_EQ(dialog(), f.ergebnis) << f.schritte;
            EXPECT_EQ(aktPalette, f.palette) << f.schritte;
            EXPECT_EQ(toeneGestartet(), f.toene) << f.schritte;
            EXPECT_EQ(windowCount, 0) << f.schritte;
        }
        if (f.ergebnis != 1) {
            EXPECT_EQ(host().screen(true), vorher) << f.schritte;
        }
    }
}

// On a monochrome display only the monochrome palette can be chosen: the other hotkeys do
// nothing, every press off the button row and every move beeps.
TEST_F(FarbpaletteTest, MonochromeDisplayKeepsTheMonochromePalette) {
    start(true);
    const std::string vorher = host().screen(true);
    std::string bild;
    host().call([&] {
        EXPECT_EQ(dlgPaletteWaehlbar, 0);
        EXPECT_EQ(aktPalette, PAL_MONO);
        istGezeichnet(PAL_MONO, PAL_MONO, "mono");
        bild = host().screen(true);
    });
    struct Schritt {
        const char* schritte;
        size_t toene;
    };
    const Schritt schritte[] = {
        {"b", 0},
        {"B", 0},
        {"Alt+B", 0},
        {"w", 0},
        {"W", 0},
        {"Alt+W", 0},
        {"k", 0},
        {"K", 0},
        {"Alt+K", 0},
        {"s", 0},
        {"S", 0},
        {"Alt+S", 0},
        {"m", 0},
        {"M", 0},
        {"Alt+M", 0},
        {"Tab", 1},
        {"Down", 2},
        {"Up", 3},
        {"Shift+Tab", 4},
        {"a", 5},
        {"press:19,8 release:19,8", 6},
        {"press:41,10 release:41,10", 7},
        {"press:19,12 release:19,12", 8},
        {"press:5,10 release:5,10", 9},
        {"press:60,2 release:60,2", 10},
        {"press:11,14 release:11,14", 10},
        {"press:48,14 release:48,14", 10},
    };
    for (const Schritt& s : schritte) {
        host().steps(s.schritte);
        host().call([&] {
            EXPECT_EQ(aktPalette, PAL_MONO) << s.schritte;
            EXPECT_EQ(toeneGestartet(), s.toene) << s.schritte;
            EXPECT_EQ(host().screen(true), bild) << s.schritte;
        });
    }
    host().key("Enter");
    EXPECT_EQ(dialog(), 1);
    EXPECT_EQ(aktPalette, PAL_MONO);
    EXPECT_EQ(host().screen(true), vorher);
    EXPECT_EQ(dlgPaletteWaehlbar, 0);
    // A second run is just as limited.
    host().steps("k Down Enter");
    EXPECT_EQ(dialog(), 1);
    EXPECT_EQ(aktPalette, PAL_MONO);
    EXPECT_EQ(toeneGestartet(), 11u);
}

// The monochrome hotkeys choose palette 4 whatever the flag says, also from another palette:
// the flag cleared on a colour display.
TEST_F(FarbpaletteTest, WithTheFlagClearedTheMonochromeHotkeysStillChoose) {
    for (const char* m : {"m", "M", "Alt+M"}) {
        start();
        dlgPaletteWaehlbar = 0;
        const std::string vorher = host().screen(true);
        host().steps("k Down press:19,10 release:19,10");
        host().call([&] {
            EXPECT_EQ(aktPalette, PAL_BLAU) << m;
            EXPECT_EQ(toeneGestartet(), 2u) << m;
            istGezeichnet(PAL_BLAU, PAL_BLAU, m);
        });
        host().key(m);
        host().call([&] {
            EXPECT_EQ(aktPalette, PAL_MONO) << m;
            istGezeichnet(PAL_MONO, PAL_MONO, m);
        });
        host().key("Esc");
        EXPECT_EQ(dialog(), 0) << m;
        EXPECT_EQ(aktPalette, PAL_BLAU) << m;
        EXPECT_EQ(dlgPaletteWaehlbar, 0) << m;
        EXPECT_EQ(host().screen(true), vorher) << m;
    }
}

// A confirmed change goes into the palette bits of every bar and the bar is drawn again at
// once, the pointer hidden around the copy; the same palette confirmed leaves the bar alone.
TEST_F(FarbpaletteTest, ConfirmingANewPaletteRedrawsTheBarAtOnceTheSamePaletteDoesNot) {
    struct Fall {
        const char* vorher;
        const char* bestaetigen;
        int palette;
        bool neu;
    };
    // Those without a change first: their pointer calls are what the others add the copy to.
    const Fall faelle[] = {
        {"", "Enter", 0, false},
        {"k s m w b", "Enter", 0, false},
        {"Down Up", "press:12,14", 0, false},
        {"s b", "press:22,14", 0, false},
        {"k", "Enter", 2, true},
        {"w", "press:12,14", 1, true},
        {"s", "Enter", 3, true},
        {"m", "press:22,14", 4, true},
        {"Down Down Down Down", "Enter", 4, true},
    };
    std::map<std::string, std::vector<uint16_t>> ohneNeuzeichnen;
    for (const Fall& f : faelle) {
        start();
        const std::string was = std::string(f.vorher) + " " + f.bestaetigen;
        // An empty bar with other options: only its palette bits change.
        menuBars[7].flags = MB_SCHATTEN | MB_F1;
        std::vector<uint16_t> flagsVorher;
        for (const MenuBar& b : menuBars)
            flagsVorher.push_back(b.flags);
        ASSERT_EQ(flagsVorher[0] & MB_PALETTE, 0);
        const std::string zeile0 = host().row(0);
        // A cell that only a redraw of the bar puts right.
        VidSetzeZelle(60, 0, 'X', 0x4E);
        host().steps(f.vorher);
        host().call([] { pc::mouse_clear_call_log(); });
        host().steps(f.bestaetigen);
        EXPECT_EQ(dialog(), 1) << was;
        EXPECT_EQ(aktPalette, f.palette) << was;
        for (int b = 0; b < 10; ++b) {
            const uint16_t soll =
                f.neu ? static_cast<uint16_t>((flagsVorher[b] & ~MB_PALETTE) | f.palette << 2)
                      : flagsVorher[b];
            EXPECT_EQ(menuBars[b].flags, soll) << was << " bar " << b;
        }
        if (f.neu) {
            EXPECT_EQ(host().row(0), zeile0) << was;
            for (int x = 0; x < 80; ++x)
                EXPECT_EQ(host().attr(x, 0), kFarben[f.palette].leiste) << was << " " << x;
            std::vector<uint16_t> soll = ohneNeuzeichnen.at(f.bestaetigen);
            soll.insert(soll.end(), {2, 1});
            EXPECT_EQ(zeigerAufrufe(), soll) << was;
        } else {
            EXPECT_EQ(host().ch(60, 0), 'X') << was;
            EXPECT_EQ(host().attr(60, 0), 0x4E) << was;
            EXPECT_EQ(host().attr(2, 0), 0x70) << was;
            ohneNeuzeichnen[f.bestaetigen] = zeigerAufrufe();
        }
        EXPECT_EQ(pc::mouse_view().counter, 0) << was;
        EXPECT_EQ(toeneGestartet(), 0u) << was;
    }
}

// After the kobalt palette is confirmed the menus draw with it, and the next dialog opens in
// it with the mark on its option.
TEST_F(FarbpaletteTest, AConfirmedPaletteIsWhatTheMenusAndTheNextDialogDrawWith) {
    host().steps("k Enter");
    ASSERT_EQ(dialog(), 1);
    host().key("Alt+D");
    host().call([&] {
        ASSERT_TRUE(mnuStatus & MF_FENSTER);
        EXPECT_EQ(host().attr(0, 1), kFarben[PAL_KOBALT].menue);  // the pull-down's frame
        EXPECT_EQ(host().attr(5, 2), 0x1F);  // menuSelected of kobalt on the first item
        EXPECT_EQ(host().attr(3, 0), kFarben[PAL_KOBALT].leiste);
    });
    host().steps("Esc Esc");
    eingaben();
    host().call([&] { istGezeichnet(PAL_KOBALT, PAL_KOBALT, "again"); });
    host().key("Esc");
    EXPECT_EQ(dialog(), 0);
    EXPECT_EQ(aktPalette, PAL_KOBALT);
}

// F1 and its button show help page 500 in the highlighted palette; Esc comes back to the
// dialog as it was.
TEST_F(FarbpaletteTest, F1AndItsButtonShowPage500AndComeBack) {
    for (const char* hilfe : {"F1", "press:40,14 release:40,14", "press:47,14 release:47,14"}) {
        start();
        std::string bild;
        host().key("k");
        host().call([&] { bild = host().screen(true); });
        host().steps(hilfe);
        host().call([&] {
            EXPECT_EQ(windowCount, 2) << hilfe;
            // The help window at (11, 7), 56 x 14; title of 28 at interior column 14.
            EXPECT_EQ(host().ch(11, 7), 0xDA) << hilfe;
            EXPECT_EQ(host().attr(11, 7), kFarben[PAL_KOBALT].normal) << hilfe;
            EXPECT_EQ(host().row(8, 26, 28), "Hilfe für Farbpalette wählen") << hilfe;
            EXPECT_EQ(host().row(10, 13, 45), " Benutzen Sie diese Dialog-Box um die Farben,")
                << hilfe;
        });
        host().key("Esc");
        host().call([&] {
            EXPECT_EQ(windowCount, 1) << hilfe;
            EXPECT_EQ(host().screen(true), bild) << hilfe;
        });
        host().key("Enter");
        EXPECT_EQ(dialog(), 1) << hilfe;
        EXPECT_EQ(aktPalette, PAL_KOBALT) << hilfe;
        EXPECT_EQ(toeneGestartet(), 0u) << hilfe;
    }
}

// No window: the record, its image at the first showing, a full stack. Nothing is shown and
// nothing changes.
TEST_F(FarbpaletteTest, NoWindowGivesTwoAndChangesNothing) {
    Window* probe = WinEinrichten(0, 0, 5, 5);  // tauschPuffer from the first showing on
    ASSERT_NE(WinAktivieren(probe), 0);
    WinEntfernen(probe);
    PaletteEinrichten();
    const std::string vorher = host().screen(true);
    const long live = pc::mem_live_blocks();
    for (long n : {1L, 2L}) {
        pc::mem_fail_nth(n);
        EXPECT_EQ(dialog(), 2) << n;
        pc::mem_fail_nth(0);
        EXPECT_EQ(pc::mem_live_blocks(), live) << n;
        EXPECT_EQ(windowCount, 0) << n;
        EXPECT_EQ(host().screen(true), vorher) << n;
        EXPECT_EQ(aktPalette, PAL_BLAU) << n;
    }
    for (uint16_t i = 0; i < WIN_MAX; ++i)
        ASSERT_NE(WinAktivieren(WinEinrichten(i, 1, 3, 3)), 0);
    const std::string stapel = host().screen(true);
    const long liveVoll = pc::mem_live_blocks();
    EXPECT_EQ(dialog(), 2);
    EXPECT_EQ(pc::mem_live_blocks(), liveVoll);
    EXPECT_EQ(windowCount, WIN_MAX);
    EXPECT_EQ(host().screen(true), stapel);
    EXPECT_EQ(toeneGestartet(), 0u);
    for (const MenuBar& b : menuBars)
        EXPECT_EQ(b.flags & MB_PALETTE, 0);
}

}  // namespace
