// The opening screens: shown at every start, skipped with the DOS switch /NOINTRO that
// --no-intro passes on.
#include <gtest/gtest.h>

#include <string>

#include "app/installer.h"
#include "app/installer_fixture.h"
#include "input/pc_fixture.h"
#include "platform/script/script_host.h"

namespace {

using namespace installer_test;

const std::string kAbout = "KALDO Software-Service";
const std::string kUsage = "Hilfe für Bedienung des Programmes";

bool zeigt(const pc::ScriptHost& host, const std::string& text) {
    return host.screen().find(text) != std::string::npos;
}

// Runs the entry with its arguments until the script is used up.
void laufen(const char* schalter) {
    char pfad[] = "C:\\KALDO\\INSTALL.EXE";
    std::string s = schalter != nullptr ? schalter : "";
    char* argv[] = {pfad, s.data(), nullptr};
    EXPECT_THROW(InstallerMain(schalter != nullptr ? 2 : 1, argv), pc::ScriptEnd);
}

class IntroSession : public ::testing::Test {
  protected:
    Laufwerke laufwerke_;
};

TEST_F(IntroSession, WithoutTheSwitchTheAboutNoticeThenTheUsagePageComeFirst) {
    Maschine pc_(laufwerke_.config());
    laufen(nullptr);  // the first wait for a key: the about notice
    EXPECT_TRUE(zeigt(pc_.host, kAbout)) << pc_.host.screen();
    EXPECT_NE(pc_.host.row(24), kStatusNormal);

    Maschine zweite(laufwerke_.config());
    zweite.host.steps("Enter");
    laufen(nullptr);
    EXPECT_TRUE(zeigt(zweite.host, kUsage)) << zweite.host.screen();
    EXPECT_FALSE(zeigt(zweite.host, kAbout));
}

TEST_F(IntroSession, TheSwitchStartsAtTheMainMenu) {
    for (const char* schalter : {"/NOINTRO", "/nointro"}) {
        Maschine pc_(laufwerke_.config());
        laufen(schalter);  // the first wait for a key: the main loop's
        EXPECT_EQ(pc_.host.row(24), kStatusNormal) << schalter;
        EXPECT_FALSE(zeigt(pc_.host, kAbout)) << schalter;
        EXPECT_FALSE(zeigt(pc_.host, kUsage)) << schalter;
    }
}

TEST_F(IntroSession, AnyOtherArgumentKeepsTheOpeningScreens) {
    for (const char* argument : {"/NOINTROX", "NOINTRO", "/NO"}) {
        Maschine pc_(laufwerke_.config());
        laufen(argument);
        EXPECT_TRUE(zeigt(pc_.host, kAbout)) << argument;
    }
}

}  // namespace
