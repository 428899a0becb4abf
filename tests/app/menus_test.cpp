/*
 * Checks the installer's menus at three stages: the tables turned into pull-downs, the bar drawn
 * by the set-up, and the whole life from start-up to ShutDown. The bars and the drive texts are
 * global and outlive a test's machine, so the test that changes the drive texts puts them back
 * itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/installer.h"
#include "app/installer_fixture.h"
#include "app/menus.h"
#include "input/pc_fixture.h"
#include "menu/menu.h"
#include "screen/palette.h"

namespace {

// Separators are not entries and yield no identifier: "Optionen" has 7 rows but gives 6.
std::vector<uint16_t> eintraege(const MKB* m) {
    std::vector<uint16_t> ids;
    for (uint16_t i = 0; i < i_MnuEintraege(m); ++i)
        ids.push_back(m->items[i].id);
    return ids;
}

// Exactly 80 columns: 17 for the left titles, 52 blanks, then 11, which puts "F1=Hilfe" at column
// 69.
const std::string kLeiste = "  Datei  Optionen" + std::string(52, ' ') + "F1=Hilfe   ";

class MenusTest : public ::testing::Test {
  protected:
    Maschine pc_;
};

TEST_F(MenusTest, TablesGiveTheSizesOfTheirPullDowns) {
    struct Erwartet {
        const MenuDefRow* tabelle;
        uint16_t id, rows, width, height;
        std::vector<uint16_t> items;
    };
    const std::vector<Erwartet> menues = {
        {menuFile, 100, 4, 21, 6, {101, 102, 103, 104}},
        {menuOptions, 300, 7, 31, 9, {301, 302, 303, 304, 305, 306}},
        {menuHelp, 31000, 5, 29, 7, {31001, 31002, 31003, 31005, 31004}},
    };
    for (const Erwartet& e : menues) {
        SCOPED_TRACE(e.id);
        MKB* m = MnuEinrichten(0, e.tabelle);
        EXPECT_EQ(m->id, e.id);
        EXPECT_EQ(m->rows, e.rows);  // room for 7 entries in "Optionen", 6 used
        EXPECT_EQ(m->width, e.width);
        EXPECT_EQ(m->height, e.height);
        EXPECT_EQ(eintraege(m), e.items);
    }
    // One buffer size serves all three menus and stays at the largest; the help menu, set up last,
    // would need only (29 + 2) * (7 + 1) = 248 cells.
    EXPECT_EQ(menuBars[0].bufferCells, 330);  // (31 + 2) * (9 + 1)
    EXPECT_NE(menuBars[0].flags & MB_HILFSTEXTE, 0);
    EXPECT_TRUE(i_MnuIstTrenner(menuOptions[5]));
}

TEST_F(MenusTest, SetUpDrawsTheBarOnRowZeroWithItsOptions) {
    SetUpMenus();
    EXPECT_EQ(aktMenuBar, INSTALLER_BAR);
    EXPECT_EQ(menuBars[0].flags, MB_SCHATTEN | MB_F1 | MB_HILFSTEXTE);

    struct Lage {
        uint16_t titleX, titleWidth, x, hotkey;
    };
    // A pull-down starts two columns left of its title, as in 9 - 2 = 7, unless it would leave the
    // screen. The help menu would run from 67 to 95, so it moves to 49: 49 + 29 columns + 2 of
    // shadow = 80.
    const std::vector<Lage> lagen = {{2, 5, 0, 'D'}, {9, 8, 7, 'O'}, {69, 8, 49, 'H'}};
    std::vector<uint16_t> ring;
    MKB* m = menuBars[0].first;
    for (const Lage& l : lagen) {
        SCOPED_TRACE(m->id);
        ring.push_back(m->id);
        EXPECT_EQ(m->titleX, l.titleX);
        EXPECT_EQ(m->titleWidth, l.titleWidth);
        EXPECT_EQ(m->x, l.x);
        EXPECT_EQ(m->hotkey, l.hotkey);
        m = m->next;
    }
    EXPECT_EQ(m, menuBars[0].first);
    EXPECT_EQ(ring, (std::vector<uint16_t>{100, 300, 31000}));

    const Palette& p = paletteTabelle[aktPalette];
    EXPECT_EQ(pc_.host.row(0), kLeiste);
    for (int x = 0; x < 80; ++x)
        ASSERT_EQ(pc_.host.attr(x, 0), p.menuBar) << x;
    i_MnuZeileZeigen(1);
    for (int x = 0; x < 80; ++x) {
        const bool hot = x == 2 || x == 9 || x == 72;
        ASSERT_EQ(pc_.host.attr(x, 0), hot ? p.menuBarHotkey : p.menuBar) << x;
    }
}

TEST_F(MenusTest, DriveTextsCarryTheChosenDrive) {
    // Pointers are compared here: the table refers to these very buffers, so SetDriveText changes
    // the item text in place.
    EXPECT_EQ(menuOptions[1].text, itemTextFloppy);
    EXPECT_EQ(menuOptions[2].text, itemTextHardDisk);
    EXPECT_STREQ(itemTextFloppy, "#Diskette          ");
    EXPECT_STREQ(itemTextHardDisk, "#Festplatte        ");

    SetDriveText(itemTextFloppy, 'B');
    SetDriveText(itemTextHardDisk, 'C');
    EXPECT_STREQ(itemTextFloppy, "#Diskette       B:");
    EXPECT_STREQ(itemTextHardDisk, "#Festplatte     C:");
    SetDriveText(itemTextFloppy, 'A');
    EXPECT_STREQ(itemTextFloppy, "#Diskette       A:");

    // Letter 0 blanks the drive but keeps the 18 characters of a text with a letter; the initial
    // text has 19.
    SetDriveText(itemTextFloppy, 0);
    SetDriveText(itemTextHardDisk, 0);
    EXPECT_STREQ(itemTextFloppy, "#Diskette         ");
    EXPECT_STREQ(itemTextHardDisk, "#Festplatte       ");
    std::strcpy(itemTextFloppy, "#Diskette          ");  // for the next run of this test
    std::strcpy(itemTextHardDisk, "#Festplatte        ");
}

TEST_F(MenusTest, StartRegistersTheMenusAndShutDownRemovesThem) {
    installer_test::starten(pc_.host, "INSTALL.EXE");
    EXPECT_EQ(aktMenuBar, INSTALLER_BAR);
    EXPECT_EQ(pc_.host.row(0), kLeiste);
    ASSERT_NE(menuBars[0].first, nullptr);

    // The menu ring and both saved rows are cleared, while the bar's own line stays set.
    ShutDown();
    EXPECT_EQ(menuBars[0].first, nullptr);
    EXPECT_EQ(aktMenuBar, MNU_KEINE);
    EXPECT_EQ(zeile0Sicherung, nullptr);
    EXPECT_EQ(zeile24Sicherung, nullptr);
    EXPECT_NE(menuBars[0].line, nullptr);
}

}  // namespace
