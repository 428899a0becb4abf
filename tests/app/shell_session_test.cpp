// "Datei", "Betriebssystem" in a whole session: the prompt put into the environment, the box
// naming the program, the interpreter run on the blank screen, the desktop back afterwards.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/installer.h"
#include "app/installer_fixture.h"
#include "menu/menu_session_util.h"
#include "platform/dos/dos.h"
#include "platform/pc/cp437.h"
#include "screen/winaktiv.h"
#include "system/shell_fixture.h"

namespace {

using namespace installer_test;

struct ImBefehl {
    std::string prompt;  // as UTF-8; "(none)" when not set
    std::vector<Cell> zellen;
    uint16_t fenster;
};

class ShellSessionTest : public ::testing::Test {
  protected:
    ~ShellSessionTest() override { eingabeNeustart(); }

    // The installer started as programm, then "Datei", "Betriebssystem" and Enter in its box;
    // gives what the interpreter found, and checks that the desktop comes back as it was.
    std::optional<ImBefehl> shellAusMenue(ShellMaschine& pc, const char* programm,
                                          const std::string& zweiteZeile) {
        eingabeNeustart();
        std::optional<ImBefehl> im;
        pc.host.beimBefehl = [&] {
            const char* p = pc::dos_getenv("PROMPT");
            im = ImBefehl{p ? pc::cp437_to_utf8(p) : "(none)", schirmZellen(), windowCount};
        };
        starten(pc.host, programm);
        std::string vorher;
        pc.host.call([&] { vorher = pc.host.screen(true); });
        pc.host.steps("Alt+D b");
        pc.host.call([&] {
            EXPECT_EQ(pc.host.row(6, 35, 9), "DOS-Shell");
            EXPECT_EQ(pc.host.row(9, 12, static_cast<int>(pc::utf8_to_cp437(zweiteZeile).size())),
                      zweiteZeile);
        });
        pc.host.steps("Enter");
        int code = -1;
        EXPECT_TRUE(laeuftBisSkriptEnde(&code));
        EXPECT_EQ(pc.host.commands(), std::vector<std::string>{"command"});
        EXPECT_EQ(pc.host.screen(true), vorher);
        EXPECT_EQ(windowCount, 0);
        return im;
    }

    Laufwerke laufwerke_;
};

TEST_F(ShellSessionTest, TheInterpreterRunsWithTheExitPromptAndTheDesktopComesBack) {
    i_WinNeustart();
    ShellMaschine pc(laufwerke_.config());
    const auto im = shellAusMenue(pc, "C:\\INSTALL.EXE",
                                  "Geben Sie EXIT ein, um zu INSTALL.EXE zurückzukehren.");
    ASSERT_TRUE(im);
    EXPECT_EQ(im->prompt, "[Shell verlassen mit EXIT]$_$p$g");
    EXPECT_EQ(im->zellen, std::vector<Cell>(2000, 0x0720));
    EXPECT_EQ(im->fenster, 0);
}

TEST_F(ShellSessionTest, APathWithoutBackslashAndAnEnvironmentWithoutRoom) {
    // COMSPEC and the start's PROMPT fill 35 bytes; the shell's prompt needs 63: the shell
    // runs with the prompt there was, and nothing is said about it.
    i_WinNeustart();
    pc::Config c = laufwerke_.config();
    c.environment_size = 50;
    ShellMaschine pc(c);
    const auto im = shellAusMenue(pc, "kaldo-install",
                                  "Geben Sie EXIT ein, um zu kaldo-install zurückzukehren.");
    ASSERT_TRUE(im);
    EXPECT_EQ(im->prompt, "$p$g");
    EXPECT_EQ(im->zellen, std::vector<Cell>(2000, 0x0720));
    EXPECT_EQ(im->fenster, 0);
}

}  // namespace
