/*
 * Runs the installer on a simulated PC, fed by a script of keys and calls, and compares what it
 * leaves on the screen, in the mouse driver, in the tone log and in installerState. A test builds
 * a Maschine on the fixture's drives, starts the program, in most cases lets its loop run until
 * the script is used up, and then reads the results back. The simulated machine and installerState
 * are reached globally, so the Maschine has to exist before the start-up and outlive the checks.
 * The shutdown tests call ShutDown themselves.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/installer.h"
#include "app/installer_fixture.h"
#include "input/pc_fixture.h"
#include "platform/dos/dos.h"
#include "platform/pc/cp437.h"
#include "platform/script/script_host.h"

namespace {

namespace fs = std::filesystem;
using namespace installer_test;

// Drive 0 means the current drive here, unlike in dos_select_drive, where 0 is A:. The zeroed
// buffer gives an empty string if a failing call writes nothing.
std::string aktuellesVerzeichnis() {
    char puffer[80] = {};
    EXPECT_EQ(pc::dos_get_cwd(0, puffer, sizeof puffer), pc::kDosOk);
    return puffer;
}

// Every cell of rows [von, bis) holds this character and attribute.
::testing::AssertionResult zeilenGefuellt(const pc::ScriptHost& host, int von, int bis,
                                          uint8_t zeichen, uint8_t attr) {
    for (int y = von; y < bis; ++y) {
        for (int x = 0; x < 80; ++x) {
            if (host.ch(x, y) != zeichen || host.attr(x, y) != attr) {
                // int{} makes the bytes print as numbers, not characters. std::hex comes after the
                // character code, so that one is decimal and the attribute is hexadecimal.
                return ::testing::AssertionFailure()
                       << "cell (" << x << ", " << y << ") is " << int{host.ch(x, y)} << "/"
                       << std::hex << int{host.attr(x, y)};
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Holds the drives alone: each test needs its own configuration and so builds its own Maschine,
// which as a local is gone before the directories behind the drives are.
class SpineTest : public ::testing::Test {
  protected:
    Laufwerke laufwerke_;
};

TEST_F(SpineTest, EntryShowsDesktopAndStatusLineAndBeepsOnCtrlC) {
    Maschine pc_(laufwerke_.config("C:\\TREIBER"));
    const pc::Cursor cursor = pc::cursor(0);
    eroeffnungSchliessen(pc_.host);
    pc_.host.key("Ctrl+C").key("x").key("F5");
    char pfad[] = "C:\\KALDO\\INSTALL.EXE";
    char* argv[] = {pfad, nullptr};
    // Taken before the start, as the lower bound for the tick of the first tone.
    const uint32_t t0 = pc_.host.now();
    // The loop only ends through the menus; here it ends when the script is used up.
    EXPECT_THROW(InstallerMain(1, argv), pc::ScriptEnd);

    // Row 0 belongs to the menu bar once the menus are registered.
    EXPECT_TRUE(zeilenGefuellt(pc_.host, 1, 24, 219, 0x01));
    EXPECT_EQ(pc_.host.row(24), kStatusNormal);
    for (int x = 0; x < 80; ++x)
        ASSERT_EQ(pc_.host.attr(x, 24), 0x71) << x;  // blue statusLine

    // The driver ANDs the cell with the screen mask and XORs the cursor mask: with 0 and 04B2h
    // each cell under the pointer shows character B2h in attribute 04h, whatever was there.
    const pc::MouseView maus = pc::mouse_view();
    EXPECT_TRUE(maus.software_cursor);
    EXPECT_EQ(maus.screen_mask, 0);
    EXPECT_EQ(maus.cursor_mask, 0x04B2);
    EXPECT_EQ(maus.counter, 0);  // shown
    EXPECT_EQ(maus.x, 0);
    EXPECT_EQ(maus.y, 0);

    // Ctrl+C sounds the fixed beep once; the other keys do nothing yet.
    ASSERT_EQ(pc::tone_log().size(), 2u);
    // Frequency 0 ends the tone, so one beep makes two entries, here two ticks apart.
    EXPECT_EQ(pc::tone_log()[0].frequency, 200u);
    EXPECT_EQ(pc::tone_log()[1].frequency, 0u);
    EXPECT_EQ(pc::tone_log()[1].tick - pc::tone_log()[0].tick, 2u);
    EXPECT_GE(pc::tone_log()[0].tick, t0);

    EXPECT_EQ(installerState.startDrive, 2);
    EXPECT_EQ(installerState.floppyIndex, 0);
    EXPECT_STREQ(installerState.startDir, "C:\\TREIBER");
    EXPECT_EQ(installerState.docOwner, 0);
    EXPECT_EQ(installerState.sourcePath[0], 0);
    // The text cursor is hidden while the program runs; its position stays.
    const pc::Cursor danach = pc::cursor(0);
    EXPECT_EQ((std::vector<int>{danach.row, danach.col}),
              (std::vector<int>{cursor.row, cursor.col}));
    EXPECT_FALSE(pc::cursor_visible());
}

TEST_F(SpineTest, MonochromeDesktopStatusRowAndPointer) {
    Maschine pc_(laufwerke_.config("C:\\", true));
    starten(pc_.host, "INSTALL.EXE");
    EXPECT_TRUE(zeilenGefuellt(pc_.host, 1, 24, 219, 0x07));
    // Looked at before the first pass of the loop: start-up leaves solid blocks in row 24, and the
    // text comes with the loop.
    EXPECT_TRUE(zeilenGefuellt(pc_.host, 24, 25, 219, 0x70));  // mono statusLine
    EXPECT_EQ(pc::mouse_view().cursor_mask, 0x0CB2);
    pc_.host.ticks(0);
    int code = -1;
    EXPECT_TRUE(laeuftBisSkriptEnde(&code));
    EXPECT_EQ(pc_.host.row(24), kStatusNormal);
    EXPECT_EQ(pc_.host.attr(0, 24), 0x70);  // the line keeps the row's attributes
}

TEST_F(SpineTest, FloppyIndexFollowsTheStartDrive) {
    struct Fall {
        const char* start;
        uint16_t laufwerk, index;
    };
    // C: gives index 0 just as A: does, so the index alone does not tell whether the start drive
    // was a floppy.
    for (const Fall f : {Fall{"A:\\", 0, 0}, Fall{"B:\\", 1, 1}, Fall{"C:\\", 2, 0}}) {
        Maschine pc_(laufwerke_.config(f.start));
        starten(pc_.host, "INSTALL.EXE");
        EXPECT_EQ(installerState.startDrive, f.laufwerk) << f.start;
        EXPECT_EQ(installerState.floppyIndex, f.index) << f.start;
        EXPECT_EQ(installerState.startDir, std::string(f.start)) << f.start;
    }
}

TEST_F(SpineTest, StatusLineIsRewrittenOnEveryPass) {
    Maschine pc_(laufwerke_.config("C:\\"));
    starten(pc_.host, "INSTALL.EXE");
    int code = -1;
    // The call spoils row 24 between two passes. The ticks(0) after it keeps the script going, so
    // that another pass can write the line again.
    pc_.host.ticks(0).call([] { VidSchreibe(0, 24, "Bitte waehlen Sie ein Laufwerk"); });
    pc_.host.ticks(0);
    EXPECT_TRUE(laeuftBisSkriptEnde(&code));
    EXPECT_EQ(pc_.host.row(24), kStatusNormal);
    EXPECT_EQ(code, -1);  // nothing ended the loop
}

TEST_F(SpineTest, ShutDownRestoresDriveAndDirectoryAndClearsTheScreen) {
    Maschine pc_(laufwerke_.config("C:\\TREIBER"));
    const pc::Cursor cursor = pc::cursor(0);
    starten(pc_.host, "INSTALL.EXE");
    // As the driver copy leaves it: another drive current, another directory on C:.
    ASSERT_EQ(pc::dos_chdir("C:\\"), pc::kDosOk);
    pc::dos_select_drive(0);
    ASSERT_EQ(pc::dos_current_drive(), 0);

    EXPECT_EQ(ShutDown(), 0);
    // Checked before the directory, because aktuellesVerzeichnis asks for whichever drive is
    // current.
    EXPECT_EQ(pc::dos_current_drive(), 2);
    EXPECT_EQ(aktuellesVerzeichnis(), "C:\\TREIBER");
    EXPECT_TRUE(zeilenGefuellt(pc_.host, 0, 25, ' ', 0x07));
    EXPECT_EQ(pc::mouse_view().counter, -1);  // hidden
    // The cursor is back where and as it was at start.
    const pc::Cursor danach = pc::cursor(0);
    EXPECT_EQ((std::vector<int>{danach.row, danach.col, danach.start, danach.end}),
              (std::vector<int>{cursor.row, cursor.col, cursor.start, cursor.end}));
    EXPECT_TRUE(pc::cursor_visible());
}

TEST_F(SpineTest, ShutDownGives255WhenTheStartDirectoryIsGone) {
    Maschine pc_(laufwerke_.config("C:\\TREIBER"));
    starten(pc_.host, "INSTALL.EXE");
    pc::dos_select_drive(1);
    // Removes the host directory behind C:\TREIBER, so that changing back to it fails while the
    // drive itself can still be selected.
    fs::remove_all(laufwerke_.wurzel / "C" / "TREIBER");
    EXPECT_EQ(ShutDown(), 255);
    EXPECT_EQ(pc::dos_current_drive(), 2);  // the drive is restored all the same
    EXPECT_TRUE(zeilenGefuellt(pc_.host, 0, 25, ' ', 0x07));
}

TEST_F(SpineTest, WithoutMouseTheSpineRunsAndNeverCallsTheDriverAgain) {
    pc::Config c = laufwerke_.config("C:\\");
    c.mouse = false;
    Maschine pc_(c);
    starten(pc_.host, "INSTALL.EXE");
    pc_.host.key("Ctrl+C");
    int code = -1;
    EXPECT_TRUE(laeuftBisSkriptEnde(&code));
    EXPECT_EQ(ShutDown(), 0);
    // Function 0 is the driver's reset and presence test. The log is read after ShutDown, so the
    // single entry covers start-up, loop and shutdown alike.
    EXPECT_EQ(pc::mouse_call_log(), std::vector<uint16_t>{0});
    EXPECT_EQ(pc::tone_log().size(), 2u);
}

}  // namespace
