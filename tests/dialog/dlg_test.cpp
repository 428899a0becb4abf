/*
 * Checks notices, button rows, dialog frames and the wait window cell by cell on a simulated PC
 * screen. A notice waits for input, so its script is queued first: a call step looks at the box
 * while DlgHinweis is still running, and a key or press then closes it. Tests of opening and
 * closing compare the whole screen, and in part the number of live memory blocks, with a copy
 * taken before. Window stack, palette and allocation failures are global, so start() resets the
 * machine for each test and again inside some loops.
 */
#include "dialog/dlg.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input/pc_fixture.h"
#include "input/sound.h"
#include "platform/pc/cp437.h"
#include "platform/pc/memory.h"
#include "screen/palette.h"
#include "screen/region.h"
#include "screen/winaktiv.h"

namespace {

// Differs from every attribute the boxes and shadows are expected to have in these tests, so an
// untouched cell can be told from a painted one.
constexpr uint8_t kGrundAttr = 0x1E;

// The notice of the kind-0 example: one line of 29 characters.
const char* const kAbbruch[] = {" Funktion wurde abgebrochen! ", nullptr};

class DlgTest : public ::testing::Test {
  protected:
    void SetUp() override { start(); }
    // Runs even after an ASSERT has left a test early, so an allocation failure that is still
    // armed does not carry over into the next test.
    void TearDown() override {
        i_WinNeustart();
        pc::mem_fail_nth(0);
        pc::mem_fail_from(0);
        pc_.reset();
    }
    void start() {
        i_WinNeustart();
        // The old machine has to go before the new one is built; assigning over it would have both
        // alive for a moment.
        pc_.reset();
        pc_ = std::make_unique<Maschine>();
        i_WinNeustart();
        pc::mem_fail_nth(0);
        pc::mem_fail_from(0);
        // The driver's reset leaves the pointer counter at -1 and showing raises it to 0, the
        // value the tests expect again after a notice.
        MausInit();
        MausZeigen();
        VidFuelleBild('.', kGrundAttr);
        pc::tone_log_clear();
    }
    pc::ScriptHost& host() { return pc_->host; }

    // The notice's result, or nothing when the script ran out while it still waited.
    static std::optional<uint16_t> hinweis(const char* const* zeilen, uint16_t art) {
        // Keeps two outcomes apart: 0 means that no window could be opened, nullopt that the box
        // was open and still waiting when the script ended. In the second case the window stays on
        // the stack until start() clears it.
        try {
            return DlgHinweis(zeilen, art);
        } catch (const pc::ScriptEnd&) {
            return std::nullopt;
        }
    }

    // tauschPuffer exists after the first showing; failing the n-th allocation then hits the
    // notice's own blocks.
    static void tauschPufferAnlegen() {
        // Call it before counting live blocks: the buffer stays allocated after WinEntfernen and
        // would otherwise show up as one block too many in a later comparison.
        Window* w = WinEinrichten(0, 0, 5, 5);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(WinAktivieren(w), 0);
        WinEntfernen(w);
    }

