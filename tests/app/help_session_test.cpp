// The installer's help as a user meets it: the two opening screens, scrolling a page by keys
// and by mouse, "Hilfe für Hilfe", the key page, the help index and the notices of the help
// menu.
#include <gtest/gtest.h>

#include <string>

#include "app/installer.h"
#include "app/installer_fixture.h"
#include "app/menus.h"
#include "app/texts.h"
#include "menu/menu.h"
#include "menu/menu_session_util.h"
#include "platform/pc/cp437.h"
#include "platform/pc/pc.h"
#include "platform/script/script_host.h"
#include "screen/palette.h"
#include "screen/winaktiv.h"

namespace {

using namespace installer_test;

// The help window: 56 x 14 at (11, 7); title on row 8, arrows on row 9 at columns 62 and 64,
// text rows 10-17 from column 13, buttons on row 19.
constexpr int kPfeilHoch = 62, kPfeilRunter = 64, kPfeilZeile = 9;
// The index: 56 x 14 at (9, 5); title on row 6, topics on rows 8-15 from column 11.

std::string trim(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

class HelpSessionTest : public ::testing::Test {
  protected:
    HelpSessionTest() : pc_(laufwerke_.config()) { eingabeNeustart(); }
    ~HelpSessionTest() override { eingabeNeustart(); }

    pc::ScriptHost& host() { return pc_.host; }
    std::string seitenTitel() { return trim(host().row(8, 12, 54)); }
    std::string indexTitel() { return trim(host().row(6, 10, 54)); }
    // Text row r (0-7) of the help window.
    std::string textZeile(int r) { return host().row(10 + r, 13, 53); }
    // Line k of the usage page, as the window shows it (53 columns).
    static std::string nutzung(int k) {
        std::string z = pc::cp437_to_utf8(pageUsage.zeilen[k]);
        return z + std::string(53 - pc::utf8_to_cp437(z).size(), ' ');
    }
    static std::string leer() { return std::string(53, ' '); }
    size_t toene() { return pc::tone_log().size(); }
    uint8_t pfeilFarbe() { return static_cast<uint8_t>(paletteTabelle[PAL_BLAU].scrollArrow); }

    // Start-up with the script given so far, then the main loop until the script is used up.
    void laufen() {
        InstallerStart("C:\\INSTALL.EXE");
        int code = -1;
        EXPECT_TRUE(laeuftBisSkriptEnde(&code));
        EXPECT_EQ(code, -1);
    }
    // The main screen: no window open, the status line of the loop.
    void hauptschirm() {
        EXPECT_EQ(windowCount, 0);
        EXPECT_EQ(host().row(24), kStatusNormal);
        EXPECT_EQ(host().ch(40, 12), 219);
    }

    Laufwerke laufwerke_;
    Maschine pc_;
};

TEST_F(HelpSessionTest, StartShowsTheAboutNoticeThenTheUsagePageThenTheMainScreen) {
    // The about notice: 12 lines of 63 in a box of 67 x 18 at (6, 4); Esc does not close it.
    host().call([&] {
        EXPECT_EQ(windowCount, 1);
        EXPECT_EQ(host().row(14, 8, 63),
                  "         Installationsprogramm für KALDO Druckertreiber        ");
        EXPECT_EQ(host().row(20, 9, 11), "<─┘=Eingabe");
        EXPECT_EQ(host().ch(6, 4), 0xDA);
    });
    host().key("Esc").call([&] { EXPECT_EQ(host().ch(6, 4), 0xDA); });
    host().key("Enter").call([&] {
        EXPECT_EQ(windowCount, 1);
        EXPECT_EQ(seitenTitel(), "Hilfe für Bedienung des Programmes");
        EXPECT_EQ(textZeile(0), nutzung(0));
        EXPECT_EQ(trim(textZeile(0)), "Vorgehensweise zum Kopieren eines oder mehrerer");
        EXPECT_EQ(trim(textZeile(1)), "Treiber von Diskette auf Festplatte:");
        EXPECT_EQ(textZeile(7), nutzung(7));
        EXPECT_EQ(host().row(19, 14, 11), "Esc=Abbruch");
        EXPECT_EQ(host().row(19, 28, 8), "F1=Hilfe");
        // The menus wait until the page is closed.
        EXPECT_EQ(host().row(24, 0, 10), std::string(10, ' '));
    });
    // The menu keys do nothing while the page is open.
    host().key("F10").call([&] { EXPECT_EQ(seitenTitel(), "Hilfe für Bedienung des Programmes"); });
    host().key("Esc").ticks(0).call([&] { hauptschirm(); });
    laufen();
    EXPECT_EQ(mnuStatus, 0);
}

TEST_F(HelpSessionTest, ThePageScrollsToItsEndAndBackAndTheArrowsFollow) {
    eroeffnungSchliessen(host());  // the page of the start is the page under test
    laufen();
    int code = -1;
    host().steps("Alt+H b").call([&] {
        EXPECT_EQ(seitenTitel(), "Hilfe für Bedienung des Programmes");
        EXPECT_EQ(host().ch(kPfeilHoch, kPfeilZeile), 0xC4);  // at the top: no up arrow
        EXPECT_EQ(host().ch(kPfeilRunter, kPfeilZeile), 25);
        EXPECT_EQ(host().attr(kPfeilRunter, kPfeilZeile), pfeilFarbe());
    });
    host().key("Up").call([&] { EXPECT_EQ(textZeile(0), nutzung(0)); });
    host().key("Down").call([&] {
        EXPECT_EQ(textZeile(0), nutzung(1));
        EXPECT_EQ(textZeile(7), nutzung(8));
        EXPECT_EQ(host().ch(kPfeilHoch, kPfeilZeile), 24);
        EXPECT_EQ(host().attr(kPfeilHoch, kPfeilZeile), pfeilFarbe());
    });
    // End: the last five lines stand at the top, the rows below them blank.
    host().key("End").call([&] {
        EXPECT_EQ(trim(textZeile(2)), "Zu den jeweiligen Funktionen erhalten Sie mit der");
        EXPECT_EQ(trim(textZeile(3)), "Funktionstaste F1 einen Hilfstext angezeigt.");
        for (int r = 4; r < 8; ++r)
            EXPECT_EQ(textZeile(r), leer()) << r;
        EXPECT_EQ(host().ch(kPfeilRunter, kPfeilZeile), 0xC4);
        EXPECT_EQ(host().ch(kPfeilHoch, kPfeilZeile), 24);
    });
    host().key("Down").call([&] {
        EXPECT_EQ(trim(textZeile(2)), "Zu den jeweiligen Funktionen erhalten Sie mit der");
    });
    host().key("Up").call([&] {
        EXPECT_EQ(trim(textZeile(3)), "Zu den jeweiligen Funktionen erhalten Sie mit der");
        EXPECT_EQ(host().ch(kPfeilRunter, kPfeilZeile), 25);
    });
    host().key("Home").call([&] {
        EXPECT_EQ(textZeile(0), nutzung(0));
        EXPECT_EQ(textZeile(7), nutzung(7));
        EXPECT_EQ(host().ch(kPfeilHoch, kPfeilZeile), 0xC4);
    });
    host().key("Esc").ticks(0).call([&] { hauptschirm(); });
    const size_t vorher = toene();
    EXPECT_TRUE(laeuftBisSkriptEnde(&code));
    // Up at the top and Down at the end beeped: the warning tone on and off, twice.
    EXPECT_EQ(toene() - vorher, 4u);
}

TEST_F(HelpSessionTest, AClickAndAHeldPressOnTheArrowsScrollByTheClock) {
    eroeffnungSchliessen(host());
    laufen();
    int code = -1;
    host().steps("Alt+H b");
    host().steps("press:64,9 release:64,9").call([&] { EXPECT_EQ(textZeile(0), nutzung(1)); });
    // Held: one line at once, the next after 6 ticks, then one a tick.
    host().steps("press:64,9").call([&] { EXPECT_EQ(textZeile(0), nutzung(2)); });
    host().ticks(5).call([&] { EXPECT_EQ(textZeile(0), nutzung(2)); });
    host().ticks(1).call([&] { EXPECT_EQ(textZeile(0), nutzung(3)); });
    host().ticks(1).call([&] { EXPECT_EQ(textZeile(0), nutzung(4)); });
    host().ticks(1).call([&] { EXPECT_EQ(textZeile(0), nutzung(5)); });
    host().steps("release:64,9 ticks:3").call([&] { EXPECT_EQ(textZeile(0), nutzung(5)); });
    // The up arrow the same way back.
    host().steps("press:62,9").call([&] { EXPECT_EQ(textZeile(0), nutzung(4)); });
    host().ticks(6).call([&] { EXPECT_EQ(textZeile(0), nutzung(3)); });
    host().steps("release:62,9");
    // F1 opens "Hilfe für Hilfe" two cells right of and below the window; Esc comes back to
    // the page where it stood.
    host().key("F1").call([&] {
        EXPECT_EQ(trim(host().row(10, 14, 54)), "Hilfe für Hilfe");
        EXPECT_EQ(host().row(12, 15, 46), "    Folgende Tasten stehen zu Ihrer Verfügung:");
        EXPECT_EQ(host().row(21, 16, 11), "Esc=Abbruch");
    });
    host().key("Esc").call([&] {
        EXPECT_EQ(windowCount, 1);
        EXPECT_EQ(textZeile(0), nutzung(3));
    });
    // The F1 button does the same.
    host().steps("press:30,19 release:30,19").call([&] {
        EXPECT_EQ(trim(host().row(10, 14, 54)), "Hilfe für Hilfe");
    });
    host().steps("press:20,21 release:20,21").call([&] { EXPECT_EQ(windowCount, 1); });
    host().steps("press:16,19 release:16,19").ticks(0).call([&] { hauptschirm(); });
    EXPECT_TRUE(laeuftBisSkriptEnde(&code));
}

TEST_F(HelpSessionTest, F9AndTheItemsOfTheHelpMenuOpenTheirPagesAndNotices) {
    eroeffnungSchliessen(host());
    laufen();
    int code = -1;
    host().key("F9").call([&] { EXPECT_EQ(seitenTitel(), "Hilfe für Tastenbelegung"); });
    host().key("Esc").steps("Alt+H t").call([&] {
        EXPECT_EQ(seitenTitel(), "Hilfe für Tastenbelegung");
        EXPECT_EQ(textZeile(0), "  ■  [F10], [Alt] oder " + std::string(30, ' '));
    });
    host().key("Esc").steps("Alt+H b").call(
        [&] { EXPECT_EQ(seitenTitel(), "Hilfe für Bedienung des Programmes"); });
    // "Über": the about notice again; "Hotline": 15 lines in a box at (7, 2).
    host().key("Esc").steps("Alt+H r").call([&] {
        EXPECT_EQ(host().row(14, 8, 63),
                  "         Installationsprogramm für KALDO Druckertreiber        ");
    });
    host().key("Enter").steps("Alt+H l").call([&] {
        EXPECT_EQ(windowCount, 1);
        EXPECT_EQ(host().row(14, 9, 53), "Bei eventuellen Rückfragen wenden Sie sich bitte an: ");
    });
    host().key("Enter").ticks(0).call([&] { hauptschirm(); });
    EXPECT_TRUE(laeuftBisSkriptEnde(&code));
}

TEST_F(HelpSessionTest, TheIndexOpensTheChosenTopicsPageAndCancellingSaysSo) {
    eroeffnungSchliessen(host());
    laufen();
    int code = -1;
    // Alt+F1: the index; a double click on the second topic opens "Hilfe für Treiber kopieren".
    host().key("Alt+F1").call([&] {
        EXPECT_EQ(indexTitel(), "Index der Hilfsbildschirme");
        EXPECT_EQ(host().row(8, 11, 23), " ■  Dokumentation lesen");
        EXPECT_EQ(host().row(15, 11, 22), " ■  Farbpalette wählen");  // the ninth is below
    });
    host().steps("press:20,9 release:20,9 press:20,9 release:20,9").call([&] {
        EXPECT_EQ(seitenTitel(), "Hilfe für Treiber kopieren");
        EXPECT_EQ(trim(textZeile(0)), "Diese Funktion kopiert den Treiber von Diskette auf");
    });
    host().key("Esc").ticks(0).call([&] { hauptschirm(); });
    // Item 31003: the index; "Betriebssystem" by keys opens the library's page 501.
    host().steps("Alt+H i").call([&] { EXPECT_EQ(indexTitel(), "Index der Hilfsbildschirme"); });
    host().steps("Down Down Enter").call([&] {
        EXPECT_EQ(seitenTitel(), "Hilfe für Betriebssystem-Befehle");
    });
    host().key("Esc");
    // Esc in the index: the cancel notice, closed by Enter.
    host().key("Alt+F1").key("Esc").call([&] {
        EXPECT_EQ(windowCount, 1);
        EXPECT_EQ(host().row(11, 25, 29), " Funktion wurde abgebrochen! ");
    });
    host().key("Enter").ticks(0).call([&] { hauptschirm(); });
    EXPECT_TRUE(laeuftBisSkriptEnde(&code));
}

TEST_F(HelpSessionTest, F1OpensTheIndexOnceTheDocumentationHasSwitchedTheHelpMenuKeyOff) {
    eroeffnungSchliessen(host());
    laufen();
    int code = -1;
    // As the documentation viewer does while it shows a document.
    host().call([] { MnuHilfeTaste(INSTALLER_BAR, 0); });
    host().key("F1").call([&] {
        EXPECT_EQ(mnuStatus, 0);
        EXPECT_EQ(indexTitel(), "Index der Hilfsbildschirme");
    });
    host().key("Esc").key("Enter").call([] { MnuHilfeTaste(INSTALLER_BAR, 1); });
    host().key("F1").call([&] {
        EXPECT_EQ(offenesMenue(), "F1=Hilfe");
        EXPECT_EQ(windowCount, 0);
    });
    host().key("Esc").ticks(0);
    EXPECT_TRUE(laeuftBisSkriptEnde(&code));
}

}  // namespace
