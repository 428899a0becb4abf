// The option dialogs as the installer opens them from its "Optionen" menu: the mouse speed
// and the palette, on colour and on monochrome displays.
#include <gtest/gtest.h>

#include <string>

#include "app/installer.h"
#include "app/installer_fixture.h"
#include "dialog/maustempo.h"
#include "menu/menu.h"
#include "menu/menu_session_util.h"
#include "platform/pc/pc.h"
#include "platform/script/script_host.h"
#include "screen/palette.h"
#include "screen/winaktiv.h"

namespace {

using namespace installer_test;

std::string trim(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

class OptionsSessionTest : public ::testing::Test {
  protected:
    explicit OptionsSessionTest(bool mono = false) : pc_(laufwerke_.config("C:\\TREIBER", mono)) {
        eingabeNeustart();
        starten(pc_.host, "C:\\INSTALL.EXE");
        int code = -1;
        EXPECT_TRUE(laeuftBisSkriptEnde(&code));
    }
    ~OptionsSessionTest() override { eingabeNeustart(); }
    pc::ScriptHost& host() { return pc_.host; }
    void laufen() {
        int code = -1;
        EXPECT_TRUE(laeuftBisSkriptEnde(&code));
        EXPECT_EQ(code, -1);
    }
    // The dialogs' title row: both open at column 9, row 5.
    std::string titel() { return trim(host().row(6, 10, 43)); }
    // The attributes of the menu bar's first 12 cells ("  Datei  Opt").
    std::string leistenFarben() {
        std::string out;
        for (int x = 0; x < 12; ++x)
            out += static_cast<char>(host().attr(x, 0));
        return out;
    }

    Laufwerke laufwerke_;
    Maschine pc_;
};

TEST_F(OptionsSessionTest, MausteuerungSetsTheSpeedAndTheDriverRatiosOnEnterOnly) {
    host().steps("Alt+O m").call([&] {
        EXPECT_EQ(titel(), "Mausgeschwindigkeit");
        EXPECT_EQ(host().row(8, 27, 16), "aktuelles Tempo:");
        EXPECT_EQ(host().row(8, 47, 2), "50");
    });
    // Esc after moving: nothing changes.
    host().steps("Right Right Esc").call([&] {
        EXPECT_EQ(windowCount, 0);
        EXPECT_EQ(mausTempo, 50);
        EXPECT_EQ(pc::mouse_view().mickey_x, 8);
    });
    // 65 confirmed: r = (1495 - 14 * 65) / 95 = 6, the vertical ratio 12.
    host().steps("Alt+O m Right Right Right").call([&] { EXPECT_EQ(host().row(8, 47, 2), "65"); });
    host().key("Enter").ticks(0).call([&] {
        EXPECT_EQ(windowCount, 0);
        EXPECT_EQ(mausTempo, 65);
        EXPECT_EQ(pc::mouse_view().mickey_x, 6);
        EXPECT_EQ(pc::mouse_view().mickey_y, 12);
        EXPECT_EQ(host().row(24), kStatusNormal);
    });
    // The next opening starts from the confirmed speed.
    host().steps("Alt+O m").call([&] { EXPECT_EQ(host().row(8, 47, 2), "65"); });
    host().key("Esc");
    laufen();
}

TEST_F(OptionsSessionTest, FarbpaletteRepaintsTheMenuBarInTheConfirmedPaletteOnly) {
    const std::string blau = leistenFarben();
    EXPECT_EQ(static_cast<uint8_t>(blau[2]), paletteTabelle[PAL_BLAU].menuBar);
    host().steps("Alt+O p").call([&] {
        EXPECT_EQ(titel(), "Farbpalette wählen");
        EXPECT_EQ(host().attr(9, 5), paletteTabelle[PAL_BLAU].windowNormal);
    });
    // k: the dialog repaints in kobalt while it is open; Esc puts the blue palette back.
    host().key("k").call([&] {
        EXPECT_EQ(host().attr(9, 5), paletteTabelle[PAL_KOBALT].windowNormal);
        EXPECT_EQ(leistenFarben(), blau);  // the bar only changes on confirmation
    });
    host().key("Esc").ticks(0).call([&] {
        EXPECT_EQ(aktPalette, PAL_BLAU);
        EXPECT_EQ(leistenFarben(), blau);
    });
    // Kobalt confirmed: the bar is drawn in it at once, and so are the next pull-downs.
    host().steps("Alt+O p k Enter").ticks(0).call([&] {
        EXPECT_EQ(aktPalette, PAL_KOBALT);
        EXPECT_EQ(host().attr(2, 0), paletteTabelle[PAL_KOBALT].menuBar);
        EXPECT_EQ(host().attr(4, 0), paletteTabelle[PAL_KOBALT].menuBar);
        EXPECT_NE(leistenFarben(), blau);
    });
    host().steps("Alt+D").call(
        [&] { EXPECT_EQ(host().attr(6, 3), paletteTabelle[PAL_KOBALT].menuNormal); });
    host().key("Esc").key("Esc");
    laufen();
}

class MonoOptionsSessionTest : public OptionsSessionTest {
  protected:
    MonoOptionsSessionTest() : OptionsSessionTest(true) {}
};

TEST_F(MonoOptionsSessionTest, OnAMonochromeDisplayOnlyTheMonochromePaletteCanBeChosen) {
    const std::string mono = leistenFarben();
    host().steps("Alt+O p").call([&] {
        EXPECT_EQ(titel(), "Farbpalette wählen");
        EXPECT_EQ(aktPalette, PAL_MONO);
    });
    host().steps("b Down k Enter").ticks(0).call([&] {
        EXPECT_EQ(windowCount, 0);
        EXPECT_EQ(aktPalette, PAL_MONO);
        EXPECT_EQ(leistenFarben(), mono);
    });
    laufen();
}

}  // namespace
