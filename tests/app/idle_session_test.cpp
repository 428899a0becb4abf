// What the installer asks of the clock while it waits: nothing while it waits for input alone
// (the host may sleep until a key comes), the next tick while a button is held on an arrow,
// which then still repeats by the clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/installer.h"
#include "app/installer_fixture.h"
#include "input/pc_fixture.h"
#include "menu/menu_session_util.h"
#include "platform/pc/pc.h"
#include "screen/winaktiv.h"

namespace {

TEST(IdleSessionTest, WaitingForInputAsksNoWakeUpAHeldArrowTheNextTick) {
    installer_test::Laufwerke laufwerke;
    installer_test::nummerierteDoku(laufwerke.wurzel / "A/KALDO.DOK", 60);
    i_WinNeustart();
    auto pc = std::make_unique<Maschine>(laufwerke.config("A:\\"));
    eingabeNeustart();
    pc::ScriptHost& host = pc->host;
    const auto keinWecken = [&](const char* wo) {
        host.call([wo] { EXPECT_EQ(pc::next_wake(), std::nullopt) << wo; });
    };
    const auto naechsterTick = [&](const char* wo) {
        host.call([&host, wo] {
            EXPECT_EQ(pc::next_wake(), std::optional<uint64_t>(host.clock() + 1)) << wo;
        });
    };
    keinWecken("the about notice");
    host.steps("Enter");
    keinWecken("the page on how to use the program");
    // Its text rows as first shown; the down arrow is at column 64 of row 9.
    std::vector<std::string> zeilen;
    host.call([&] {
        for (int y = 10; y < 17; ++y)
            zeilen.push_back(host.row(y, 12, 54));
    });
    const auto oben = [&](std::size_t zeile, const char* wo) {
        host.call([&, zeile, wo] { EXPECT_EQ(host.row(10, 12, 54), zeilen.at(zeile)) << wo; });
    };
    // Held: a line at once, the next after six ticks, then one for each tick.
    host.steps("press:64,9");
    oben(1, "the press");
    naechsterTick("held");
    host.ticks(5);
    oben(1, "five ticks held");
    host.ticks(1);
    oben(2, "six ticks held");
    naechsterTick("still held");
    host.ticks(1);
    oben(3, "seven ticks held");
    host.steps("release:64,9");
    keinWecken("the button let go");
    host.ticks(3);
    oben(3, "released");
    host.steps("Esc");
    keinWecken("the desktop");
    host.steps("Alt+D i");
    keinWecken("the documentation");
    InstallerStart("A:\\INSTALL.EXE");
    int code = -1;
    EXPECT_TRUE(installer_test::laeuftBisSkriptEnde(&code));
    EXPECT_TRUE(host.done());
    EXPECT_EQ(host.row(2, 1, 7), "Zeile 1");
    pc.reset();
    i_WinNeustart();
}

}  // namespace
