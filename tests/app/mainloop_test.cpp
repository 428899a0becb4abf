/*
 * Drives the installer with scripted keys and mouse steps, from start-up through the main loop to
 * its end. Steps are queued first and run later, when the installer asks for input, so an
 * expectation about a moment in between has to sit in a queued call. Running out of steps ends the
 * loop by an exception, which tells a used-up script from a program that ended by itself.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/installer.h"
#include "app/installer_fixture.h"
#include "app/menus.h"
#include "menu/menu.h"
#include "menu/menu_session_util.h"
#include "platform/dos/dos.h"
#include "platform/pc/pc.h"
#include "platform/script/script_host.h"

namespace {

namespace fs = std::filesystem;
using namespace installer_test;

class MainLoopTest : public ::testing::Test {
  protected:
    MainLoopTest() : pc_(laufwerke_.config()) { eingabeNeustart(); }
    ~MainLoopTest() override { eingabeNeustart(); }
    // Must stand before pc_, whose constructor takes the drive configuration from it. Members are
    // destroyed in reverse order, so the temporary folder goes only after the machine.
    Laufwerke laufwerke_;
    Maschine pc_;
};

TEST_F(MainLoopTest, TheReaderDeliversTheChosenIdentifiersAfterStartUp) {
    starten(pc_.host, "C:\\KALDO\\INSTALL.EXE");
    // Down steps over the separator: four of them from ID_FLOPPY reach ID_MOUSE_SPEED, the fifth
    // entry. Up from the first entry wraps to the last, ID_PALETTE.
    pc_.host.steps(
        "F10 Right Enter Enter "
        "F10 Right Enter Down Enter "
        "F10 Right Enter Down Down Enter "
        "F10 Right Enter Down Down Down Enter "
        "F10 Right Enter Down Down Down Down Enter "
        "F10 Right Enter Up Enter "
        "F10 Right Right Enter Down Down Down Down Enter");
    EXPECT_EQ(wahlen(eingaben()),
              (std::vector<uint16_t>{ID_FLOPPY, ID_HARD_DISK, ID_SOURCE_DIR, ID_TARGET_DIR,
                                     ID_MOUSE_SPEED, ID_PALETTE, ID_ABOUT}));
}

TEST_F(MainLoopTest, EventsWithoutAMeaningLeaveTheScreenAsItWas) {
    starten(pc_.host, "C:\\KALDO\\INSTALL.EXE");
    int code = -1;
    // This first run lets the loop draw its idle screen, status line included, so the snapshot
    // below is the state that must come back.
    pc_.host.ticks(0);
    ASSERT_TRUE(laeuftBisSkriptEnde(&code));
    const std::string vorher = pc_.host.screen(true);
    // Every item has its command and its own tests; what remains for the loop to drop: a key
    // and a click on the desktop while no documentation is shown, and the help menu opened
    // and closed.
    pc_.host.steps("F1 Esc x press:40,12 release:40,12");
    pc_.host.call([&] { EXPECT_EQ(pc_.host.screen(true), vorher); });
    EXPECT_TRUE(laeuftBisSkriptEnde(&code));
    EXPECT_EQ(code, -1);
    EXPECT_EQ(pc_.host.screen(true), vorher);
}

TEST(MainLoopEndTest, EndeEndsTheProgramWithABlankScreen) {
    Laufwerke laufwerke_;
    // Four ways to the last entry of the first menu: its letter, Up wrapping from the first entry,
    // a drag from the title on row 0 to the fourth entry on row 5, and Alt alone followed by End.
    for (const char* skript : {"Alt+D e", "F10 Enter Up Enter", "press:3,0 move:4,5 release:4,5",
                               "alt-down alt-up Enter End Enter"}) {
        SCOPED_TRACE(skript);
        Maschine pc(laufwerke_.config());
        eingabeNeustart();
        const pc::Cursor cursor = pc::cursor(0);
        eroeffnungSchliessen(pc.host);
        pc.host.steps(skript);
        char pfad[] = "C:\\KALDO\\INSTALL.EXE";
        char* argv[] = {pfad, nullptr};
        int code = -1;
        // A script that failed to end the program would run dry and throw here; done() then shows
        // that no step was left over.
        EXPECT_NO_THROW(code = InstallerMain(1, argv));
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(pc.host.done());
        for (int y = 0; y < 25; ++y) {
            for (int x = 0; x < 80; ++x) {
                ASSERT_EQ(pc.host.ch(x, y), ' ') << x << "," << y;
                ASSERT_EQ(pc.host.attr(x, y), 0x07) << x << "," << y;
            }
        }
        EXPECT_EQ(aktMenuBar, MNU_KEINE);
        EXPECT_EQ(menuBars[INSTALLER_BAR].first, nullptr);
        EXPECT_EQ(pc::dos_current_drive(), 2);
        const pc::Cursor danach = pc::cursor(0);
        EXPECT_EQ((std::vector<int>{danach.row, danach.col, danach.start, danach.end}),
                  (std::vector<int>{cursor.row, cursor.col, cursor.start, cursor.end}));
    }
}

TEST_F(MainLoopTest, StatusLineFollowsTheMarkerOfItem101) {
    starten(pc_.host, "C:\\KALDO\\INSTALL.EXE");
    int code = -1;
    // The marker is set in a queued call, and the next ticks(0) gives the loop a turn to draw its
    // line before the check.
    pc_.host.ticks(0).call([] { MnuMarker(MnuMarkerArg(MARKE_SETZEN, ID_READ_INFO)); });
    pc_.host.ticks(0).call([&] { EXPECT_EQ(pc_.host.row(24), kStatusInfo); });
    // In menu mode row 24 shows the help lines; afterwards the loop's line is back.
    pc_.host.steps("F10").call(
        [&] { EXPECT_EQ(pc_.host.row(24, 0, 35), "Funktionen zum Arbeiten mit Dateien"); });
    pc_.host.key("Esc").call([&] { EXPECT_EQ(pc_.host.row(24), kStatusInfo); });
    pc_.host.call([] { MnuMarker(MnuMarkerArg(MARKE_LOESCHEN, ID_READ_INFO)); }).ticks(0);
    EXPECT_TRUE(laeuftBisSkriptEnde(&code));
    EXPECT_EQ(pc_.host.row(24), kStatusNormal);
}

TEST_F(MainLoopTest, F1OpensTheHelpMenuWhileItsOptionIsOn) {
    starten(pc_.host, "C:\\KALDO\\INSTALL.EXE");
    int code = -1;
    pc_.host.key("F1").call([&] {
        EXPECT_EQ(offenesMenue(), "F1=Hilfe");
        EXPECT_EQ(hellerEintrag(pc_.host), "Bedienungshinweise");
    });
    pc_.host.key("Esc");
    EXPECT_TRUE(laeuftBisSkriptEnde(&code));
    EXPECT_EQ(mnuStatus, 0);
    EXPECT_EQ(pc_.host.row(24), kStatusNormal);
}

}  // namespace
