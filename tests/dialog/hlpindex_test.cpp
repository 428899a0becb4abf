#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/hlp.h"
#include "dialog/hlp_fixture.h"
#include "platform/pc/cp437.h"

namespace {

// The index: frame at (9, 5), 56 x 14; topic rows on screen rows 8-15 from column 11, the bar
// over columns 11-62; the arrows at (60, 7) and (62, 7); the buttons on row 17.
constexpr int kListeX = 11;
constexpr int kListeY = 8;
constexpr int kBalkenBreite = 52;

// Blue palette.
constexpr uint8_t kNormal = 0x17;
constexpr uint8_t kBalken = 0x4F;  // menuSelected
const std::pair<int, int> kHochPfeil = {24, 0x1C};
const std::pair<int, int> kRunterPfeil = {25, 0x1C};
const std::pair<int, int> kLinie = {0xC4, kNormal};

// Topics " ■  Thema 1" to " ■  Thema n" with the identifiers 101, 102, ...
struct Themen {
    std::vector<std::string> texte;
    std::vector<HlpEintrag> liste;
    explicit Themen(int n) {
        for (int i = 1; i <= n; ++i)
            texte.push_back(pc::utf8_to_cp437(" ■  Thema " + std::to_string(i)));
        for (int i = 0; i < n; ++i)
            liste.push_back({texte[i].c_str(), static_cast<uint16_t>(101 + i)});
        liste.push_back({nullptr, 0});
    }
    const HlpEintrag* operator()() const { return liste.data(); }
};

std::string thema(int i) {
    return " ■  Thema " + std::to_string(i);
}

class HlpIndexTest : public HlpTest {
  protected:
    // The eight topic rows as shown.
    std::vector<std::string> sichtbar() const {
        std::vector<std::string> out;
        for (int r = 0; r < 8; ++r)
            out.push_back(zeile(kListeY + r, kListeX, kBalkenBreite));
        return out;
    }
    // The row the bar covers (all of columns 11-62 in menuSelected, every other row of the
    // list and the cells beside the bar in windowNormal), or -1 when the rows say otherwise.
    int balken() const {
        int gefunden = -1;
        for (int r = 0; r < 8; ++r) {
            const int y = kListeY + r;
            if (host().attr(10, y) != kNormal || host().attr(63, y) != kNormal) return -1;
            const uint8_t a = host().attr(kListeX, y);
            for (int x = kListeX; x < kListeX + kBalkenBreite; ++x)
                if (host().attr(x, y) != a) return -1;
            if (a == kBalken) {
                if (gefunden != -1) return -1;
                gefunden = r;
            } else if (a != kNormal) {
                return -1;
            }
        }
        return gefunden;
    }
    std::pair<int, int> pfeil(int x) const { return {host().ch(x, 7), host().attr(x, 7)}; }
    // The topics 'erstes' to 'erstes + 7' of a list of n (from 1), blank past the end.
    static std::vector<std::string> themen(int n, int erstes) {
        std::vector<std::string> out;
        for (int i = erstes; i < erstes + 8; ++i)
            out.push_back(i <= n ? thema(i) : "");
        return out;
    }
};

TEST_F(HlpIndexTest, IndexOpensWithTheFirstTopicHighlightedAndEnterChoosesIt) {
    const Themen liste(9);
    tauschPufferAnlegen();
    const std::vector<Cell> vorher = schirmZellen();
    const long live = pc::mem_live_blocks();
    host().call([&] {
        ASSERT_EQ(windowCount, 1);
        EXPECT_EQ(host().ch(9, 5), 0xDA);
        EXPECT_EQ(host().ch(64, 5), 0xBF);
        EXPECT_EQ(host().ch(9, 18), 0xC0);
        EXPECT_EQ(host().ch(64, 18), 0xD9);
        EXPECT_EQ(host().attr(66, 6), 0x08);  // shadow
        // Title of 26 characters at interior column 15.
        EXPECT_EQ(host().row(6, 10, 54),
                  std::string(15, ' ') + "Index der Hilfsbildschirme" + std::string(13, ' '));
        EXPECT_EQ(sichtbar(), themen(9, 1));
        EXPECT_EQ(balken(), 0);
        EXPECT_EQ(pfeil(60), kLinie);
        EXPECT_EQ(pfeil(62), kRunterPfeil);
        EXPECT_EQ(host().ch(10, 16), 0xC4);
        EXPECT_EQ(host().row(17, 10, 40), "  <─┘=Eingabe   Esc=Abbruch   F1=Hilfe  ");
        EXPECT_EQ(host().attr(12, 17), 0x06);
        EXPECT_EQ(host().attr(47, 17), 0x06);
    });
    host().key("Enter");
    EXPECT_EQ(index(liste()), 101);
    EXPECT_EQ(windowCount, 0);
    EXPECT_EQ(schirmZellen(), vorher);
    EXPECT_EQ(pc::mem_live_blocks(), live);
    EXPECT_EQ(toeneGestartet(), 0u);
    EXPECT_EQ(pc::mouse_view().counter, 0);
}

TEST_F(HlpIndexTest, TheTitleIsASettingAndLongTopicsStayInTheirRow) {
    EXPECT_EQ(pc::cp437_to_utf8(hlpIndexTitel), "Index der Hilfsbildschirme");
    const char* alt = hlpIndexTitel;
    hlpIndexTitel = "Themen";
    const std::string lang(60, 'x');
    const HlpEintrag liste[] = {{lang.c_str(), 7}, {"kurz", 8}, {nullptr, 0}};
    host().call([&] {
        EXPECT_EQ(zeile(6, 10, 54), std::string(25, ' ') + "Themen");
        EXPECT_EQ(host().row(8, 11, 52), std::string(52, 'x'));
        EXPECT_EQ(host().ch(63, 8), ' ');
        EXPECT_EQ(zeile(9, 10, 54), " kurz");
    });
    host().key("Enter");
    EXPECT_EQ(index(liste), 7);
    hlpIndexTitel = alt;
}

// Up and Down on nine topics (scrolling from the eighth) and on three: the first topic shown,
// the bar's row, the beeps so far and the arrows after each key.
TEST_F(HlpIndexTest, KeysMoveTheBarScrollAtTheEdgesAndBeepPastTheEnds) {
    struct Schritt {
        const char* tasten;
        int erstes, zeile;
        size_t toene;
        bool hoch, runter;
    };
    struct Fall {
        int n;
        std::vector<Schritt> schritte;
        const char* ende;
        int ergebnis;
    };
    const Fall faelle[] = {
        {9,
         {{"Up", 1, 0, 1, false, true},
          {"Down", 1, 1, 1, true, true},
          {"Down Down Down Down Down Down", 1, 7, 1, true, true},
          // Down from topic 8 scrolls: topic 9 on the last row.
          {"Down", 2, 7, 1, true, false},
          {"Down", 2, 7, 2, true, false},
          {"Up", 2, 6, 2, true, true},
          {"Up Up Up Up Up Up", 2, 0, 2, true, true},
          // Up from the top row scrolls back.
          {"Up", 1, 0, 2, false, true},
          {"Up", 1, 0, 3, false, true},
          {"Down Down", 1, 2, 3, true, true}},
         "Enter",
         103},
        // All topics fit: the down arrow stays while a topic below the bar exists.
        {3,
         {{"Down", 1, 1, 0, true, true},
          {"Down", 1, 2, 0, true, false},
          {"Down", 1, 2, 1, true, false},
          {"Up Up", 1, 0, 1, false, true},
          {"Up", 1, 0, 2, false, true}},
         "Esc",
         0},
        // One topic: both arrows are lines, both keys beep.
        {1, {{"Down Up", 1, 0, 2, false, false}}, "Enter", 101},
    };
    for (const Fall& f : faelle) {
        start();
        const Themen liste(f.n);
        for (const Schritt& s : f.schritte) {
            host().steps(s.tasten);
            host().call([&] {
                const std::string was = std::to_string(f.n) + ": " + s.tasten;
                EXPECT_EQ(sichtbar(), themen(f.n, s.erstes)) << was;
                EXPECT_EQ(balken(), s.zeile) << was;
                EXPECT_EQ(toeneGestartet(), s.toene) << was;
                EXPECT_EQ(pfeil(60), s.hoch ? kHochPfeil : kLinie) << was;
                EXPECT_EQ(pfeil(62), s.runter ? kRunterPfeil : kLinie) << was;
            });
        }
        host().key(f.ende);
        EXPECT_EQ(index(liste()), f.ergebnis) << f.n;
    }
}

TEST_F(HlpIndexTest, AClickOnAnArrowMovesOnceAHeldPressRepeatsAfterSixTicksThenEveryTick) {
    const Themen liste(12);
    // The topic under the bar.
    auto gewaehlt = [&](int i, const char* was) {
        host().call([&, i, was] {
            ASSERT_GE(balken(), 0) << was;
            EXPECT_EQ(sichtbar()[balken()], thema(i)) << was;
            EXPECT_EQ(toeneGestartet(), 0u) << was;
        });
    };
    host().steps("press:62,7 release:62,7");
    gewaehlt(2, "click");
    host().ticks(10);
    gewaehlt(2, "released");
    host().steps("press:62,7");
    gewaehlt(3, "press");
    host().ticks(5);
    gewaehlt(3, "5 ticks");
    host().ticks(1);
    gewaehlt(4, "6 ticks");
    for (int i = 5; i <= 12; ++i) {
        host().ticks(1);
        gewaehlt(i, "one more tick");
    }
    host().ticks(1);
    host().call([&] {
        EXPECT_EQ(sichtbar(), themen(12, 5));
        EXPECT_EQ(balken(), 7);
        EXPECT_GE(toeneGestartet(), 1u);
    });
    host().steps("release:62,7");
    host().call([&] { pc::tone_log_clear(); });
    host().steps("press:60,7");
    gewaehlt(11, "up");
    host().ticks(5);
    gewaehlt(11, "up, 5 ticks");
    host().ticks(1);
    gewaehlt(10, "up, 6 ticks");
    host().steps("move:61,7 ticks:8");
    gewaehlt(10, "off the arrow");
    host().steps("release:61,7 Enter");
    EXPECT_EQ(index(liste()), 110);
}

TEST_F(HlpIndexTest, DoubleClickWithinSixTicksChoosesClicksOnEmptyRowsDoNotCount) {
    struct Fall {
        int n;
        const char* schritte;
        int zeile;         // the bar's row after them, while the index is still open
        const char* ende;  // the key that ends it then; nullptr: the steps chose
        int ergebnis;
    };
    const Fall faelle[] = {
        // Two presses on the bar less than six ticks apart.
        {9, "press:20,8 release:20,8 ticks:5 press:20,8", 0, nullptr, 101},
        // Six ticks apart: the second only selects (again).
        {9, "press:20,8 release:20,8 ticks:6 press:20,8 release:20,8", 0, "Esc", 0},
        // The first press moves the bar, the second within six ticks chooses.
        {9, "press:20,10 release:20,10 ticks:3 press:20,10", 2, nullptr, 103},
        {9, "press:20,10 release:20,10 ticks:6 press:20,10 release:20,10", 2, "Enter", 103},
        // The list area reaches from column 11 to 62.
        {9, "press:62,15 release:62,15 press:11,15", 7, nullptr, 108},
        // A press on another topic in between starts a new double click.
        {9, "press:20,10 release:20,10 press:20,11 release:20,11", 3, "Esc", 0},
        {9, "press:20,10 release:20,10 press:20,11 release:20,11 press:20,11", 3, nullptr, 104},
        // Empty rows below a short list: nothing, and no first click.
        {3, "press:20,12 release:20,12 press:20,8 release:20,8", 0, "Esc", 0},
        {3, "press:20,15 release:20,15 press:20,8 release:20,8", 0, "Esc", 0},
        {3, "press:20,11 release:20,11 press:20,10 release:20,10 press:20,10", 2, nullptr, 103},
    };
    for (const Fall& f : faelle) {
        start();
        const Themen liste(f.n);
        host().steps(f.schritte);
        if (f.ende != nullptr) {
            host().call([&] {
                EXPECT_EQ(windowCount, 1) << f.schritte;
                EXPECT_EQ(balken(), f.zeile) << f.schritte;
            });
            host().key(f.ende);
        }
        EXPECT_EQ(index(liste()), f.ergebnis) << f.schritte;
        EXPECT_EQ(toeneGestartet(), 0u) << f.schritte;
    }
}

TEST_F(HlpIndexTest, AFirstClickRightAfterMidnightIsNoDoubleClick) {
    // The click time starts at 0: a clock below 6 ticks must not make the first press the
    // second of a double click.
    start(2);
    const Themen liste(9);
    host().steps("press:20,8 release:20,8");
    host().call([&] { EXPECT_EQ(windowCount, 1); });
    host().steps("ticks:6 Esc");
    EXPECT_EQ(index(liste()), 0);
    start(2);
    host().steps("press:20,8 release:20,8 ticks:1 press:20,8");
    EXPECT_EQ(index(liste()), 101);
}

TEST_F(HlpIndexTest, PressesOutsideTheListButtonsAndArrowsAndOtherKeys) {
    struct Fall {
        const char* schritte;
        size_t toene;
    };
    const Fall faelle[] = {
        {"press:30,6 release:30,6", 1},    // title
        {"press:10,10 release:10,10", 1},  // interior column 0
        {"press:63,10 release:63,10", 1},  // interior column 53
        {"press:30,16 release:30,16", 1},  // lower separator
        {"press:30,18 release:30,18", 1},  // frame
        {"press:70,3 release:70,3", 1},    // outside
        {"press:59,7 release:59,7", 0},    // the arrow row beside the arrows
        {"press:61,7 release:61,7", 0},
        {"press:63,7 release:63,7", 0},
        {"press:30,7 release:30,7", 0},
        {"press:11,17 release:11,17", 0},  // the button row beside the buttons
        {"press:23,17 release:23,17", 0},
        {"press:25,17 release:25,17", 0},
        {"press:37,17 release:37,17", 0},
        {"press:39,17 release:39,17", 0},
        {"press:48,17 release:48,17", 0},
        {"press:12,17,2 release:12,17", 0},  // right button
        {"a", 1},
        {"Home", 1},
        {"Tab", 1},
        {"PgDn", 1},
    };
    for (const Fall& f : faelle) {
        start();
        const Themen liste(9);
        host().key("Down");
        host().steps(f.schritte);
        host().call([&] {
            EXPECT_EQ(windowCount, 1) << f.schritte;
            EXPECT_EQ(sichtbar(), themen(9, 1)) << f.schritte;
            EXPECT_EQ(balken(), 1) << f.schritte;
            EXPECT_EQ(toeneGestartet(), f.toene) << f.schritte;
        });
        host().key("Enter");
        EXPECT_EQ(index(liste()), 102) << f.schritte;
    }
}

TEST_F(HlpIndexTest, ButtonsAcceptAndCancel) {
    struct Fall {
        const char* schritte;
        int ergebnis;
    };
    const Fall faelle[] = {
        {"press:12,17", 102}, {"press:22,17", 102}, {"press:26,17", 0},
        {"press:36,17", 0},   {"Esc", 0},
    };
    for (const Fall& f : faelle) {
        start();
        const Themen liste(9);
        const std::vector<Cell> vorher = schirmZellen();
        host().key("Down");
        host().steps(f.schritte);
        EXPECT_EQ(index(liste()), f.ergebnis) << f.schritte;
        EXPECT_EQ(windowCount, 0) << f.schritte;
        EXPECT_EQ(schirmZellen(), vorher) << f.schritte;
    }
}

TEST_F(HlpIndexTest, F1AndItsButtonShowPage506AndReturnWithTheSelection) {
    for (const char* hilfe : {"F1", "press:40,17 release:40,17", "press:47,17 release:47,17"}) {
        start();
        const Themen liste(9);
        std::vector<Cell> indexBild;
        host().steps("Down Down Down Down Down Down Down Down");
        host().call([&] {
            ASSERT_EQ(sichtbar(), themen(9, 2));
            ASSERT_EQ(balken(), 7);
            indexBild = schirmZellen();
        });
        host().steps(hilfe);
        host().call([&] {
            EXPECT_EQ(windowCount, 2) << hilfe;
            EXPECT_EQ(host().ch(11, 7), 0xDA) << hilfe;
            // "Hilfe für Index der Hilfsbildschirme" (36) at interior column 10.
            EXPECT_EQ(host().row(8, 22, 36), "Hilfe für Index der Hilfsbildschirme") << hilfe;
            EXPECT_EQ(zeile(10, 13, 53), " Wählen Sie in diesem Dialogfeld ein Thema aus, zu")
                << hilfe;
        });
        host().key("Esc");
        host().call([&] {
            EXPECT_EQ(windowCount, 1) << hilfe;
            EXPECT_EQ(schirmZellen(), indexBild) << hilfe;
        });
        host().key("Enter");
        EXPECT_EQ(index(liste()), 109) << hilfe;
        EXPECT_EQ(toeneGestartet(), 0u) << hilfe;
    }
}

TEST_F(HlpIndexTest, EmptyListOrNoWindowGivesZeroAndLeavesNothing) {
    tauschPufferAnlegen();
    const std::vector<Cell> vorher = schirmZellen();
    const long live = pc::mem_live_blocks();
    // The script is empty: an index that was shown would end the test with ScriptEnd.
    const HlpEintrag leer[] = {{nullptr, 0}};
    EXPECT_EQ(index(leer), 0);
    EXPECT_EQ(index(nullptr), 0);
    EXPECT_EQ(schirmZellen(), vorher);
    const Themen liste(9);
    for (long n : {1L, 2L}) {
        pc::mem_fail_nth(n);
        EXPECT_EQ(index(liste()), 0) << n;
        pc::mem_fail_nth(0);
        EXPECT_EQ(pc::mem_live_blocks(), live) << n;
        EXPECT_EQ(windowCount, 0) << n;
        EXPECT_EQ(schirmZellen(), vorher) << n;
    }
    for (uint16_t i = 0; i < WIN_MAX; ++i)
        ASSERT_NE(WinAktivieren(WinEinrichten(i, 0, 3, 3)), 0);
    const std::vector<Cell> stapel = schirmZellen();
    const long liveVoll = pc::mem_live_blocks();
    EXPECT_EQ(index(liste()), 0);
    EXPECT_EQ(pc::mem_live_blocks(), liveVoll);
    EXPECT_EQ(schirmZellen(), stapel);
    EXPECT_EQ(toeneGestartet(), 0u);
}

}  // namespace
