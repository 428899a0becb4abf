/*
 * Plays mouse scripts against the installer's bar: clicks, drags and releases on titles, items,
 * frames and empty cells. Steps are queued on the host with checks in between; menueLauf() then
 * runs them and returns the final event, EVENT_WAHL for a choice or EVENT_NULL for none. While the
 * button is down the display follows the pointer; the release decides whether an item is chosen,
 * menu mode goes on or it ends. The last test hands one event to i_MnuSchritt() without a script.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/menus.h"
#include "menu/menu.h"
#include "menu/menu_session_util.h"
#include "platform/pc/pc.h"

namespace {

// Title and pull-down bits together: with the button down on a title both are set, and once the
// pointer leaves for a blank bar cell both are clear.
constexpr uint8_t kZustand = MF_TITEL | MF_FENSTER;

// Rows 1 to 23 show the desktop again: no pull-down, no shadow left behind.
::testing::AssertionResult desktopFrei(const pc::ScriptHost& host) {
    // Leaves out row 0 with the bar and row 24 with the status line. Character 219 with attribute
    // 0x01 is the fill of an untouched desktop cell.
    for (int y = 1; y < 24; ++y) {
        for (int x = 0; x < 80; ++x) {
            if (host.ch(x, y) != 219 || host.attr(x, y) != 0x01) {
                return ::testing::AssertionFailure() << "cell " << x << "," << y;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

class MnuMausTest : public ::testing::Test {
  protected:
    MenuSitzung s_;
    // Must stay below s_: members are initialised in order of declaration, and this one refers
    // into it.
    pc::ScriptHost& host_ = s_.pc.host;
};

TEST_F(MnuMausTest, ClickOnATitleOpensItsPullDownAndKeepsItOpen) {
    host_.steps("press:12,0").call([&] {
        EXPECT_EQ(mnuStatus & kZustand, kZustand);  // title highlighted above its pull-down
        EXPECT_EQ(hellerTitel(host_), "Optionen");
        EXPECT_EQ(offenesMenue(), "Optionen");
        EXPECT_EQ(host_.row(1, 7, 1), "┌");
        EXPECT_EQ(hellerEintrag(host_), "");
    });
    // The release moves the highlight from the title to the first item, and menu mode goes on
    // without a button.
    host_.steps("release:12,0").call([&] {
        EXPECT_TRUE(mnuStatus & MF_MENUE);
        EXPECT_EQ(hellerTitel(host_), "");
        EXPECT_EQ(hellerEintrag(host_), "Diskette");
    });
    // The keyboard goes on where the mouse left it.
    host_.steps("Down Enter");
    const Event e = menueLauf();
    EXPECT_EQ(e.typ, EVENT_WAHL);
    EXPECT_EQ(e.wahl, ID_HARD_DISK);
    EXPECT_EQ(mnuStatus, 0);
    EXPECT_TRUE(desktopFrei(host_));
}

// Row 1 is the upper frame edge, so items start at row 2: row 3 is the second item of "Datei" and
// row 4 the third. Column 0 is the left edge of the frame.
TEST_F(MnuMausTest, DragIntoThePullDownAndReleaseOnAnItemChoosesIt) {
    host_.steps("press:3,0 move:5,3").call([&] {
        EXPECT_EQ(hellerEintrag(host_), "Treiber kopieren");
        EXPECT_EQ(hellerTitel(host_), "");
    });
    host_.steps("move:0,3").call([&] {  // the frame takes the bar away
        EXPECT_EQ(mnuStatus & (MF_FENSTER | MF_BALKEN), MF_FENSTER);
        EXPECT_EQ(hellerEintrag(host_), "");
    });
    host_.steps("move:5,4").call([&] { EXPECT_EQ(hellerEintrag(host_), "Betriebssystem"); });
    host_.steps("release:5,4");
    const Event e = menueLauf();
    EXPECT_EQ(e.typ, EVENT_WAHL);
    EXPECT_EQ(e.wahl, ID_DOS_SHELL);
    EXPECT_EQ(e.spalte, 5);
    EXPECT_EQ(e.zeile, 4);
    EXPECT_EQ(e.maustasten, 0);
    EXPECT_EQ(mnuStatus, 0);
    EXPECT_TRUE(desktopFrei(host_));
}

TEST_F(MnuMausTest, DraggingAlongTheBarSwitchesPullDowns) {
    host_.steps("press:3,0 move:12,0").call([&] {
        EXPECT_EQ(offenesMenue(), "Optionen");
        EXPECT_EQ(hellerTitel(host_), "Optionen");
        // The pull-down of "Optionen" starts at column 7, so the seven cells to its left must be
        // desktop again.
        EXPECT_EQ(host_.row(1, 0, 8), "███████┌");  // "Datei" is gone
        EXPECT_EQ(host_.attr(0, 1), 0x01);
        EXPECT_EQ(host_.row(0, 1, 1), " ");  // and its connector
    });
    host_.steps("release:12,0").call([&] {
        EXPECT_TRUE(mnuStatus & MF_MENUE);
        EXPECT_EQ(hellerEintrag(host_), "Diskette");
    });
    host_.key("Esc");
    EXPECT_EQ(menueLauf().typ, EVENT_NULL);
}

TEST_F(MnuMausTest, LeavingTheTitleForABlankBarCellClosesThePullDown) {
    // Column 7 right of "Datei" still counts as its title, column 8 above the pull-down not.
    host_.steps("press:3,0 move:7,0").call([&] {
        EXPECT_EQ(mnuStatus & kZustand, kZustand);
        EXPECT_EQ(offenesMenue(), "Datei");
    });
    host_.steps("move:8,0").call([&] {
        EXPECT_EQ(mnuStatus & kZustand, 0);
        EXPECT_TRUE(desktopFrei(host_));
    });
    host_.steps("release:8,0");
    const Event e = menueLauf();
    EXPECT_EQ(e.typ, EVENT_NULL);
    EXPECT_EQ(mnuStatus, 0);
}

TEST_F(MnuMausTest, ReleaseOnFrameOrSeparatorHighlightsTheFirstRow) {
    for (const char* ort : {"15,6", "7,4", "37,8"}) {  // separator, left and right edge
        SCOPED_TRACE(ort);
        MenuSitzung s;
        std::string klick = std::string("press:") + ort + " release:" + ort;
        // Two Down keys first take the highlight away from the first row; only then does
        // "Diskette" show that the release put it there.
        s.pc.host.steps("F10 Right Enter Down Down").steps(klick).call([&] {
            EXPECT_TRUE(mnuStatus & MF_MENUE);
            EXPECT_EQ(offenesMenue(), "Optionen");
            EXPECT_EQ(hellerEintrag(s.pc.host), "Diskette");
        });
        s.pc.host.key("Esc");
        EXPECT_EQ(menueLauf().typ, EVENT_NULL);
    }
}

TEST_F(MnuMausTest, ClickFarFromEverythingEndsMenuMode) {
    struct Fall {
        const char* vorher;  // how menu mode was reached
        uint8_t gedrueckt;   // what is shown while the button is down
    };
    // The pull-down keeps open until the release; a title highlight goes at once.
    for (const Fall f : {Fall{"F10 Enter", MF_FENSTER}, Fall{"F10", 0}}) {
        SCOPED_TRACE(f.vorher);
        MenuSitzung s;
        s.pc.host.steps(f.vorher).steps("press:60,15").call([&] {
            EXPECT_TRUE(mnuStatus & MF_MENUE);
            // The two ways differ here: an open pull-down keeps its own bit but loses the bar,
            // while a title highlight leaves no bit behind.
            EXPECT_EQ(mnuStatus & (kZustand | MF_BALKEN), f.gedrueckt);
            EXPECT_EQ(hellerTitel(s.pc.host), "");
            EXPECT_EQ(hellerEintrag(s.pc.host), "");
        });
        // Menu mode is still on while the button is down and ends only with this release, whose
        // position the final event reports.
        s.pc.host.steps("release:60,15");
        const Event e = menueLauf();
        EXPECT_EQ(e.typ, EVENT_NULL);
        EXPECT_EQ(e.spalte, 60);
        EXPECT_EQ(e.zeile, 15);
        EXPECT_EQ(mnuStatus, 0);
        EXPECT_TRUE(desktopFrei(s.pc.host));
    }
}

TEST_F(MnuMausTest, ReleaseOnAnItemThatCannotBeChosenBeepsAndStays) {
    menuBars[INSTALLER_BAR].first->items[1].code &= static_cast<uint16_t>(~MI_WAEHLBAR);
    host_.steps("press:3,0 move:5,3 release:5,3").call([&] {
        EXPECT_TRUE(mnuStatus & MF_MENUE);
        EXPECT_EQ(offenesMenue(), "Datei");
        EXPECT_EQ(host_.attr(10, 3), blau().menuSelectedDisabled);
        EXPECT_FALSE(pc::tone_log().empty());
    });
    // The refused release leaves menu mode running, so Esc is what ends it and lets menueLauf()
    // return without a choice.
    host_.key("Esc");
    const Event e = menueLauf();
    EXPECT_EQ(e.typ, EVENT_NULL);
}

TEST_F(MnuMausTest, AClickReleasedBeforeTheFirstReadingStillKeepsThePullDownOpen) {
    // A terminal may deliver press and release together: the tracking then reads the button
    // already up. Events as the reader hands them over, pointer state set directly.
    struct Fall {
        uint16_t x;
        uint8_t vorher;  // the display before the press
        const char* offen;
    };
    for (const Fall& f :
         {Fall{12, 0, "Optionen"}, Fall{3, 0, "Datei"}, Fall{72, MF_TITEL, "F1=Hilfe"}}) {
        SCOPED_TRACE(f.x);
        MenuSitzung s;
        MKB* erster = menuBars[INSTALLER_BAR].first;
        // Sets menu mode by hand, because this test feeds i_MnuSchritt() directly and no earlier
        // event has started it.
        mnuStatus = MF_MENUE;
        MKB* m = erster;
        if (f.vorher == MF_TITEL) i_MnuTitel(&m, 0, MNU_ABSOLUT);
        // Places the pointer on the title with no button down, while the event below still reports
        // the press; that mismatch is the case under test.
        pc::mouse_host_update(f.x, 0, 0);
        Event e{};
        e.typ = EVENT_L_PRESS;
        e.maustasten = 1;
        e.spalte = f.x;
        i_MnuSchritt(&e, erster, 1);
        EXPECT_TRUE(mnuStatus & MF_MENUE);
        EXPECT_EQ(offenesMenue(), f.offen);
        EXPECT_EQ(hellerTitel(s.pc.host), "");
        EXPECT_NE(hellerEintrag(s.pc.host), "");
        EXPECT_EQ(e.typ, EVENT_NULL);
    }
}

}  // namespace
