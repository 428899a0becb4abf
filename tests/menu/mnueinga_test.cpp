/*
 * Drives the menu's event handling with scripted keys and mouse presses and checks both what
 * reaches the caller and what the screen shows. A test first queues steps on the host of a
 * MenuSitzung; nothing happens until eingaben() runs the script and hands back the events that got
 * through. The lambdas queued with call() run at their place in the script, so they see menu mode
 * while it is still active. The last two tests partly leave this path: one builds its own small
 * menu table, the other calls two search functions directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/menus.h"
#include "input/sound.h"
#include "menu/menu.h"
#include "menu/menu_session_util.h"
#include "menu/menu_test_util.h"
#include "platform/pc/cp437.h"
#include "platform/pc/pc.h"
#include "screen/video.h"

namespace {

// Holds what a user could see of the menu at one moment. The defaulted comparison lets one
// EXPECT_EQ cover all four fields; an empty string means that nothing is highlighted or open.
struct Zustand {
    bool menue;
    std::string titel, offen, eintrag;
    bool operator==(const Zustand&) const = default;
};

// gtest finds this by argument-dependent lookup because it sits in the same namespace as Zustand;
// without it a failed comparison would print raw bytes.
std::ostream& operator<<(std::ostream& os, const Zustand& z) {
    return os << "{menu " << z.menue << ", title \"" << z.titel << "\", open \"" << z.offen
              << "\", bar \"" << z.eintrag << "\"}";
}

// Reads live state, partly from the global status word and partly from the screen, so it belongs
// in a call() step: after the script has ended the menu may already be closed.
Zustand zustand(const pc::ScriptHost& host) {
    return {(mnuStatus & MF_MENUE) != 0, hellerTitel(host), offenesMenue(), hellerEintrag(host)};
}

bool altEreignis(const Event& e) {
    return e.typ == EVENT_ALT_PRESS || e.typ == EVENT_ALT_RELEASE;
}

// Each row is one script with the choices it yields, the state after its last key and whether it
// beeps. Four Down keys in "Datei" lead back to "Infodatei lesen" because the pull-down has four
// items, 101 to 104, and the highlight wraps.
TEST(MnuEingabeTest, KeyboardSequencesOfTheInstallersBar) {
    struct Fall {
        const char* skript;
        std::vector<uint16_t> wahlen;
        Zustand danach;
        bool ton;  // the warning beep sounded
    };
    const Fall faelle[] = {
        // Title state: the highlight moves along the bar, wrapping at both ends.
        {"F10", {}, {true, "Datei", "", ""}, false},
        {"F10 Right", {}, {true, "Optionen", "", ""}, false},
        {"F10 Right Right", {}, {true, "F1=Hilfe", "", ""}, false},
        {"F10 Right Right Right", {}, {true, "Datei", "", ""}, false},
        {"F10 Left", {}, {true, "F1=Hilfe", "", ""}, false},
        {"F10 x", {}, {true, "Datei", "", ""}, false},  // no title's hotkey: nothing
        {"F10 o", {}, {true, "", "Optionen", "Diskette"}, false},
        {"F10 Shift+O", {}, {true, "", "Optionen", "Diskette"}, false},
        {"F10 Esc", {}, {false, "", "", ""}, false},
        {"F10 F10", {}, {false, "", "", ""}, false},
        // Into the pull-down and within it.
        {"F10 Enter", {}, {true, "", "Datei", "Infodatei lesen"}, false},
        {"F10 Down", {}, {true, "", "Datei", "Infodatei lesen"}, false},
        {"F10 Up", {}, {true, "", "Datei", "Ende"}, false},
        {"F10 Enter Up", {}, {true, "", "Datei", "Ende"}, false},
        {"F10 Enter Down Down Down Down", {}, {true, "", "Datei", "Infodatei lesen"}, false},
        {"F10 Enter End", {}, {true, "", "Datei", "Ende"}, false},
        {"F10 Enter PgDn", {}, {true, "", "Datei", "Ende"}, false},
        {"F10 Enter End Home", {}, {true, "", "Datei", "Infodatei lesen"}, false},
        {"F10 Enter End PgUp", {}, {true, "", "Datei", "Infodatei lesen"}, false},
        {"F10 Enter Right", {}, {true, "", "Optionen", "Diskette"}, false},
        {"F10 Enter Left", {}, {true, "", "F1=Hilfe", "Bedienungshinweise"}, false},
        {"F10 Enter F10", {}, {true, "Datei", "", ""}, false},
        {"F10 Enter Esc", {}, {false, "", "", ""}, false},
        {"F10 Enter x", {}, {true, "", "Datei", "Infodatei lesen"}, true},
        // An Alt release that belongs to no key goes back to the title; Alt+letter chooses
        // nothing in a pull-down.
        {"F10 Enter alt-down alt-up", {}, {true, "Datei", "", ""}, false},
        {"F10 Enter Alt+E", {}, {true, "Datei", "", ""}, true},
        // Choices.
        {"F10 Enter Up Enter", {104}, {false, "", "", ""}, false},
        {"F10 Enter e", {104}, {false, "", "", ""}, false},
        {"F10 Enter Shift+E", {104}, {false, "", "", ""}, false},
        {"F10 Right Enter Down Enter", {302}, {false, "", "", ""}, false},
        {"F10 o m", {305}, {false, "", "", ""}, false},
        {"F10 o p", {306}, {false, "", "", ""}, false},  // "Farb#palette wählen"
        // Alt alone, Alt with a hotkey, F1.
        {"alt-down alt-up", {}, {true, "Datei", "", ""}, false},
        {"alt-down alt-up alt-down alt-up", {}, {false, "", "", ""}, false},
        {"alt-down alt-up Right Enter", {}, {true, "", "Optionen", "Diskette"}, false},
        {"Alt+O", {}, {true, "", "Optionen", "Diskette"}, false},
        {"Alt+O z", {304}, {false, "", "", ""}, false},
        {"Alt+D Down Enter", {102}, {false, "", "", ""}, false},
        {"Alt+H", {}, {true, "", "F1=Hilfe", "Bedienungshinweise"}, false},
        {"F1", {}, {true, "", "F1=Hilfe", "Bedienungshinweise"}, false},
        {"F1 l", {31005}, {false, "", "", ""}, false},
        {"F1 r", {31004}, {false, "", "", ""}, false},
        // After a hotkey letter the next F10 is swallowed and the first pull-down opens.
        {"Alt+D e F10", {104}, {true, "", "Datei", "Infodatei lesen"}, false},
        {"F10 Enter Enter F10", {101}, {true, "Datei", "", ""}, false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.skript);
        // A new session for each row, so that an open pull-down or a highlight left by one script
        // cannot change the start of the next.
        MenuSitzung s;
        Zustand danach{};
        // Proves that the callback ran. A default Zustand equals the expected state of rows that
        // end with the menu closed, such as "F10 Esc", so those would pass without it.
        bool gesehen = false;
        s.pc.host.steps(f.skript).call([&] {
            danach = zustand(s.pc.host);
            gesehen = true;
        });
        const std::vector<Event> ev = eingaben();
        EXPECT_EQ(wahlen(ev), f.wahlen);
        for (const Event& e : ev)
            EXPECT_FALSE(altEreignis(e)) << e.typ;
        EXPECT_TRUE(gesehen);
        EXPECT_EQ(danach, f.danach);
        // Silence is demanded as well, which holds after a row such as "F10 Enter x" only if the
        // log starts empty for each session.
        EXPECT_EQ(!pc::tone_log().empty(), f.ton);
    }
}

TEST(MnuEingabeTest, AltAloneMarksHotkeysAndMenuModeStartsOnTheRelease) {
    MenuSitzung s;
    const Palette& pal = blau();
    // These steps are only queued here; all of them, down to the last alt_up(), run in eingaben()
    // below.
    s.pc.host.alt_down().call([&] {
        EXPECT_FALSE(mnuStatus & MF_MENUE);
        EXPECT_EQ(s.pc.host.attr(2, 0), pal.menuBarHotkey);   // D
        EXPECT_EQ(s.pc.host.attr(9, 0), pal.menuBarHotkey);   // O
        EXPECT_EQ(s.pc.host.attr(72, 0), pal.menuBarHotkey);  // H
        EXPECT_EQ(s.pc.host.attr(3, 0), pal.menuBar);
    });
    s.pc.host.alt_up().call([&] {
        EXPECT_TRUE(mnuStatus & MF_MENUE);
        EXPECT_EQ(hellerTitel(s.pc.host), "Datei");
        EXPECT_EQ(s.pc.host.attr(9, 0), pal.menuBarHotkey);  // marking stays in menu mode
    });
    s.pc.host.key("Esc").call([&] {
        EXPECT_EQ(mnuStatus, 0);
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(s.pc.host.attr(x, 0), pal.menuBar) << x;
    });
    // A key while Alt is held takes the marking away and reaches the caller.
    s.pc.host.alt_down().key("Alt+X").call([&] {
        EXPECT_FALSE(mnuStatus & MF_MENUE);
        EXPECT_EQ(s.pc.host.attr(2, 0), pal.menuBar);
    });
    // The Alt release after Alt+X belongs to a key, so it must neither start menu mode nor reach
    // the caller: the list below holds the key alone.
    s.pc.host.alt_up();
    const std::vector<Event> ev = eingaben();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].typ, EVENT_TASTE);
    EXPECT_EQ(ev[0].taste, KbdAltCode('X'));
}

TEST(MnuEingabeTest, MenuModeSavesAndRestoresStatusLineAndCursor) {
    MenuSitzung s;
    VidSchreibeAttr(0, 24, "Eigene Statuszeile", 0x1E);
    VidSetzeCursor(5, 10);
    VidCursorForm(6, 7);
    // Holds the whole screen despite its name, taken after the status line is written and before
    // the first step, so the comparison at the end covers row 0 as well as row 24.
    const std::string zeile24 = s.pc.host.screen(true);
    s.pc.host.steps("F10 Right").call([&] {
        EXPECT_FALSE(pc::cursor_visible());
        EXPECT_EQ(s.pc.host.row(24, 0, 30), "Verändert die Programmumgebung");
    });
    s.pc.host.key("Esc");
    EXPECT_TRUE(eingaben().empty());
    EXPECT_EQ(s.pc.host.screen(true), zeile24);  // the bar too: no marking, no highlight
    const pc::Cursor c = pc::cursor(0);
    EXPECT_EQ((std::vector<int>{c.col, c.row, c.start, c.end}), (std::vector<int>{5, 10, 6, 7}));
    EXPECT_TRUE(pc::cursor_visible());
}

TEST(MnuEingabeTest, EventsThatStartNoMenuModePassUnchanged) {
    MenuSitzung s;
    // Takes F1 away from the menu, so that the F1 in the script has to come through as an ordinary
    // key instead of opening "F1=Hilfe".
    ASSERT_EQ(MnuHilfeTaste(INSTALLER_BAR, 0), 1);
    // F1 without MB_F1, a plain key, Alt+letter without a title, a press between two titles.
    s.pc.host.steps("F1 x F5 Alt+Q press:8,0 release:8,0 press:4,5 release:4,5");
    const std::vector<Event> ev = eingaben();
    std::vector<uint16_t> tasten;
    std::vector<uint16_t> druecke;
    for (const Event& e : ev) {
        EXPECT_FALSE(altEreignis(e));
        if (e.typ == EVENT_TASTE) tasten.push_back(e.taste);
        // Packs column and row into one number, so 8,0 becomes 800 and 4,5 becomes 405; rows stay
        // below 100, so two positions cannot collide.
        if (e.typ == EVENT_L_PRESS)
            druecke.push_back(static_cast<uint16_t>(e.spalte * 100 + e.zeile));
    }
    EXPECT_EQ(tasten, (std::vector<uint16_t>{TASTE_F1, 'x', TASTE_F5, KbdAltCode('Q')}));
    EXPECT_EQ(druecke, (std::vector<uint16_t>{800, 405}));
    EXPECT_EQ(mnuStatus, 0);
    EXPECT_TRUE(pc::tone_log().empty());
}

TEST(MnuEingabeTest, ItemHotkeysCompareUmlautsDigitsAndCase) {
    // The converted strings are kept in variables because the table stores only the pointers from
    // data(); temporaries would be gone before the menu is used.
    const auto aerger = "#Ärger"_cp;
    const auto oel = "#öl"_cp;
    const MenuDefRow tabelle[] = {
        {1, "#Test", nullptr},
        {2, aerger.data(), nullptr},
        {3, oel.data(), nullptr},
        {4, "#1 Eins", nullptr},
        {5, "#alpha", nullptr},
        {6, "#anders", nullptr},
        {},
    };
    struct Fall {
        const char* text;
        std::vector<uint16_t> wahlen;
        bool ton;
    };
    const Fall faelle[] = {
        {"ä", {2}, false},
        {"Ä", {2}, false},
        {"ö", {3}, false},
        {"Ö", {3}, false},
        {"1", {4}, false},
        {"2", {}, true},
        // "alpha" cannot be chosen, and the first item with a hotkey decides.
        {"a", {}, true},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.text);
        Maschine pc;
        eingabeNeustart();
        MnuEinrichten(0, tabelle);
        ASSERT_EQ(MnuAktivieren(0), 1);
        // Index 3 is "#alpha", as the title row has no entry in items. This must follow
        // MnuEinrichten(), which marks every item choosable.
        menuBars[0].first->items[3].code &= static_cast<uint16_t>(~MI_WAEHLBAR);
        pc.host.key("F10").key("Enter").text(f.text);
        EXPECT_EQ(wahlen(eingaben()), f.wahlen);
        EXPECT_EQ(!pc::tone_log().empty(), f.ton);
        eingabeNeustart();
    }
}

TEST(MnuEingabeTest, SearchesCheckTheValidationWord) {
    MenuSitzung s;
    MKB* optionen = menuBars[INSTALLER_BAR].first->next;
    // Damages the middle of the three records. Both searches below look for the last title, so
    // they have to step over this one and meet the wrong word on the way.
    optionen->magic = 0;
    const auto ursache = "Zeiger zeigt nicht mehr auf Struktur.";
    Event e{};
    e.typ = EVENT_TASTE;
    e.taste = KbdAltCode('H');
    e.umschalt = 0x08;
    EXPECT_FATAL(s.pc.host, i_MnuIsMenuHK(&e),
                 bericht("i_MnuIsMenuHK()", "mnueinga", 418, ursache));
    e.spalte = 70;
    EXPECT_FATAL(s.pc.host, i_MnuAufMenutitel(&e),
                 bericht("i_MnuAufMenutitel()", "mnueinga", 474, ursache));
    optionen->magic = MNU_KENNUNG;
    EXPECT_EQ(i_MnuAufMenutitel(&e)->id, ID_HELP);
    e.spalte = 77;  // right of the last title
    EXPECT_EQ(i_MnuAufMenutitel(&e), nullptr);
}

}  // namespace
