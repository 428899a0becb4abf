// Notices over the installer's desktop on the script host: each kind, closed by Enter and by a
// click on its button, leaves the desktop exactly as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/installer.h"
#include "app/installer_fixture.h"
#include "dialog/dlg.h"
#include "input/pc_fixture.h"
#include "screen/winaktiv.h"
#include "screen/wintext.h"

namespace {

namespace fs = std::filesystem;

struct Laufwerk {
    fs::path wurzel;
    Laufwerk() {
        std::string vorlage = (fs::temp_directory_path() / "kaldo-notice-XXXXXX").string();
        wurzel = ::mkdtemp(vorlage.data());
    }
    ~Laufwerk() { fs::remove_all(wurzel); }
    pc::Config config() const {
        pc::Config c;
        c.drives[2] = wurzel.string();
        c.start = "C:\\";
        return c;
    }
};

// The installer up to its main loop, with one pass drawn (the status line).
void desktop(pc::ScriptHost& host) {
    installer_test::starten(host, "C:\\INSTALL.EXE");
    host.ticks(0);
    int code = -1;
    try {
        while (InstallerLoopPass(&code)) {
        }
    } catch (const pc::ScriptEnd&) {
    }
}

TEST(NoticeSessionTest, EachKindOverTheDesktopClosesAndRestoresItCellForCell) {
    const char* const zeilen[] = {"Das Laufwerk ist nicht bereit.", "Bitte eine Taste.", nullptr};
    // Two lines, the longest of 30: X = 23, Y = 9, 34 x 8, button row 15 at columns 26-36.
    struct Fall {
        uint16_t art;
        const char* schliessen;
        uint8_t rahmen, knopf;
    };
    const Fall faelle[] = {
        {DLG_NORMAL, "Enter", 0x17, 0x06},  {DLG_NORMAL, "press:31,15", 0x17, 0x06},
        {DLG_WARNUNG, "Enter", 0x60, 0x1F}, {DLG_WARNUNG, "press:26,15", 0x60, 0x1F},
        {DLG_FEHLER, "Enter", 0x4F, 0x1F},  {DLG_FEHLER, "press:36,15", 0x4F, 0x1F},
    };
    Laufwerk laufwerk;
    for (const Fall& f : faelle) {
        i_WinNeustart();
        Maschine pc_(laufwerk.config());
        desktop(pc_.host);
        ASSERT_TRUE(pc_.host.done());
        const std::string vorher = pc_.host.screen(true);
        ASSERT_EQ(pc_.host.ch(40, 12), 219);  // desktop under the notice

        pc_.host.call([&] {
            EXPECT_EQ(pc_.host.ch(23, 9), 0xDA) << f.schliessen;
            EXPECT_EQ(pc_.host.ch(56, 16), 0xD9) << f.schliessen;
            EXPECT_EQ(pc_.host.attr(23, 9), f.rahmen) << f.schliessen;
            EXPECT_EQ(pc_.host.row(11, 25, 30), zeilen[0]) << f.schliessen;
            EXPECT_EQ(pc_.host.row(12, 25, 17), zeilen[1]) << f.schliessen;
            EXPECT_EQ(pc_.host.row(15, 26, 11), "<─┘=Eingabe") << f.schliessen;
            EXPECT_EQ(pc_.host.attr(26, 15), f.knopf) << f.schliessen;
            // The shadow darkens the desktop; its blocks stay.
            EXPECT_EQ(pc_.host.ch(57, 12), 219) << f.schliessen;
            EXPECT_EQ(pc_.host.attr(57, 12), 0x08) << f.schliessen;
            // The rest of the screen is untouched: menu bar and status line.
            EXPECT_EQ(pc_.host.row(0), std::string(vorher, 0, pc_.host.row(0).size()));
        });
        // Keys and presses a notice does not take come first; they change nothing.
        pc_.host.steps("Esc a press:40,12 release:40,12 press:31,15,2 release:31,15");
        pc_.host.steps(f.schliessen);
        EXPECT_EQ(DlgHinweis(zeilen, f.art), 1) << f.schliessen;
        EXPECT_TRUE(pc_.host.done()) << f.schliessen;

        EXPECT_EQ(pc_.host.screen(true), vorher) << f.schliessen;
        EXPECT_EQ(windowCount, 0);
        EXPECT_FALSE(pc::cursor_visible());      // hidden at start-up, hidden after the notice
        EXPECT_EQ(pc::mouse_view().counter, 0);  // pointer shown again
        EXPECT_TRUE(pc::tone_log().empty());
        ShutDown();
    }
}

// The start-up steps the notices rely on: window text with tab width 8, the text cursor hidden
// until the end puts it back as it was.
TEST(NoticeSessionTest, StartUpSetsTheTabWidthAndHidesTheCursorUntilShutDown) {
    Laufwerk laufwerk;
    i_WinNeustart();
    Maschine pc_(laufwerk.config());
    WinTabweite(4);  // the start value; an earlier run in this process may have set 8
    VidSetzeCursor(12, 3);
    VidCursorForm(6, 7);
    desktop(pc_.host);
    EXPECT_EQ(WinTabweite(0), 8);
    EXPECT_FALSE(pc::cursor_visible());
    EXPECT_EQ(ShutDown(), 0);
    const pc::Cursor c = pc::cursor(0);
    EXPECT_TRUE(pc::cursor_visible());
    EXPECT_EQ((std::vector<int>{c.col, c.row, c.start, c.end}), (std::vector<int>{12, 3, 6, 7}));
}

}  // namespace