    // A pointer, so that start() can put a new machine in its place in the middle of a test.
    std::unique_ptr<Maschine> pc_;
};

TEST_F(DlgTest, NoticeOfOneLineOpensCentredWithItsButtonAndRestoresTheScreen) {
    const std::vector<Cell> vorher = schirmZellen();
    // Runs while DlgHinweis waits for input, with the box completely drawn. With m = 29 and n = 1
    // the corner is at (80 - 29) / 2 - 2 = 23 and (24 - 1) / 2 - 2 = 9.
    host().call([&] {
        ASSERT_EQ(windowCount, 1);
        // Window 33 x 7 at (23, 9): frame in windowNormal of the blue palette.
        EXPECT_EQ(host().ch(23, 9), 0xDA);
        // Last column 23 + 33 - 1 = 55, last row 9 + 7 - 1 = 15.
        EXPECT_EQ(host().ch(55, 9), 0xBF);
        EXPECT_EQ(host().ch(23, 15), 0xC0);
        EXPECT_EQ(host().ch(55, 15), 0xD9);
        // The shadow begins one row below the top edge, so the cell beside the upper right corner
        // keeps its dot.
        EXPECT_EQ(host().ch(56, 9), '.');
        EXPECT_EQ(host().attr(23, 9), 0x17);
        // Interior: blank row, the line from interior column 1, blank row, separator, button.
        EXPECT_EQ(host().row(10, 24, 31), std::string(31, ' '));
        EXPECT_EQ(host().row(11, 24, 31), " " + std::string(kAbbruch[0]) + " ");
        EXPECT_EQ(host().row(12, 24, 31), std::string(31, ' '));
        // Built in a loop because row() gives UTF-8, where one line character is three bytes and
        // the fill constructor of std::string cannot repeat it.
        std::string linie;
        for (int i = 0; i < 31; ++i)
            linie += "─";
        EXPECT_EQ(host().row(13, 24, 31), linie);
        EXPECT_EQ(host().row(14, 24, 31), "  <─┘=Eingabe" + std::string(18, ' '));
        // The button begins at interior column 2, that is 24 + 2 = 26, and its 11 characters end
        // at 36. The blanks around it keep the window's colour.
        for (int x = 24; x <= 54; ++x) {
            const bool knopf = x >= 26 && x <= 36;
            ASSERT_EQ(host().attr(x, 14), knopf ? 0x06 : 0x17) << x;
            ASSERT_EQ(host().attr(x, 11), 0x17) << x;
        }
        // Shadow: two columns right from row 10, one row below from column 25.
        EXPECT_EQ(host().attr(56, 10), 0x08);
        EXPECT_EQ(host().attr(57, 16), 0x08);
        EXPECT_EQ(host().attr(25, 16), 0x08);
        EXPECT_EQ(host().attr(24, 16), kGrundAttr);
        EXPECT_EQ(host().attr(56, 9), kGrundAttr);
    });
    // Queued after the call, so the box is examined before it closes.
    host().key("Enter");
    EXPECT_EQ(hinweis(kAbbruch, DLG_NORMAL), 1);
    EXPECT_EQ(windowCount, 0);
    EXPECT_EQ(schirmZellen(), vorher);
    EXPECT_EQ(pc::mouse_view().counter, 0);  // the pointer is shown again
}

TEST_F(DlgTest, OnlyEnterAndALeftPressOnTheButtonCloseANotice) {
    struct Fall {
        const char* schritte;
        bool schliesst;
    };
    // For this notice the button covers columns 26 to 36 of row 14. The presses try both end
    // columns, the cells next to them and the rows above and below.
    const Fall faelle[] = {
        {"Enter", true},
        {"press:26,14", true},  // the press closes it: the release is not waited for
        {"press:36,14", true},
        {"Esc", false},
        {"a F1 Space", false},
        {"press:25,14 release:25,14", false},    // left of the button
        {"press:37,14 release:37,14", false},    // right of it
        {"press:30,13 release:30,13", false},    // separator row
        {"press:30,15 release:30,15", false},    // frame below
        {"press:30,14,2 release:30,14", false},  // right button on the button
    };
    for (const Fall& f : faelle) {
        // Also clears away the box that a case without a closing step leaves open.
        start();
        const std::vector<Cell> vorher = schirmZellen();
        host().steps(f.schritte);
        const std::optional<uint16_t> ergebnis = hinweis(kAbbruch, DLG_NORMAL);
        // A step that does not close the notice uses up the script, and hinweis then gives
        // nullopt.
        EXPECT_EQ(ergebnis.has_value(), f.schliesst) << f.schritte;
        EXPECT_EQ(toeneGestartet(), 0u) << f.schritte;  // nothing is refused audibly
        if (f.schliesst) {
            EXPECT_EQ(*ergebnis, 1) << f.schritte;
            EXPECT_EQ(schirmZellen(), vorher) << f.schritte;
        } else {
            EXPECT_EQ(windowCount, 1) << f.schritte;
        }
    }
}

TEST_F(DlgTest, KindChoosesBoxAndButtonColours) {
    struct Fall {
        uint16_t art;
        uint8_t innen, knopf;
    };
    // Blue palette: windowNormal 17, windowAccent 06, warningBox 60, errorBox 4F, alertButton 1F.
    const Fall faelle[] = {{DLG_NORMAL, 0x17, 0x06},
                           {DLG_WARNUNG, 0x60, 0x1F},
                           {DLG_FEHLER, 0x4F, 0x1F},
                           {7, 0x17, 0x06}};
    // Kind 7 is none of the three constants and gets the normal colours. The high digit of an
    // attribute is the background: 17h is grey on blue, 60h black on brown, 4Fh white on red.
    for (const Fall& f : faelle) {
        start();
        host().call([&] {
            EXPECT_EQ(host().attr(23, 9), f.innen) << f.art;   // frame
            EXPECT_EQ(host().attr(24, 10), f.innen) << f.art;  // interior
            EXPECT_EQ(host().attr(25, 11), f.innen) << f.art;  // line
            EXPECT_EQ(host().attr(26, 14), f.knopf) << f.art;  // button
            EXPECT_EQ(host().attr(25, 14), f.innen) << f.art;
        });
        host().key("Enter");
        EXPECT_EQ(hinweis(kAbbruch, f.art), 1);
    }
}

TEST_F(DlgTest, NoticeLinesAndSizeFollowTheList) {
    // The empty string counts as a line and keeps its row; the null pointer alone ends the list.
    const char* const zeilen[] = {"Kurz", "", "Eine laengere Zeile", nullptr};
    // n = 3, m = 19: X = (80 - 19) / 2 - 2 = 28, Y = (24 - 3) / 2 - 2 = 8, size 23 x 9.
    host().call([&] {
        EXPECT_EQ(host().ch(28, 8), 0xDA);
        EXPECT_EQ(host().ch(28 + 22, 8 + 8), 0xD9);  // 23 x 9
        // Lines begin at X + 2 = 30 and Y + 2 = 10 and are aligned left: the short one is padded,
        // not centred, under the width of the longest.
        EXPECT_EQ(host().row(10, 30, 19), "Kurz" + std::string(15, ' '));
        EXPECT_EQ(host().row(11, 30, 19), std::string(19, ' '));
        EXPECT_EQ(host().row(12, 30, 19), "Eine laengere Zeile");
        EXPECT_EQ(host().row(15, 31, 11), "<─┘=Eingabe");  // button row Y + n + 4
    });
    // The button begins at X + 3 = 31, and the press without a release is enough to close the box.
    host().steps("press:31,15");
    EXPECT_EQ(hinweis(zeilen, DLG_WARNUNG), 1);
}

TEST_F(DlgTest, NoticeWithoutAWindowGivesZeroAndLeavesNothing) {
    tauschPufferAnlegen();
    const std::vector<Cell> vorher = schirmZellen();
    const long live = pc::mem_live_blocks();
    // 1: the record; 2: its image at the first showing. The script is empty: a notice that
    // waited for input would end the test with ScriptEnd.
    for (long n : {1L, 2L}) {
        // Counts from here on, so n picks out one of the notice's own allocations. It is switched
        // off again before anything else is checked.
        pc::mem_fail_nth(n);
        EXPECT_EQ(hinweis(kAbbruch, DLG_NORMAL), 0) << n;
        pc::mem_fail_nth(0);
        EXPECT_EQ(pc::mem_live_blocks(), live) << n;
        EXPECT_EQ(windowCount, 0) << n;
        EXPECT_EQ(schirmZellen(), vorher) << n;
    }
    // A full stack: the record is made but cannot be shown.
    std::vector<Window*> voll;
    // Each of these windows is one column further right, and WIN_MAX of them leave no place on the
    // stack.
    for (uint16_t i = 0; i < WIN_MAX; ++i) {
        voll.push_back(WinEinrichten(i, 0, 3, 3));
        ASSERT_NE(WinAktivieren(voll.back()), 0);
    }
    // Taken anew, since the stacked windows have changed both the screen and the number of blocks.
    // The notice must give its record back although making it succeeded.
    const std::vector<Cell> stapel = schirmZellen();
    const long liveVoll = pc::mem_live_blocks();
    EXPECT_EQ(hinweis(kAbbruch, DLG_NORMAL), 0);
    EXPECT_EQ(letzterFehler, 7);
    EXPECT_EQ(pc::mem_live_blocks(), liveVoll);
    EXPECT_EQ(windowCount, WIN_MAX);
    EXPECT_EQ(schirmZellen(), stapel);
}

// The first button starts at interior column 2, and each next one three columns after the end of
// the one before. Set 7 gives 2, then 2 + 11 + 3 = 16, then 16 + 11 + 3 = 30; retry with its 15
// characters puts cancel at 2 + 15 + 3 = 20.
TEST_F(DlgTest, ButtonSetsAndPositions) {
    struct Fall {
        uint16_t flags;
        std::vector<DlgKnopf> knoepfe;
    };
    const Fall faelle[] = {
        {0, {}},
        {DLG_EINGABE, {{DLG_EINGABE, 2, 11, nullptr}}},
        {DLG_ABBRUCH, {{DLG_ABBRUCH, 2, 11, nullptr}}},
        {6, {{DLG_ABBRUCH, 2, 11, nullptr}, {DLG_HILFE, 16, 8, nullptr}}},
        {7,
         {{DLG_EINGABE, 2, 11, nullptr},
          {DLG_ABBRUCH, 16, 11, nullptr},
          {DLG_HILFE, 30, 8, nullptr}}},
        {DLG_WIEDERHOLEN, {{DLG_WIEDERHOLEN, 2, 15, nullptr}, {DLG_ABBRUCH, 20, 11, nullptr}}},
        // Retry-and-cancel only without Eingabe and Esc of their own.
        {DLG_WIEDERHOLEN | DLG_EINGABE, {{DLG_EINGABE, 2, 11, nullptr}}},
        {DLG_WIEDERHOLEN | DLG_ABBRUCH, {{DLG_ABBRUCH, 2, 11, nullptr}}},
    };
    for (const Fall& f : faelle) {
        DlgKnopf k[DLG_KNOEPFE_MAX] = {};
        const uint16_t n = DlgKnoepfe(f.flags, k);
        // Stops here when the counts differ, as the loop below indexes the expected list with n.
        ASSERT_EQ(n, f.knoepfe.size()) << f.flags;
        for (uint16_t i = 0; i < n; ++i) {
            EXPECT_EQ(k[i].bedeutung, f.knoepfe[i].bedeutung) << f.flags << " " << i;
            EXPECT_EQ(k[i].start, f.knoepfe[i].start) << f.flags << " " << i;
            EXPECT_EQ(k[i].laenge, f.knoepfe[i].laenge) << f.flags << " " << i;
        }
    }
    // The positions follow the texts, which are settings.
    const char* alt = dlgKnopfEingabe;
    // With two characters the later buttons move left: 2 + 2 + 3 = 7 and 7 + 11 + 3 = 21. The text
    // is global, so it is put back at the end for the tests that follow.
    dlgKnopfEingabe = "OK";
    DlgKnopf k[DLG_KNOEPFE_MAX] = {};
    ASSERT_EQ(DlgKnoepfe(7, k), 3);
    EXPECT_EQ(k[0].laenge, 2);
    EXPECT_EQ(k[1].start, 7);
    EXPECT_EQ(k[2].start, 21);
    dlgKnopfEingabe = alt;
}

// Neither window is shown: the hit is worked out from the record's position and size. The button
// row is Y + H - 2, here 7 + 11 - 2 = 16, and a button's first column is X + 1 + start, here 11 +
// 1 + 2 = 14 for retry, which then ends at 28.
TEST_F(DlgTest, HitRuleUsesTheBoxGeometry) {
    Window* kritisch = WinEinrichten(11, 7, 57, 11);  // button row 16
    Window* index = WinEinrichten(9, 5, 56, 14);      // button row 17
    ASSERT_NE(kritisch, nullptr);
    ASSERT_NE(index, nullptr);
    struct Fall {
        Window* box;
        uint16_t flags, typ, spalte, zeile, treffer;
    };
    const Fall faelle[] = {
        {kritisch, DLG_WIEDERHOLEN, EVENT_L_PRESS, 13, 16, 0},
        {kritisch, DLG_WIEDERHOLEN, EVENT_L_PRESS, 14, 16, DLG_WIEDERHOLEN},
        {kritisch, DLG_WIEDERHOLEN, EVENT_L_PRESS, 28, 16, DLG_WIEDERHOLEN},
        {kritisch, DLG_WIEDERHOLEN, EVENT_L_PRESS, 30, 16, 0},
        {kritisch, DLG_WIEDERHOLEN, EVENT_L_PRESS, 32, 16, DLG_ABBRUCH},
        {kritisch, DLG_WIEDERHOLEN, EVENT_L_PRESS, 42, 16, DLG_ABBRUCH},
        {kritisch, DLG_WIEDERHOLEN, EVENT_L_PRESS, 43, 16, 0},
        {kritisch, DLG_WIEDERHOLEN, EVENT_L_PRESS, 20, 15, 0},
        {kritisch, DLG_WIEDERHOLEN, EVENT_R_PRESS, 20, 16, 0},
        {kritisch, DLG_WIEDERHOLEN, EVENT_L_RELEASE, 20, 16, 0},
        {index, 7, EVENT_L_PRESS, 12, 17, DLG_EINGABE},
        {index, 7, EVENT_L_PRESS, 22, 17, DLG_EINGABE},
        {index, 7, EVENT_L_PRESS, 25, 17, 0},
        {index, 7, EVENT_L_PRESS, 26, 17, DLG_ABBRUCH},
        {index, 7, EVENT_L_PRESS, 36, 17, DLG_ABBRUCH},
        {index, 7, EVENT_L_PRESS, 40, 17, DLG_HILFE},
        {index, 7, EVENT_L_PRESS, 47, 17, DLG_HILFE},
        {index, 7, EVENT_L_PRESS, 48, 17, 0},
        {index, 6, EVENT_L_PRESS, 12, 17, DLG_ABBRUCH},  // Esc first in set 6
    };
    for (const Fall& f : faelle) {
        // Only type, column and row are filled in; the other fields are zero.
        Event e{};
        e.typ = f.typ;
        e.spalte = f.spalte;
        e.zeile = f.zeile;
        // The result is the button's meaning, or 0 for a miss. The same cell can mean different
        // things: at (12, 17) set 7 gives Eingabe and set 6 gives Abbruch.
        EXPECT_EQ(DlgKnopfTreffer(f.box, f.flags, &e), f.treffer)
            << f.flags << " at " << f.spalte << "," << f.zeile;
    }
    WinEntfernen(kritisch);
    WinEntfernen(index);
}

TEST_F(DlgTest, FrameDressesTitleSeparatorsAndButtons) {
    Window* w = WinEinrichten(11, 7, 56, 14);  // interior 54 x 12 from (12, 8)
    ASSERT_NE(w, nullptr);
    // Also shows the window, which had only been set up; the next line finds it on top.
    ASSERT_EQ(DlgRahmen("Index der Hilfsbildschirme", w, 7, DLG_NORMAL), 1);
    ASSERT_TRUE(WinIstOben(w));
    // Title of even length 26: at interior column (56 - 26) / 2 = 15, blanks at 14 and 41.
    EXPECT_EQ(host().row(8, 12, 54),
              std::string(15, ' ') + "Index der Hilfsbildschirme" + std::string(13, ' '));
    // Interior row 0 holds the title and row 1 the first separator. The second one is in row H - 4
    // = 10, screen row 8 + 10 = 18, with the buttons directly below it in row 19.
    for (int i = 0; i < 54; ++i) {
        const bool titel = i >= 14 && i <= 41;
        ASSERT_EQ(host().attr(12 + i, 8), titel ? 0x07 : 0x70) << i;  // dialogTitle / Bar
        ASSERT_EQ(host().ch(12 + i, 9), 0xC4) << i;
        ASSERT_EQ(host().attr(12 + i, 9), 0x17) << i;  // characters only
        ASSERT_EQ(host().ch(12 + i, 18), 0xC4) << i;   // row H - 4
    }
    EXPECT_EQ(host().row(19, 12, 40), "  <─┘=Eingabe   Esc=Abbruch   F1=Hilfe  ");
    EXPECT_EQ(host().attr(14, 19), 0x06);
    // The help button starts at interior column 30, so its 8 characters reach from screen column
    // 42 to 49; column 50 has the window's colour again.
    EXPECT_EQ(host().attr(49, 19), 0x06);
    EXPECT_EQ(host().attr(50, 19), 0x17);
    EXPECT_EQ(host().attr(67, 8), 0x08);  // shadow

    // Repainted in another palette: content stays, colours change.
    WinSchreibe(1, 4, "Inhalt");
    aktPalette = PAL_KOBALT;
    // The window is already shown, so this repaints it in place: the count stays at 1 and the text
    // written into it survives.
    ASSERT_EQ(DlgRahmen("Index der Hilfsbildschirme", w, 7, DLG_NORMAL), 1);
    EXPECT_EQ(windowCount, 1);
    EXPECT_EQ(host().row(12, 13, 6), "Inhalt");
    EXPECT_EQ(host().attr(13, 12), 0x70);  // windowNormal
    EXPECT_EQ(host().attr(11, 7), 0x70);   // frame
    EXPECT_EQ(host().attr(12, 8), 0x70);   // dialogTitleBar
    EXPECT_EQ(host().attr(27, 8), 0x30);   // dialogTitle
    EXPECT_EQ(host().attr(14, 19), 0x30);  // windowAccent
    WinEntfernen(w);
    // The palette is global, and the title cases below expect the blue palette's attributes again.
    aktPalette = PAL_BLAU;

    // Title positions: start (W - L) / 2, the blank after it at (W + L) / 2.
    struct Fall {
        uint16_t breite;
        const char* titel;
        int start;
    };
    // Positions are interior columns. For W = 56 and "Hilfe", L = 5, the start is 51 / 2 = 25 and
    // the blank after it is at 61 / 2 = 30, just behind the last letter. For W = 57 and L = 12
    // they are 22 and 34.
    for (const Fall f :
         {Fall{56, "Hilfe", 25}, Fall{56, "Maus", 26}, Fall{57, "Systemfehler", 22}}) {
        Window* t = WinEinrichten(0, 0, f.breite, 8);
        ASSERT_EQ(DlgRahmen(f.titel, t, 0, DLG_NORMAL), 1);
        const int l = static_cast<int>(std::string(f.titel).size());
        // With the window at (0, 0), interior column c is screen column c + 1 and interior row 0
        // is screen row 1.
        EXPECT_EQ(host().row(1, 1 + f.start, l), f.titel) << f.titel;
        EXPECT_EQ(host().attr(f.start, 1), 0x07) << f.titel;  // blank before: column start - 1
        EXPECT_EQ(host().attr(1 + (f.breite + l) / 2, 1), 0x07) << f.titel;
        EXPECT_EQ(host().attr(2 + (f.breite + l) / 2, 1), 0x70) << f.titel;
        WinEntfernen(t);
    }
}

TEST_F(DlgTest, FrameWithoutTitleHasNoTitleLine) {
    Window* w = WinEinrichten(10, 5, 20, 8);
    ASSERT_EQ(DlgRahmen(nullptr, w, DLG_ABBRUCH, DLG_FEHLER), 1);
    EXPECT_EQ(host().row(6, 11, 18), std::string(18, ' '));  // row 0 belongs to the content
    EXPECT_EQ(host().attr(11, 6), 0x4F);
    // Without a title the upper separator is missing too, but the lower one and the buttons keep
    // their rows, counted from the bottom edge: 6 + 4 = 10 and 6 + 5 = 11.
    EXPECT_EQ(host().ch(11, 10), 0xC4);  // row H - 4 = 4
    EXPECT_EQ(host().row(11, 13, 11), "Esc=Abbruch");
    EXPECT_EQ(host().attr(13, 11), 0x1F);
    WinEntfernen(w);
    // A record that is not valid is not dressed.
    Window kaputt{};
    const std::vector<Cell> vorher = schirmZellen();
    // An all-zero record is refused with 0 before anything is drawn.
    EXPECT_EQ(DlgRahmen("X", &kaputt, 1, DLG_NORMAL), 0);
    EXPECT_EQ(schirmZellen(), vorher);
}

TEST_F(DlgTest, WaitWindowPlacementOpenAndClose) {
    // The list below points into this string, so it has to live as long as the cases do.
    const std::string siebzig(70, 'x');
    const char* const kurz[] = {"Bitte warten ...", nullptr};
    const char* const lang[] = {siebzig.c_str(), nullptr};
    struct Fall {
        const char* const* zeilen;
        int16_t x, y;
        int spalte, zeile;
    };
    // The sign of a position is ignored: -10 is placed like 10. After that x is held to 72 - m at
    // most and y to 20 - n, so the box of m + 6 by n + 4 and its shadow stay on the screen; 70
    // with 16 characters becomes 56, and row 30 with one line becomes 19.
    const Fall faelle[] = {
        {kurz, -10, 5, 10, 5}, {kurz, 10, -5, 10, 5}, {lang, 30, 3, 2, 3},  // 72 - 70
        {kurz, 3, 30, 3, 19},                                               // 20 - 1
        {kurz, 70, 0, 56, 0},                                               // 72 - 16
    };
    for (const Fall& f : faelle) {
        start();
        // Makes the buffer before live is read, so that the count after closing can be equal to
        // it.
        tauschPufferAnlegen();
        const std::vector<Cell> vorher = schirmZellen();
        const long live = pc::mem_live_blocks();
        // The script is empty: opening must not wait for input.
        ASSERT_EQ(DlgWarten(f.zeilen, f.x, f.y), 1) << f.x << "," << f.y;
        const int m = static_cast<int>(std::string(f.zeilen[0]).size());
        EXPECT_EQ(host().ch(f.spalte, f.zeile), 0xDA) << f.x << "," << f.y;
        // Lower right corner: m + 6 columns and, with one line, 5 rows, each less one. The text
        // stands three columns and two rows in from the upper left corner.
        EXPECT_EQ(host().ch(f.spalte + m + 5, f.zeile + 4), 0xD9) << f.x << "," << f.y;
        EXPECT_EQ(host().row(f.zeile + 2, f.spalte + 3, m), f.zeilen[0]);
        EXPECT_EQ(host().attr(f.spalte + 3, f.zeile + 2), 0x17);
        EXPECT_EQ(host().attr(f.spalte + m + 6, f.zeile + 1), 0x08);  // shadow
        // A null list closes the window, giving 1 if one was open and 0 if not; the position is
        // not used.
        EXPECT_EQ(DlgWarten(nullptr, 0, 0), 1);
        EXPECT_EQ(schirmZellen(), vorher);
        EXPECT_EQ(pc::mem_live_blocks(), live);
        EXPECT_EQ(DlgWarten(nullptr, 0, 0), 0);  // closed already
    }
}

TEST_F(DlgTest, WaitWindowCloseWithoutOpenReplaceAndFailure) {
    const char* const eins[] = {"Datei wird gelesen", nullptr};
    const char* const zwei[] = {"Noch einen Moment", "bitte", nullptr};
    tauschPufferAnlegen();
    const std::vector<Cell> vorher = schirmZellen();
    const long live = pc::mem_live_blocks();
    // Closing without an open window is allowed: it gives 0 and leaves the screen alone.
    EXPECT_EQ(DlgWarten(nullptr, 0, 0), 0);
    EXPECT_EQ(schirmZellen(), vorher);

    // A second opening replaces the first: one close restores everything.
    ASSERT_EQ(DlgWarten(eins, 5, 5), 1);
    ASSERT_EQ(DlgWarten(zwei, 30, 12), 1);
    EXPECT_EQ(windowCount, 1);
    EXPECT_EQ(host().row(14, 33, 17), "Noch einen Moment");
    // (8, 7) was the first text cell of the first window, 5 + 3 and 5 + 2. The second window lies
    // clear of it, so the dot shows that the first was removed and not merely covered.
    EXPECT_EQ(host().ch(8, 7), '.');  // the first one is gone
    EXPECT_EQ(DlgWarten(nullptr, 0, 0), 1);
    EXPECT_EQ(schirmZellen(), vorher);
    EXPECT_EQ(pc::mem_live_blocks(), live);

    // No window: 0, and an open one stays open.
    ASSERT_EQ(DlgWarten(eins, 5, 5), 1);
    const std::vector<Cell> offen = schirmZellen();
    // The failing allocations are those of the new window. The open one has to survive both, so it
    // may be given up only once its successor is on the screen.
    for (long n : {1L, 2L}) {
        pc::mem_fail_nth(n);
        EXPECT_EQ(DlgWarten(zwei, 30, 12), 0) << n;
        pc::mem_fail_nth(0);
        EXPECT_EQ(schirmZellen(), offen) << n;
        EXPECT_EQ(windowCount, 1) << n;
    }
    // Still closes the window opened before the failures, and one call is enough to bring back
    // screen and block count.
    EXPECT_EQ(DlgWarten(nullptr, 0, 0), 1);
    EXPECT_EQ(schirmZellen(), vorher);
    EXPECT_EQ(pc::mem_live_blocks(), live);
}

}  // namespace
