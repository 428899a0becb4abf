/*
 * Checks how a menu bar is laid out, drawn, activated and taken away again, from registered tables
 * to the characters and attributes on row 0. Tabellen builds menus of exact widths, MnuEinrichten
 * registers them, and MnuAktivieren computes the positions, allocates the buffers and draws the
 * line; i_MnuZeileZeigen draws it again and i_MnuDeaktivieren restores what was beneath. Bars live
 * in the shared menuBars with aktMenuBar naming the active one, so menus must be registered before
 * their bar is activated. Cases that end the program run in a child process and leave the parent's
 * state alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "input/mouse.h"
#include "menu/menu.h"
#include "menu/menu_test_util.h"
#include "platform/pc/cp437.h"
#include "platform/pc/memory.h"
#include "platform/pc/pc.h"
#include "screen/palette.h"

namespace {

// Owns the tables and texts that the menu system is handed as bare pointers. Deques are used
// because push_back leaves existing elements in place; in a growing vector a short string would
// move and its c_str() pointer would dangle.
struct Tabellen {
    std::deque<std::vector<MenuDefRow>> alle;
    std::deque<std::string> texte;

    // A title and one item whose text has `breite` characters (pull-down width breite + 5).
    const MenuDefRow* neu(uint16_t id, const std::string& titel, uint16_t breite,
                          const char* hilfe = nullptr) {
        // The title is copied, so a caller may pass a temporary.
        texte.push_back(titel);
        const char* t = texte.back().c_str();
        texte.push_back(std::string(breite, 'x'));
        alle.push_back({{id, t, hilfe},
                        {static_cast<uint16_t>(id + 1), texte.back().c_str(), nullptr},
                        {0, nullptr, nullptr}});
        // The last of the three rows, with null text, ends the table.
        return alle.back().data();
    }
};

// Goes round the ring once; the bar must have at least one menu, as first is dereferenced before
// the loop's test.
MKB* menue(uint16_t bar, uint16_t id) {
    MKB* m = menuBars[bar].first;
    do {
        if (m->id == id) return m;
        m = m->next;
    } while (m != menuBars[bar].first);
    return nullptr;
}

class MnuAktivTest : public ::testing::Test {
  protected:
    Maschine pc_;
    Tabellen tab_;
    const Palette& blau_ = paletteTabelle[PAL_BLAU];
};

TEST_F(MnuAktivTest, LayoutPutsTitlesInIdentifierOrderAndTheHelpTitleAtTheRightEnd) {
    struct Erwartet {
        uint16_t id, titleX, titleWidth, x, hotkey;
    };
    // Registered out of order; widths chosen so that the last two pull-downs are moved left.
    MnuEinrichten(0, tab_.neu(MNU_HILFE, "#hilfe", 5));             // width 10
    MnuEinrichten(0, tab_.neu(3, "#" + std::string(50, 'c'), 70));  // width 75
    MnuEinrichten(0, tab_.neu(1, "#eins", 3));                      // width 8
    MnuEinrichten(0, tab_.neu(2, "zw#äi"_cp.data(), 68));           // width 73
    ASSERT_EQ(MnuAktivieren(0), 1);
    // Titles start at column 2 with two blanks between them: 2 + 4 + 2 = 8, then 8 + 4 + 2 = 14. A
    // pull-down begins two columns left of its title unless it would pass column 78: the third
    // would end at 12 + 75 = 87 and is moved to 78 - 75 = 3. Hotkeys are stored as capitals, "ä"
    // as 0x8E.
    const std::vector<Erwartet> erwartet = {
        {1, 2, 4, 0, 'E'},
        {2, 8, 4, 5, 0x8E},  // 6 + 73 = 79 passes 78: moved left by one
        {3, 14, 50, 3, 'C'},
        {MNU_HILFE, 72, 5, 68, 'H'},  // ends in column 76; 70 + 10 reaches the shadow columns
    };
    for (const Erwartet& e : erwartet) {
        SCOPED_TRACE(e.id);
        const MKB* m = menue(0, e.id);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->titleX, e.titleX);
        EXPECT_EQ(m->titleWidth, e.titleWidth);
        EXPECT_EQ(m->x, e.x);
        EXPECT_EQ(m->hotkey, e.hotkey);
        EXPECT_LE(m->x + m->width, 78);
    }
    EXPECT_EQ(pc_.host.row(0), "  eins  zwäi  " + std::string(50, 'c') + "        hilfe   ");
}

TEST_F(MnuAktivTest, TitlesReachingColumn76EndTheProgram) {
    // The help title is compared at its running column, before it moves right.
    struct Fall {
        const char* name;
        std::vector<std::pair<uint16_t, std::string>> titel;
        bool voll;
    };
    // A title of 74 characters from column 2 ends in 75 and fits. In "second title" the first ends
    // in 41, the next starts at 44 and its 33 characters reach 76. The help title after 70
    // characters would run from 74 to 78, which is too far, though its final place ends in 76.
    const std::vector<Fall> faelle = {
        {"ends in 75", {{1, std::string(74, 'a')}}, false},
        {"ends in 76", {{1, std::string(75, 'a')}}, true},
        {"hash not counted", {{1, "#" + std::string(74, 'a')}}, false},
        {"second title", {{1, std::string(40, 'a')}, {2, std::string(33, 'b')}}, true},
        {"help at running column", {{1, std::string(70, 'a')}, {MNU_HILFE, "#Hilfe"}}, true},
        {"help fits", {{1, std::string(60, 'a')}, {MNU_HILFE, "#Hilfe"}}, false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Drops the menus of the case before, which would otherwise take up room on the same bar.
        i_MnuNeustart();
        for (const auto& [id, titel] : f.titel)
            MnuEinrichten(0, tab_.neu(id, titel, 1));
        if (f.voll) {
            EXPECT_FATAL(pc_.host, MnuAktivieren(0),
                         bericht("i_MnuCalcTitlePos()", "mnuaktiv", 383,
                                 "Menüzeile kann keine weiteren Titel mehr aufnehmen"));
        } else {
            EXPECT_EQ(MnuAktivieren(0), 1);
        }
    }
}

TEST_F(MnuAktivTest, HotkeyMarkingColoursOnlyTheHotkeyLetters) {
    MnuEinrichten(0, tab_.neu(1, "#Datei", 3));
    MnuEinrichten(0, tab_.neu(2, "Farb#palette", 3));
    MnuEinrichten(0, tab_.neu(3, "ohne", 3));
    ASSERT_EQ(MnuAktivieren(0), 1);
    // "Datei" fills columns 2 to 6 and "Farbpalette" starts at 9, so its "p" is four further on.
    // "ohne" has no "#" and adds no column.
    const std::vector<int> hot = {2, 13};  // "D" and the "p" of "Farbpalette"
    // On, off and on again, so that the colour is seen to go away as well as to appear.
    for (uint16_t mark : {1, 0, 1}) {
        SCOPED_TRACE(mark);
        i_MnuZeileZeigen(mark);
        EXPECT_EQ(pc_.host.row(0, 0, 30), "  Datei  Farbpalette  ohne    ");
        for (int x = 0; x < 80; ++x) {
            const bool markiert = mark == 1 && std::find(hot.begin(), hot.end(), x) != hot.end();
            ASSERT_EQ(pc_.host.attr(x, 0), markiert ? blau_.menuBarHotkey : blau_.menuBar) << x;
        }
    }
}

TEST_F(MnuAktivTest, PaletteBitsShowOnlyWhenTheLineIsGeneratedAgain) {
    MnuEinrichten(0, tab_.neu(1, "#Datei", 3));
    ASSERT_EQ(MnuAktivieren(0), 1);
    // OR adds bits and clears none, so the palette number already in the flags must not have bits
    // that PAL_SCHWARZ lacks.
    menuBars[0].flags |= PAL_SCHWARZ << MB_PALETTE_SHIFT;
    EXPECT_EQ(pc_.host.attr(0, 0), blau_.menuBar);
    i_MnuZeileZeigen(0);
    EXPECT_EQ(pc_.host.attr(0, 0), paletteTabelle[PAL_SCHWARZ].menuBar);
    EXPECT_EQ(pc_.host.attr(2, 0), paletteTabelle[PAL_SCHWARZ].menuBar);
}

TEST_F(MnuAktivTest, ActivationResultsAndSwitchingBars) {
    VidSchreibe(0, 0, "Zeile null vor dem Menue");
    const std::string original = pc_.host.row(0);
    const long frei = pc::mem_live_blocks();

    // Nothing active yet: 1000 is "already active".
    EXPECT_EQ(MnuAktivieren(MNU_KEINE), 1);
    // The call counts as a success but changes nothing: no bar becomes active and no memory block
    // is taken.
    EXPECT_EQ(aktMenuBar, MNU_KEINE);
    EXPECT_EQ(pc::mem_live_blocks(), frei);
    EXPECT_EQ(i_MnuDeaktivieren(), 0);

    MnuEinrichten(0, tab_.neu(1, "#Null", 3));
    // The help text makes this bar need row 24, so activating it allocates zeile24Sicherung,
    // unlike bar 0.
    MnuEinrichten(5, tab_.neu(1, "#Fuenf", 3, "hilfe"));
    ASSERT_EQ(MnuAktivieren(0), 1);
    EXPECT_EQ(pc_.host.row(0, 0, 8), "  Null  ");
    EXPECT_EQ(zeile24Sicherung, nullptr);  // bar 0 has no help lines
    EXPECT_NE(menuBars[0].image, nullptr);
    EXPECT_NE(menuBars[0].saved, nullptr);

    struct Fehler {
        uint16_t bar, fehler;
    };
    // 10 and 999 are refused as bar numbers, while 3 is a valid bar that has no menus.
    for (const Fehler f : {Fehler{10, MNU_FEHLER_LEISTE}, Fehler{1000 - 1, MNU_FEHLER_LEISTE},
                           Fehler{3, MNU_FEHLER_LEER}}) {
        // Cleared each time, so that the code left by the previous case cannot satisfy the check.
        letzterFehler = 0;
        EXPECT_EQ(MnuAktivieren(f.bar), 0) << f.bar;
        EXPECT_EQ(letzterFehler, f.fehler) << f.bar;
        // A failed activation leaves the bar that was active in place.
        EXPECT_EQ(aktMenuBar, 0);
    }
    // Already active: nothing is drawn again.
    VidSetzeZeichen(0, 0, '*');
    EXPECT_EQ(MnuAktivieren(0), 1);
    EXPECT_EQ(pc_.host.ch(0, 0), '*');
    VidSetzeZeichen(0, 0, ' ');

    // Switching gives up bar 0's buffers. Its saved row must go back on the screen before bar 5
    // saves row 0, or the final comparison with the original text would find bar 0's titles.
    ASSERT_EQ(MnuAktivieren(5), 1);
    EXPECT_EQ(aktMenuBar, 5);
    EXPECT_EQ(menuBars[0].image, nullptr);
    EXPECT_EQ(menuBars[0].saved, nullptr);
    EXPECT_EQ(pc_.host.row(0, 0, 9), "  Fuenf  ");
    EXPECT_NE(zeile24Sicherung, nullptr);

    VidSchreibe(0, 24, "Statuszeile");
    const std::string statuszeile = pc_.host.row(24);
    EXPECT_EQ(i_MnuDeaktivieren(), 1);
    EXPECT_EQ(aktMenuBar, MNU_KEINE);
    EXPECT_EQ(pc_.host.row(0), original);  // as before the first activation
    // Text written to row 24 while the bar is active survives: deactivating does not put the old
    // row 24 back.
    EXPECT_EQ(pc_.host.row(24), statuszeile);
    EXPECT_EQ(menuBars[5].image, nullptr);
    EXPECT_EQ(menuBars[5].saved, nullptr);
    EXPECT_NE(menuBars[5].line, nullptr);  // kept
}

TEST_F(MnuAktivTest, PointerIsHiddenOnlyAroundWritesThatMeetIt) {
    ASSERT_NE(MausInit(), 255);
    MausZeigen();
    MnuEinrichten(0, tab_.neu(1, "#Datei", 3));

    // Counts calls of mouse function 2, which hides the pointer.
    auto versteckt = [] {
        const auto& log = pc::mouse_call_log();
        return std::count(log.begin(), log.end(), 2);
    };
    struct Fall {
        const char* name;
        uint16_t zeile;
        bool aktivieren;
        // The exact number of hides expected; -1 marks the case that deactivates the bar.
        long verborgen;
    };
    // The order matters: the redraws need the bar that the first case activates, and the last case
    // takes it away. Activation hides the pointer even on row 10, a redraw just when the pointer
    // is on row 0.
    for (const Fall f :
         {Fall{"activation, pointer below", 10, true, 1},
          Fall{"redraw, pointer below", 10, false, 0},
          Fall{"redraw, pointer on row 0", 0, false, 1}, Fall{"deactivation", 10, false, -1}}) {
        SCOPED_TRACE(f.name);
        MausSetzen(40, f.zeile);
        pc::mouse_clear_call_log();
        if (f.verborgen < 0) {
            EXPECT_EQ(i_MnuDeaktivieren(), 1);
            EXPECT_EQ(versteckt(), 1);
        } else if (f.aktivieren) {
            EXPECT_EQ(MnuAktivieren(0), 1);
            EXPECT_EQ(versteckt(), f.verborgen);
        } else {
            i_MnuZeileZeigen(1);
            EXPECT_EQ(versteckt(), f.verborgen);
        }
        EXPECT_EQ(pc::mouse_view().counter, 0);  // shown again
    }

    // A pointer hidden by someone else stays hidden.
    MausVerbergen();
    EXPECT_EQ(MnuAktivieren(0), 1);
    MausSetzen(3, 0);
    i_MnuZeileZeigen(0);
    // The driver shows the pointer at 0 and each hide takes one off. Still -1 here means the
    // drawing did not undo the hide made above.
    EXPECT_EQ(pc::mouse_view().counter, -1);
}

TEST_F(MnuAktivTest, NoMemoryForABufferEndsTheProgram) {
    MnuEinrichten(0, tab_.neu(1, "#Datei", 3, "hilfe"));  // help lines: row 24 is saved too
    const std::string keinSpeicher = "Speicherplatz konnte nicht allokiert werden.";
    struct Fall {
        long nth;
        const char* funktion;
        int zeile;
    };
    // The first four allocations belong to MnuAktivieren, the fifth to drawing the line. Each case
    // fails in its own child, so blocks taken there do not shift the count for the next.
    for (const Fall f : {Fall{1, "MnuAktivieren()", 96}, Fall{2, "MnuAktivieren()", 113},
                         Fall{3, "MnuAktivieren()", 129}, Fall{4, "MnuAktivieren()", 143},
                         Fall{5, "i_MnuGenMenuZeile()", 255}}) {
        SCOPED_TRACE(f.zeile);
        // The outer parentheses keep the comma from splitting the macro's arguments, and the comma
        // operator arms the failure before the activation starts.
        EXPECT_FATAL(pc_.host, (pc::mem_fail_nth(f.nth), MnuAktivieren(0)),
                     bericht(f.funktion, "mnuaktiv", f.zeile, keinSpeicher));
    }
}

TEST_F(MnuAktivTest, RecordWithoutItsValidationWordEndsTheProgram) {
    MnuEinrichten(0, tab_.neu(1, "#Datei", 3));
    MnuEinrichten(0, tab_.neu(2, "#Zwei", 3));
    const std::string ursache = "Zeiger zeigt nicht mehr auf Struktur.";
    // The word is overwritten inside the statement and thus in the child alone, which is why the
    // activation that follows in the parent succeeds. A wrong word other than 0 is caught too.
    EXPECT_FATAL(pc_.host, (menue(0, 2)->magic = 0x4B4D, MnuAktivieren(0)),
                 bericht("i_MnuCalcTitlePos()", "mnuaktiv", 368, ursache));
    ASSERT_EQ(MnuAktivieren(0), 1);
    // A redraw does not compute the positions again, so here the drawing function makes the
    // report.
    EXPECT_FATAL(pc_.host, (menue(0, 2)->magic = 0, i_MnuZeileZeigen(1)),
                 bericht("i_MnuGenMenuZeile()", "mnuaktiv", 295, ursache));
}

}  // namespace
