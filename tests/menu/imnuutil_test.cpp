/*
 * Drives the drawing half of the menus directly, calling i_MnuFenster, i_MnuBalken, i_MnuTitel and
 * i_MnuToBuffer without going through MnuEingabe, and compares the emulated screen with expected
 * characters and attributes. Most tests take a record from the bar's ring with menue, open its
 * pull-down, move a highlight and then switch it off with MNU_WEG to see the background return.
 * The drawing calls share mnuStatus, whose bits tell what is showing, and take the record by
 * pointer to pointer where a move may change it. A highlight bar needs an open pull-down, so
 * i_MnuFenster comes before i_MnuBalken.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/menus.h"
#include "input/mouse.h"
#include "menu/menu.h"
#include "menu/menu_session_util.h"
#include "menu/menu_test_util.h"
#include "platform/pc/pc.h"
#include "screen/palette.h"

namespace {

// Walks the ring once from the bar's first record and gives nullptr when no title has the id. The
// bar must already hold a menu: first is read through before any test for null.
MKB* menue(uint16_t id, uint16_t bar = INSTALLER_BAR) {
    MKB* m = menuBars[bar].first;
    do {
        if (m->id == id) return m;
        m = m->next;
    } while (m != menuBars[bar].first);
    return nullptr;
}

// Repeats a whole string, since a box-drawing character takes several bytes in UTF-8 and
// std::string(n, c) can repeat only one.
std::string mal(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// "│  text…│" of an item row of a pull-down of this width.
std::string eintrag(const std::string& rand, const std::string& text, int zeichen, int breite,
                    const std::string& marke = " ") {
    // The character count comes from the caller because text.size() counts bytes and an umlaut
    // takes two. For "Diskette" in width 31 the fill is 31 - 4 - 8 = 19 blanks; the 4 are two
    // frame cells, the marker and the blank after it. A count above breite - 4 would turn the fill
    // length into a huge unsigned number.
    return rand + marke + " " + text + std::string(breite - 4 - zeichen, ' ') + rand;
}

// Rows 0 to 23 with their attributes: row 24 belongs to the help lines while a menu is drawn
// (the reader saves it around menu mode).
std::vector<std::string> bildOhneStatus(const pc::ScriptHost& host) {
    // One entry per character row and per attribute row, so that a failure names the row.
    std::vector<std::string> zeilen;
    const std::string s = host.screen(true);
    std::size_t pos = 0;
    // 48 lines are the 24 rows times two, one line of characters and one of attributes each.
    for (int i = 0; i < 48; ++i) {
        const std::size_t ende = s.find('\n', pos);
        zeilen.push_back(s.substr(pos, ende - pos));
        pos = ende + 1;
    }
    return zeilen;
}

class ImnuutilTest : public ::testing::Test {
  protected:
    // Must stay declared ahead of host_, which is bound to the machine inside it.
    MenuSitzung s_;
    pc::ScriptHost& host_ = s_.pc.host;
    const Palette& pal_ = blau();
};

TEST_F(ImnuutilTest, OptionenPullDownCellForCellWithShadowAndConnectors) {
    const auto vorher = bildOhneStatus(host_);
    MKB* m = menue(ID_OPTIONS);
    // A step of 0 with MNU_ABSOLUT opens the very menu m points to.
    i_MnuFenster(&m, 0, MNU_ABSOLUT);
    EXPECT_EQ(mnuStatus, MF_FENSTER);

    EXPECT_EQ(host_.row(0), "  Datei │Optionen│" + std::string(51, ' ') + "F1=Hilfe   ");
    const std::vector<std::string> zeilen = {
        "┌┴" + mal("─", 8) + "┴" + mal("─", 19) + "┐",
        eintrag("│", "Diskette", 8, 31),
        eintrag("│", "Festplatte", 10, 31),
        eintrag("│", "Quellverzeichnis Diskette", 25, 31),
        eintrag("│", "Zielverzeichnis Festplatte", 26, 31),
        "├" + mal("─", 29) + "┤",
        eintrag("│", "Maussteuerung", 13, 31),
        eintrag("│", "Farbpalette wählen", 18, 31),
        "└" + mal("─", 29) + "┘",
    };
    for (int y = 1; y <= 9; ++y)
        EXPECT_EQ(host_.row(y, 7, 31), zeilen[y - 1]) << "row " << y;

    // Attributes: everything menuNormal but the hotkey letters; connectors on row 0 in menuBar.
    const struct {
        // Column 10 is the left edge 7 plus frame, marker and blank. The hotkey of "Farbpalette
        // wählen" is its "p", four letters further on in column 14.
        int x, y;
        uint16_t attr;
    } heiss[] = {{10, 2, pal_.menuHotkey}, {10, 3, pal_.menuHotkey}, {10, 4, pal_.menuHotkey},
                 {10, 5, pal_.menuHotkey}, {10, 7, pal_.menuHotkey}, {14, 8, pal_.menuHotkey}};
    for (int y = 1; y <= 9; ++y) {
        for (int x = 7; x <= 37; ++x) {
            uint16_t soll = pal_.menuNormal;
            for (const auto& h : heiss)
                if (h.x == x && h.y == y) soll = h.attr;
            ASSERT_EQ(host_.attr(x, y), soll) << x << "," << y;
        }
    }
    // The title stands in columns 9 to 16 of row 0, so its connectors are in 8 and 17, above the
    // two joints in the top edge.
    EXPECT_EQ(host_.attr(8, 0), pal_.menuBar);
    EXPECT_EQ(host_.attr(17, 0), pal_.menuBar);

    // Shadow: columns 38-39 of rows 2-10 and columns 9-37 of row 10 darkened, characters kept.
    for (int y = 1; y <= 11; ++y) {
        for (int x = 0; x < 80; ++x) {
            if (y <= 9 && x >= 7 && x <= 37) continue;
            const bool schatten =
                (x >= 38 && x <= 39 && y >= 2 && y <= 10) || (y == 10 && x >= 9 && x <= 37);
            // 219 in attribute 0x01 is the desktop the fixture painted, so a cell outside the
            // shadow must still have both.
            ASSERT_EQ(host_.ch(x, y), 219) << x << "," << y;
            ASSERT_EQ(host_.attr(x, y), schatten ? schattenAttr : 0x01) << x << "," << y;
        }
    }

    i_MnuFenster(&m, 0, MNU_WEG);
    EXPECT_EQ(mnuStatus, 0);
    // Closing has to put back the shadow and the connectors on row 0 as well as the box itself.
    EXPECT_EQ(bildOhneStatus(host_), vorher);
}

TEST_F(ImnuutilTest, DoubleLinesForFrameSeparatorAndConnectors) {
    ASSERT_EQ(MnuRahmen(INSTALLER_BAR, 15), 1);
    MKB* m = menue(ID_OPTIONS);
    i_MnuFenster(&m, 0, MNU_ABSOLUT);
    EXPECT_EQ(host_.row(0, 7, 12), " ║Optionen║ ");
    EXPECT_EQ(host_.row(1, 7, 31), "╔╩" + mal("═", 8) + "╩" + mal("═", 19) + "╗");
    EXPECT_EQ(host_.row(2, 7, 31), eintrag("║", "Diskette", 8, 31));
    // The separator's own line stays single; just its two ends change to meet the double frame.
    EXPECT_EQ(host_.row(6, 7, 31), "╟" + mal("─", 29) + "╢");
    EXPECT_EQ(host_.row(9, 7, 31), "╚" + mal("═", 29) + "╝");
}

TEST_F(ImnuutilTest, ConnectorJoinsTitleAndPullDown) {
    // Narrow and exact pull-downs on a bar of their own: the right connector depends on how
    // far the top edge reaches.
    const MenuDefRow schmal[] = {{1, "#Langertitel", nullptr}, {2, "ab", nullptr}, {}};  // 7
    // The title "Abc" follows "Langertitel" at column 15, so its pull-down starts at 13 and, 6
    // wide, ends at 18. That is also the column of the right connector, which therefore lands on
    // the corner and turns it into "┤".
    const MenuDefRow genau[] = {{5, "#Abc", nullptr}, {6, "x", nullptr}, {}};  // width 6 = 3 + 3
    MnuEinrichten(1, schmal);
    MnuEinrichten(1, genau);
    struct Fall {
        uint16_t bar, id;
        int links, rechts;
        std::string zeile1Links, zeile1Rechts;
    };
    const Fall faelle[] = {
        {INSTALLER_BAR, ID_FILE, 1, 7, "┴", "┴"},
        {INSTALLER_BAR, ID_HELP, 68, 77, "┴", "┤"},  // the help menu's top-right corner
        {1, 1, 1, 13, "┴", "█"},                     // beyond the pull-down: left alone
        {1, 5, 14, 18, "┴", "┤"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.id);
        // Activating a bar that is already active also gives 1, so neighbouring cases may share a
        // bar.
        ASSERT_EQ(MnuAktivieren(f.bar), 1);
        MKB* m = menue(f.id, f.bar);
        i_MnuFenster(&m, 0, MNU_ABSOLUT);
        EXPECT_EQ(host_.row(0, f.links, 1), "│");
        EXPECT_EQ(host_.row(0, f.rechts, 1), "│");
        EXPECT_EQ(host_.row(1, f.links, 1), f.zeile1Links);
        EXPECT_EQ(host_.row(1, f.rechts, 1), f.zeile1Rechts);
        i_MnuFenster(&m, 0, MNU_WEG);
    }
}

TEST_F(ImnuutilTest, HighlightBarMovesWithWrapAndSkipsTheSeparator) {
    MKB* m = menue(ID_OPTIONS);
    i_MnuFenster(&m, 0, MNU_ABSOLUT);
    // Switching the bar off while none is shown has a result of its own and is no fatal error.
    EXPECT_EQ(i_MnuBalken(m, 0, MNU_WEG), BALKEN_KEINER);
    struct Fall {
        int16_t start;  // screen row given to type 21
        int16_t n;      // then this many item rows
        uint16_t current, currentIndex;
    };
    // current counts rows from 1 with the separator included, currentIndex counts items from 0
    // without it: "Maussteuerung" is 6 and 4. A step goes from item to item, so from index 1 three
    // steps up run 0, 5, 4. The 100 steps are cut to 7, and seven steps through six items end one
    // past the start, at index 1.
    const Fall faelle[] = {
        {2, 0, 1, 0},   {8, 1, 1, 0},   // last item wraps to "Diskette"
        {5, 1, 6, 4},                   // "Zielverzeichnis" skips the separator
        {7, -1, 4, 3},  {2, -1, 7, 5},  // up from the first wraps to the last
        {2, 100, 2, 1},                 // at most `rows` steps: 7 from the first
        {3, -3, 6, 4},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(testing::Message() << f.start << " " << f.n);
        ASSERT_EQ(i_MnuBalken(m, f.start, MNU_ABSOLUT), BALKEN_OK);
        ASSERT_EQ(i_MnuBalken(m, f.n, MNU_RELATIV), BALKEN_OK);
        EXPECT_EQ(m->current, f.current);
        EXPECT_EQ(m->currentIndex, f.currentIndex);
        EXPECT_TRUE(mnuStatus & MF_BALKEN);
        // Exactly one row carries the bar.
        int hell = 0;
        // Rows 2 to 8 are the seven item rows, and column 8 is the first cell inside the frame,
        // which the bar covers too.
        for (int y = 2; y <= 8; ++y)
            hell += host_.attr(8, y) == pal_.menuSelected;
        EXPECT_EQ(hell, 1);
        // Item row 1 lies on screen row 2, below the top edge, hence the added 1.
        EXPECT_EQ(host_.attr(8, f.current + 1), pal_.menuSelected);
    }
    const uint16_t vorher = m->current;
    // Absolute rows are screen rows: 2 to 8 are in range, 1 is the top edge, 9 the bottom edge and
    // 6 the separator. A refused row leaves current where it was.
    EXPECT_EQ(i_MnuBalken(m, 1, MNU_ABSOLUT), BALKEN_BEREICH);
    EXPECT_EQ(i_MnuBalken(m, 9, MNU_ABSOLUT), BALKEN_BEREICH);  // rows + 2
    EXPECT_EQ(i_MnuBalken(m, 6, MNU_ABSOLUT), BALKEN_TRENNER);
    EXPECT_EQ(m->current, vorher);
    EXPECT_EQ(i_MnuBalken(m, 0, MNU_WEG), BALKEN_OK);
    EXPECT_FALSE(mnuStatus & MF_BALKEN);
    EXPECT_EQ(i_MnuBalken(m, 1, MNU_RELATIV), BALKEN_OK);  // no bar: nothing moves
    EXPECT_EQ(m->current, vorher);
}

TEST_F(ImnuutilTest, BarOnAndOffRestoresColoursAndShowsTheHelpLine) {
    MKB* m = menue(ID_OPTIONS);
    // "Maussteuerung" cannot be chosen: its text is disabled, its bar in the disabled colour.
    m->items[4].code &= static_cast<uint16_t>(~MI_WAEHLBAR);
    i_MnuFenster(&m, 0, MNU_ABSOLUT);
    const auto ohneBalken = bildOhneStatus(host_);
    EXPECT_EQ(host_.attr(10, 7), pal_.menuDisabled);  // its hotkey letter too
    EXPECT_EQ(host_.attr(12, 7), pal_.menuDisabled);

    i_MnuBalken(m, 2, MNU_ABSOLUT);
    // The bar fills the row from frame to frame, blanks included, while the frame cells in columns
    // 7 and 37 keep their colour.
    for (int x = 8; x <= 36; ++x)
        ASSERT_EQ(host_.attr(x, 2), pal_.menuSelected) << x;
    EXPECT_EQ(host_.attr(7, 2), pal_.menuNormal);
    EXPECT_EQ(host_.attr(37, 2), pal_.menuNormal);
    EXPECT_EQ(host_.row(24),
              "Diskettenlaufwerk auswählen, von dem kopiert werden soll" + std::string(24, ' '));
    EXPECT_EQ(host_.attr(79, 24), pal_.statusLine);

    // Two steps up from the first item wrap to the last and then reach "Maussteuerung". The bar
    // may rest on an item that cannot be chosen, and the item's help line still appears.
    i_MnuBalken(m, -2, MNU_RELATIV);
    EXPECT_EQ(m->current, 6);
    EXPECT_EQ(m->currentIndex, 4);
    for (int x = 8; x <= 36; ++x)
        ASSERT_EQ(host_.attr(x, 7), pal_.menuSelectedDisabled) << x;
    EXPECT_EQ(host_.row(24, 0, 31), "Mausempfindlichkeit einstellen ");
    i_MnuBalken(m, 0, MNU_WEG);
    // Off again: hotkey letters menuHotkey, text menuNormal or menuDisabled, blanks normal.
    const auto danach = bildOhneStatus(host_);
    // Compared line by line so that a failure names the line. Row 24 is not part of these pictures
    // and gets its own check below.
    for (std::size_t i = 0; i < danach.size(); ++i)
        EXPECT_EQ(danach[i], ohneBalken[i]) << "line " << i;
    EXPECT_EQ(host_.row(24), std::string(80, ' '));
}

TEST_F(ImnuutilTest, TitleHighlightMovesAlongTheRingAndShowsItsHelpLine) {
    MKB* m = menue(ID_FILE);
    i_MnuTitel(&m, 0, MNU_ABSOLUT);
    EXPECT_EQ(hellerTitel(host_), "Datei");
    // Columns 1 and 7 are the blanks on either side of "Datei"; the highlight covers the title's
    // letters alone.
    EXPECT_EQ(host_.attr(1, 0), pal_.menuBar);
    EXPECT_EQ(host_.attr(7, 0), pal_.menuBar);
    EXPECT_EQ(host_.row(24, 0, 35), "Funktionen zum Arbeiten mit Dateien");
    EXPECT_EQ(mnuStatus, MF_TITEL);

    struct Fall {
        int16_t n;
        uint16_t type;
        const char* titel;
    };
    // Relative steps wrap at both ends of the ring. Absolute steps count from the bar's first
    // menu, so 1 gives "Optionen" although m stands on the help title, but an absolute 0 keeps m
    // and does not go back to "Datei".
    const Fall faelle[] = {{1, MNU_RELATIV, "Optionen"}, {1, MNU_RELATIV, "F1=Hilfe"},
                           {1, MNU_RELATIV, "Datei"},    {-1, MNU_RELATIV, "F1=Hilfe"},
                           {1, MNU_ABSOLUT, "Optionen"}, {2, MNU_ABSOLUT, "F1=Hilfe"},
                           {0, MNU_ABSOLUT, "F1=Hilfe"}};
    for (const Fall& f : faelle) {
        i_MnuTitel(&m, f.n, f.type);
        EXPECT_EQ(hellerTitel(host_), f.titel) << f.n << " " << f.type;
        // Moving the title highlight must not open a pull-down.
        EXPECT_EQ(offenesMenue(), "");
    }
    EXPECT_EQ(m->id, ID_HELP);
    EXPECT_EQ(host_.row(24, 0, 34), " Eröffnet Zugang zum Hilfesystem  ");

    i_MnuTitel(&m, 0, MNU_WEG);
    EXPECT_EQ(mnuStatus, 0);
    for (int x = 0; x < 80; ++x) {
        ASSERT_EQ(host_.attr(x, 0), pal_.menuBar) << x;
        ASSERT_EQ(host_.attr(x, 24), pal_.statusLine) << x;
    }
    EXPECT_EQ(host_.row(24), std::string(80, ' '));
}

TEST_F(ImnuutilTest, OpeningAnotherPullDownPutsTheFirstOnesBackgroundBack) {
    const auto vorher = bildOhneStatus(host_);
    MKB* m = menue(ID_FILE);
    i_MnuFenster(&m, 0, MNU_ABSOLUT);
    // Screen row 3 is item row 2, the position expected again after the menu has been closed and
    // reopened.
    i_MnuBalken(m, 3, MNU_ABSOLUT);
    // Closes the open pull-down, steps to the next record and opens that one; m is changed through
    // the pointer.
    i_MnuFenster(&m, 1, MNU_RELATIV);
    EXPECT_EQ(m->id, ID_OPTIONS);
    EXPECT_EQ(host_.row(1, 0, 7), "███████");  // "Datei" is gone
    EXPECT_EQ(host_.row(1, 7, 2), "┌┴");
    EXPECT_EQ(hellerEintrag(host_), "");  // the highlight bar is the caller's business
    i_MnuFenster(&m, -1, MNU_RELATIV);
    EXPECT_EQ(m->id, ID_FILE);
    EXPECT_EQ(m->current, 2);  // kept while closed
    i_MnuFenster(&m, 0, MNU_WEG);
    EXPECT_EQ(bildOhneStatus(host_), vorher);
}

TEST_F(ImnuutilTest, RenderingSetsHotkeyCodesAndShowsMarkers) {
    const MenuDefRow tabelle[] = {
        {1, "#Test", nullptr},      {2, "#Ärger", nullptr},
        {3, "#1 Eins", nullptr},    {4, "ohne", nullptr},
        {5, "x#-y", nullptr},       {6, "gro#ß", nullptr},
        {7, "#infodatei", nullptr}, {},
    };
    // Texts in code page 437 as the source converts them.
    std::string aerger = "#\x8Erger", gross = "gro#\xE1";
    // A copy, so that two texts can be replaced by their code page 437 forms. Both strings must
    // outlive the calls on m, since the table holds bare pointers into them.
    MenuDefRow t[8];
    std::copy(std::begin(tabelle), std::end(tabelle), t);
    t[1].text = aerger.c_str();
    t[5].text = gross.c_str();
    MKB* m = MnuEinrichten(2, t);
    ASSERT_EQ(MnuMarker(MnuMarkerArg(MARKE_SETZEN, 4)), 1);
    // Room for the whole box with its frame, width times height cells, as i_MnuToBuffer draws into
    // memory and needs no open pull-down.
    std::vector<Cell> puffer(m->width * m->height);
    i_MnuToBuffer(m, 2, puffer.data());
    // An ASCII letter or digit after the "#" gives its Alt code, with the small "i" taken as "I".
    // "Ä" gives its own character code 0x8E, while "-", "ß" and a text without "#" give 0.
    const uint16_t erwartet[] = {0x8E, KbdAltCode('1'), 0, 0, 0, KbdAltCode('I')};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m->items[i].code & MI_TASTE, erwartet[i]) << i;
        EXPECT_TRUE(m->items[i].code & MI_WAEHLBAR) << i;
    }
    EXPECT_TRUE(m->items[2].code & MI_MARKE);
    // Row of "ohne" (table row 3): the marker in cell 1, no hotkey colour anywhere.
    const Cell* zeile = puffer.data() + 3 * m->width;
    EXPECT_EQ(zeile[1] & 0xFF, 0xFB);
    for (int x = 0; x < m->width; ++x)
        EXPECT_EQ(zeile[x] >> 8, pal_.menuNormal) << x;
    // A cell has the character in its low byte and the attribute in the high one; the shift binds
    // tighter than the OR. Cell 3 follows frame, marker and blank.
    EXPECT_EQ(puffer[1 * m->width + 3], 0x8E | pal_.menuHotkey << 8);
    EXPECT_EQ(puffer[1 * m->width + 1] & 0xFF, ' ');  // unmarked
}

TEST_F(ImnuutilTest, PointerIsHiddenOnlyWhereTheDrawingGoes) {
    struct Fall {
        uint16_t x, y;
        bool fenster, titel;  // hidden by opening "Optionen", by highlighting a title
    };
    // With its shadow the pull-down reaches from column 7 to 39 and from row 1 to 10, so (39,10)
    // is the last cell that counts and (40,10) the first beyond it.
    const Fall faelle[] = {
        {10, 3, true, false},   {39, 10, true, false},  // inside, and the shadow's last cell
        {40, 10, false, false}, {20, 0, false, true},  {60, 15, false, false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(testing::Message() << f.x << "," << f.y);
        MausSetzen(f.x, f.y);
        MausZeigen();
        MKB* m = menue(ID_OPTIONS);
        // Emptied after the pointer is placed and shown, so that the log holds just the calls made
        // by the drawing.
        pc::mouse_clear_call_log();
        i_MnuFenster(&m, 0, MNU_ABSOLUT);
        i_MnuFenster(&m, 0, MNU_WEG);
        const std::vector<uint16_t> log = pc::mouse_call_log();
        // Mouse function 2 hides the pointer. Opening also draws connectors on row 0, and a
        // pointer in that row is hidden even at column 20, away from both of them.
        EXPECT_EQ(std::count(log.begin(), log.end(), 2) > 0, f.fenster || f.y == 0);
        pc::mouse_clear_call_log();
        i_MnuTitel(&m, 0, MNU_ABSOLUT);
        const std::vector<uint16_t> log2 = pc::mouse_call_log();
        EXPECT_EQ(std::count(log2.begin(), log2.end(), 2), f.titel ? 1 : 0);
        i_MnuTitel(&m, 0, MNU_WEG);
        EXPECT_EQ(pc::mouse_view().counter, 0);  // shown again by whoever hid it
    }
}

TEST_F(ImnuutilTest, LostValidationWordEndsTheProgram) {
    MKB* m = menue(ID_OPTIONS);
    const auto ursache = "Zeiger zeigt nicht mehr auf Struktur.";
    // Set in the parent, so each child process below starts with the damaged record. A child ends
    // at the report, and the parent goes on to the next call.
    m->magic = 0;
    EXPECT_FATAL(host_, i_MnuTitel(&m, 0, MNU_ABSOLUT),
                 bericht("i_MnuTitel()", "imnuutil", 402, ursache));
    EXPECT_FATAL(host_, i_MnuFenster(&m, 0, MNU_ABSOLUT),
                 bericht("i_MnuFenster()", "imnuutil", 514, ursache));
    EXPECT_FATAL(host_, i_MnuBalken(m, 2, MNU_ABSOLUT),
                 bericht("i_MnuBalken()", "imnuutil", 131, ursache));
    std::vector<Cell> puffer(m->width * m->height);
    // This report names the function without parentheses. The expected text runs on to " in
    // Datei:", so adding them here would make the search fail.
    EXPECT_FATAL(host_, i_MnuToBuffer(m, 0, puffer.data()),
                 bericht("i_MnuToBuffer", "imnuutil", 829, ursache));
    // The record is still linked into the bar's ring, so its word is put back before the fixture
    // goes.
    m->magic = MNU_KENNUNG;
}

}  // namespace
