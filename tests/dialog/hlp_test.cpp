#include "dialog/hlp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialog/hlp_fixture.h"
#include "platform/pc/cp437.h"

namespace {

// The help window: frame at (11, 7), 56 x 14; text rows on screen rows 10-17 from column 13;
// the arrows at (62, 9) and (64, 9); the buttons on row 19.
constexpr int kTextX = 13;
constexpr int kTextY = 10;
constexpr int kTextBreite = 53;

// What the eight text rows show with the line `oben` (from 0) at the top of a page of
// "Zeile 1" to "Zeile n".
std::vector<std::string> erwartet(int n, int oben) {
    std::vector<std::string> out;
    for (int k = 0; k < 8; ++k)
        out.push_back(oben + k < n ? "Zeile " + std::to_string(oben + k + 1) : "");
    return out;
}

class HlpSeiteTest : public HlpTest {
  protected:
    std::vector<std::string> text() const {
        std::vector<std::string> out;
        for (int k = 0; k < 8; ++k)
            out.push_back(zeile(kTextY + k, kTextX, kTextBreite));
        return out;
    }
    // An arrow cell: its character and attribute.
    std::pair<int, int> pfeil(int x) const { return {host().ch(x, 9), host().attr(x, 9)}; }
};

// Blue palette: scrollArrow 1C, windowNormal 17.
const std::pair<int, int> kHochPfeil = {24, 0x1C};
const std::pair<int, int> kRunterPfeil = {25, 0x1C};
const std::pair<int, int> kLinie = {0xC4, 0x17};

TEST_F(HlpSeiteTest, PageOpensInTheFixedWindowAndClosesWithEsc) {
    const Zeilen zeilen(10);
    tauschPufferAnlegen();
    const std::vector<Cell> vorher = schirmZellen();
    const long live = pc::mem_live_blocks();
    host().call([&] {
        ASSERT_EQ(windowCount, 1);
        EXPECT_EQ(host().ch(11, 7), 0xDA);
        EXPECT_EQ(host().ch(66, 7), 0xBF);
        EXPECT_EQ(host().ch(11, 20), 0xC0);
        EXPECT_EQ(host().ch(66, 20), 0xD9);
        EXPECT_EQ(host().ch(67, 7), '.');
        EXPECT_EQ(host().attr(68, 8), 0x08);  // shadow
        // Title "Testseite" (9) at interior column (56 - 9) / 2 = 23.
        EXPECT_EQ(host().row(8, 12, 54), std::string(23, ' ') + "Testseite" + std::string(22, ' '));
        // Separators under the title and above the buttons; no arrows shown yet above.
        EXPECT_EQ(host().ch(12, 9), 0xC4);
        EXPECT_EQ(host().ch(65, 18), 0xC4);
        // Text: from interior column 1, eight rows; interior column 0 stays blank.
        EXPECT_EQ(text(), erwartet(10, 0));
        EXPECT_EQ(host().ch(12, 10), ' ');
        EXPECT_EQ(host().attr(13, 10), 0x17);
        // Buttons of set 6.
        EXPECT_EQ(host().row(19, 12, 26), "  Esc=Abbruch   F1=Hilfe  ");
        EXPECT_EQ(host().attr(14, 19), 0x06);
        EXPECT_EQ(host().attr(24, 19), 0x06);
        EXPECT_EQ(host().attr(25, 19), 0x17);
        EXPECT_EQ(host().attr(28, 19), 0x06);
        EXPECT_EQ(host().attr(35, 19), 0x06);
        EXPECT_EQ(host().attr(36, 19), 0x17);
    });
    host().key("Esc");
    EXPECT_EQ(seite("Testseite", zeilen()), 1);
    EXPECT_EQ(windowCount, 0);
    EXPECT_EQ(schirmZellen(), vorher);
    EXPECT_EQ(pc::mem_live_blocks(), live);
    EXPECT_EQ(pc::mouse_view().counter, 0);
    EXPECT_EQ(toeneGestartet(), 0u);
}

TEST_F(HlpSeiteTest, ALineLongerThanTheWindowIsCutNotWrapped) {
    const std::string lang(60, 'x');
    const char* const zeilen[] = {lang.c_str(), "zwei", nullptr};
    host().call([&] {
        EXPECT_EQ(host().row(10, 13, 53), std::string(53, 'x'));
        EXPECT_EQ(host().ch(66, 10), 0xB3);  // the frame
        EXPECT_EQ(zeile(11, 12, 54), " zwei");
    });
    host().key("Esc");
    EXPECT_EQ(seite("Lang", zeilen), 1);
}

// The scroll keys on pages of 5, 6 and 20 lines: the top line after each key, the beeps so
// far, and the arrows.
TEST_F(HlpSeiteTest, ScrollKeysArrowsAndBeepsFollowThePageLength) {
    struct Schritt {
        const char* taste;
        int oben;
        size_t toene;
        bool hoch, runter;
    };
    struct Fall {
        int n;
        bool runterAmAnfang;
        std::vector<Schritt> schritte;
    };
    const Fall faelle[] = {
        // Five lines fit and the page cannot scroll: no arrows, every scroll key beeps.
        {5,
         false,
         {{"Down", 0, 1, false, false},
          {"Up", 0, 2, false, false},
          {"End", 0, 3, false, false},
          {"Home", 0, 4, false, false}}},
        // Six lines scroll once, until the last five stand at the top.
        {6,
         true,
         {{"Down", 1, 0, true, false},
          {"Down", 1, 1, true, false},
          {"End", 1, 2, true, false},
          {"Up", 0, 2, false, true},
          {"Up", 0, 3, false, true},
          {"Home", 0, 4, false, true},
          {"End", 1, 4, true, false},
          {"Home", 0, 4, false, true}}},
        // Twenty lines: End shows lines 16-20 on the first five rows.
        {20,
         true,
         {{"End", 15, 0, true, false},
          {"End", 15, 1, true, false},
          {"Down", 15, 2, true, false},
          {"Up", 14, 2, true, true},
          {"Down", 15, 2, true, false},
          {"Home", 0, 2, false, true},
          {"Home", 0, 3, false, true},
          {"Up", 0, 4, false, true},
          {"Down", 1, 4, true, true},
          {"Down", 2, 4, true, true},
          {"Up", 1, 4, true, true}}},
    };
    for (const Fall& f : faelle) {
        start();
        const Zeilen zeilen(f.n);
        host().call([&] {
            EXPECT_EQ(text(), erwartet(f.n, 0)) << f.n;
            EXPECT_EQ(pfeil(62), kLinie) << f.n;
            EXPECT_EQ(pfeil(64), f.runterAmAnfang ? kRunterPfeil : kLinie) << f.n;
        });
        for (const Schritt& s : f.schritte) {
            host().key(s.taste);
            host().call([&] {
                const std::string was = std::to_string(f.n) + " " + s.taste;
                EXPECT_EQ(text(), erwartet(f.n, s.oben)) << was;
                EXPECT_EQ(toeneGestartet(), s.toene) << was;
                EXPECT_EQ(pfeil(62), s.hoch ? kHochPfeil : kLinie) << was;
                EXPECT_EQ(pfeil(64), s.runter ? kRunterPfeil : kLinie) << was;
            });
        }
        host().key("Esc");
        EXPECT_EQ(seite("Testseite", zeilen()), 1) << f.n;
    }
}

TEST_F(HlpSeiteTest, OtherKeysBeepOnlyWhileTheWarningIsOn) {
    const Zeilen zeilen(20);
    host().steps("a Enter PgDn F2");
    host().call([&] {
        EXPECT_EQ(toeneGestartet(), 4u);
        EXPECT_EQ(text(), erwartet(20, 0));
        warnAktiv = 0;
    });
    host().steps("a Up Home");
    host().call([&] { EXPECT_EQ(toeneGestartet(), 4u); });
    host().key("Esc");
    EXPECT_EQ(seite("Testseite", zeilen()), 1);
}

TEST_F(HlpSeiteTest, AClickScrollsOnceAHeldPressRepeatsAfterSixTicksThenEveryTick) {
    const Zeilen zeilen(20);  // the last top is line 16 (index 15)
    auto oben = [&](int erwartetOben, const char* was) {
        host().call([&, erwartetOben, was] {
            EXPECT_EQ(text(), erwartet(20, erwartetOben)) << was;
            EXPECT_EQ(toeneGestartet(), 0u) << was;
        });
    };
    // A click: one line, and nothing more once the button is up.
    host().steps("press:64,9 release:64,9");
    oben(1, "click");
    host().ticks(10);
    oben(1, "released");
    // Held on the down arrow: a line at once, the next after six ticks, then one per tick.
    host().steps("press:64,9");
    oben(2, "press");
    host().ticks(5);
    oben(2, "5 ticks");
    host().ticks(1);
    oben(3, "6 ticks");
    for (int top = 4; top <= 15; ++top) {
        host().ticks(1);
        oben(top, "one more tick");
    }
    // At the last top a held press only beeps.
    host().ticks(1);
    host().call([&] {
        EXPECT_EQ(text(), erwartet(20, 15));
        EXPECT_GE(toeneGestartet(), 1u);
        EXPECT_EQ(pfeil(64), kLinie);
    });
    host().steps("release:64,9");
    host().call([&] { pc::tone_log_clear(); });
    // The up arrow the same way: one line at once, then the delay.
    host().steps("press:62,9");
    oben(14, "up");
    host().ticks(5);
    oben(14, "up, 5 ticks");
    host().ticks(1);
    oben(13, "up, 6 ticks");
    host().steps("release:62,9");
    // A held button that strays off the arrow stops the repeat.
    host().steps("press:64,9");
    oben(14, "down again");
    host().steps("move:63,9 ticks:8");
    oben(14, "off the arrow");
    host().key("Esc");
    EXPECT_EQ(seite("Testseite", zeilen()), 1);
}

TEST_F(HlpSeiteTest, LeftPressesBySeparatorTitleTextAndButtonRow) {
    struct Fall {
        const char* schritte;
        size_t toene;
        int ergebnis;  // 1: the press closed the page; 0: still open
    };
    const Fall faelle[] = {
        // The separator row under the title: only the arrows act.
        {"press:61,9 release:61,9", 0, 0},
        {"press:63,9 release:63,9", 0, 0},
        {"press:65,9 release:65,9", 0, 0},
        {"press:30,9 release:30,9", 0, 0},
        // Title row, text, lower separator, frame, outside the window: a beep each.
        {"press:30,8 release:30,8", 1, 0},
        {"press:30,12 release:30,12", 1, 0},
        {"press:30,18 release:30,18", 1, 0},
        {"press:30,20 release:30,20", 1, 0},
        {"press:2,2 release:2,2", 1, 0},
        // The button row beside the buttons: nothing.
        {"press:13,19 release:13,19", 0, 0},
        {"press:25,19 release:25,19", 0, 0},
        {"press:27,19 release:27,19", 0, 0},
        {"press:36,19 release:36,19", 0, 0},
        // The right button does not press a button.
        {"press:14,19,2 release:14,19", 0, 0},
        // Esc=Abbruch, first and last column.
        {"press:14,19", 0, 1},
        {"press:24,19", 0, 1},
    };
    for (const Fall& f : faelle) {
        start();
        const Zeilen zeilen(20);
        const std::vector<Cell> vorher = schirmZellen();
        host().steps(f.schritte);
        if (f.ergebnis == 0) {
            host().call([&] {
                EXPECT_EQ(windowCount, 1) << f.schritte;
                EXPECT_EQ(text(), erwartet(20, 0)) << f.schritte;
                EXPECT_EQ(toeneGestartet(), f.toene) << f.schritte;
            });
            host().key("Esc");
        }
        EXPECT_EQ(seite("Testseite", zeilen()), 1) << f.schritte;
        EXPECT_EQ(toeneGestartet(), f.toene) << f.schritte;
        EXPECT_EQ(schirmZellen(), vorher) << f.schritte;
    }
}

// "Hilfe für Hilfe" as quoted; the arrows are the characters 24 and 25.
const char* const kHilfeFuerHilfe[] = {
    "    Folgende Tasten stehen zu Ihrer Verfügung:",
    "",
    "     ■  ↑     scrollt Text eine Zeile nach oben",
    "     ■  ↓     scrollt Text eine Zeile nach unten",
    "     ■ Pos1   geht an den Anfang des Hilfstextes",
    "     ■ Ende   geht an das Ende des Hilfstextes",
    "",
    "     ■ Esc    Hilfe beenden",
};

TEST_F(HlpSeiteTest, F1ShowsHilfeFuerHilfeAndEscReturnsToTheScrolledPage) {
    const Zeilen zeilen(20);
    std::vector<Cell> seitenBild;
    host().steps("Down Down");
    host().call([&] {
        ASSERT_EQ(text(), erwartet(20, 2));
        seitenBild = schirmZellen();
    });
    host().key("F1");
    host().call([&] {
        ASSERT_EQ(windowCount, 2);
        // Frame at (13, 9), 56 x 14.
        EXPECT_EQ(host().ch(13, 9), 0xDA);
        EXPECT_EQ(host().ch(68, 9), 0xBF);
        EXPECT_EQ(host().ch(13, 22), 0xC0);
        EXPECT_EQ(host().ch(68, 22), 0xD9);
        // Title of 15 characters at interior column (56 - 15) / 2 = 20.
        EXPECT_EQ(host().row(10, 14, 54),
                  std::string(20, ' ') + "Hilfe für Hilfe" + std::string(19, ' '));
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(host().ch(14, 12 + k), ' ') << k;
            EXPECT_EQ(zeile(12 + k, 15, 53), kHilfeFuerHilfe[k]) << k;
        }
        EXPECT_EQ(host().ch(20, 11), 0xC4);
        EXPECT_EQ(host().ch(20, 20), 0xC4);
        // Only the Esc button.
        EXPECT_EQ(host().row(21, 14, 54), "  Esc=Abbruch" + std::string(41, ' '));
        EXPECT_EQ(host().attr(16, 21), 0x06);
        EXPECT_EQ(host().attr(26, 21), 0x06);
        EXPECT_EQ(host().attr(27, 21), 0x17);
    });
    // Its own keys: everything but Esc beeps, the page below does not scroll.
    host().steps("Down a Enter");
    host().call([&] { EXPECT_EQ(toeneGestartet(), 3u); });
    // Presses: the button row beside the button nothing, other rows a beep.
    host().steps("press:27,21 release:27,21 press:15,21 release:15,21");
    host().call([&] { EXPECT_EQ(toeneGestartet(), 3u); });
    host().steps("press:30,12 release:30,12 press:30,10 release:30,10 press:70,5 release:70,5");
    host().call([&] {
        EXPECT_EQ(toeneGestartet(), 6u);
        EXPECT_EQ(windowCount, 2);
    });
    host().key("Esc");
    host().call([&] {
        EXPECT_EQ(windowCount, 1);
        EXPECT_EQ(schirmZellen(), seitenBild);
    });
    host().key("Down");
    host().call([&] { EXPECT_EQ(text(), erwartet(20, 3)); });
    host().key("Esc");
    EXPECT_EQ(seite("Testseite", zeilen()), 1);
}

TEST_F(HlpSeiteTest, TheButtonsOpenAndCloseHilfeFuerHilfe) {
    // F1=Hilfe at columns 28-35 of row 19; Esc=Abbruch of the small window at 16-26 of row 21.
    for (const char* knopf : {"press:28,19 release:28,19", "press:35,19 release:35,19"}) {
        for (const char* zu : {"press:16,21 release:16,21", "press:26,21 release:26,21"}) {
            start();
            const Zeilen zeilen(20);
            std::vector<Cell> seitenBild;
            host().call([&] { seitenBild = schirmZellen(); });
            host().steps(knopf);
            host().call([&] {
                EXPECT_EQ(windowCount, 2) << knopf;
                EXPECT_EQ(host().ch(13, 9), 0xDA) << knopf;
            });
            host().steps(zu);
            host().call([&] {
                EXPECT_EQ(windowCount, 1) << zu;
                EXPECT_EQ(schirmZellen(), seitenBild) << zu;
            });
            host().key("Esc");
            EXPECT_EQ(seite("Testseite", zeilen()), 1);
            EXPECT_EQ(toeneGestartet(), 0u);
        }
    }
}

TEST_F(HlpSeiteTest, HilfeFuerHilfeOnItsOwnClosesWithEscAndFreesItsWindow) {
    tauschPufferAnlegen();
    const std::vector<Cell> vorher = schirmZellen();
    const long live = pc::mem_live_blocks();
    host().call([&] { EXPECT_EQ(windowCount, 1); });
    host().key("Esc");
    HlpHilfe();
    EXPECT_EQ(windowCount, 0);
    EXPECT_EQ(schirmZellen(), vorher);
    EXPECT_EQ(pc::mem_live_blocks(), live);
}

TEST_F(HlpSeiteTest, NoWindowForAPageGivesZeroSilently) {
    tauschPufferAnlegen();
    const Zeilen zeilen(20);
    const std::vector<Cell> vorher = schirmZellen();
    const long live = pc::mem_live_blocks();
    // 1: the record; 2: its image at the first showing. The script is empty: a page that was
    // shown would end the test with ScriptEnd.
    for (long n : {1L, 2L}) {
        pc::mem_fail_nth(n);
        EXPECT_EQ(seite("Testseite", zeilen()), 0) << n;
        pc::mem_fail_nth(0);
        EXPECT_EQ(pc::mem_live_blocks(), live) << n;
        EXPECT_EQ(windowCount, 0) << n;
        EXPECT_EQ(schirmZellen(), vorher) << n;
        EXPECT_EQ(toeneGestartet(), 0u) << n;
    }
    // A library page the same way.
    pc::mem_fail_nth(1);
    HlpZeigen(HLP_INDEX);
    pc::mem_fail_nth(0);
    EXPECT_EQ(schirmZellen(), vorher);
    // A full stack: the record is made but cannot be shown.
    for (uint16_t i = 0; i < WIN_MAX; ++i)
        ASSERT_NE(WinAktivieren(WinEinrichten(i, 0, 3, 3)), 0);
    const std::vector<Cell> stapel = schirmZellen();
    const long liveVoll = pc::mem_live_blocks();
    EXPECT_EQ(seite("Testseite", zeilen()), 0);
    EXPECT_EQ(pc::mem_live_blocks(), liveVoll);
    EXPECT_EQ(windowCount, WIN_MAX);
    EXPECT_EQ(schirmZellen(), stapel);
    EXPECT_EQ(toeneGestartet(), 0u);
}

TEST_F(HlpSeiteTest, NoWindowForHilfeFuerHilfeBeepsEvenWithTheWarningOff) {
    const Zeilen zeilen(20);
    std::vector<Cell> seitenBild;
    long live = 0;
    for (long n : {1L, 2L}) {
        for (uint16_t warnung : {1, 0}) {
            host().call([&, n, warnung] {
                seitenBild = schirmZellen();
                live = pc::mem_live_blocks();
                pc::tone_log_clear();
                warnAktiv = warnung;
                pc::mem_fail_nth(n);
            });
            host().key("F1");
            host().call([&, n, warnung] {
                pc::mem_fail_nth(0);
                EXPECT_EQ(toeneGestartet(), 1u) << n << " " << warnung;
                EXPECT_EQ(windowCount, 1) << n << " " << warnung;
                EXPECT_EQ(schirmZellen(), seitenBild) << n << " " << warnung;
                EXPECT_EQ(pc::mem_live_blocks(), live) << n << " " << warnung;
            });
        }
    }
    // The page goes on as before.
    host().key("Down");
    host().call([&] { EXPECT_EQ(text(), erwartet(20, 1)); });
    host().key("Esc");
    EXPECT_EQ(seite("Testseite", zeilen()), 1);
}

TEST_F(HlpSeiteTest, ScrollMovesTheRectangleOneLineWithABlankLineInWindowNormal) {
    // A rectangle of columns 20-24, rows 3-6 with a letter per row; one cell around it.
    auto fuellen = [] {
        VidFuelleBild('.', kGrundAttr);
        for (int r = 0; r < 4; ++r)
            VidFuelleZelle(20, static_cast<uint16_t>(3 + r), 5, 1, static_cast<uint8_t>('A' + r),
                           0x2F);
    };
    auto spalte = [&](int x) {
        std::string s;
        for (int y = 2; y <= 7; ++y)
            s += static_cast<char>(host().ch(x, y));
        return s;
    };
    struct Fall {
        uint16_t richtung;
        const char* mitte;  // column 22, rows 2-7
        int leer;           // the row that became blank
    };
    for (const Fall f : {Fall{6, ".BCD .", 6}, Fall{7, ". ABC.", 3}}) {
        fuellen();
        pc::mouse_clear_call_log();
        i_HlpRollen(20, 3, 24, 6, f.richtung);
        EXPECT_EQ(spalte(22), f.mitte) << f.richtung;
        EXPECT_EQ(spalte(24), f.mitte) << f.richtung;
        EXPECT_EQ(spalte(19), "......") << f.richtung;
        EXPECT_EQ(spalte(25), "......") << f.richtung;
        EXPECT_EQ(host().attr(20, f.leer), 0x17) << f.richtung;  // windowNormal of blue
        EXPECT_EQ(host().attr(24, f.leer), 0x17) << f.richtung;
        EXPECT_EQ(host().attr(20, f.richtung == 6 ? 3 : 6), 0x2F) << f.richtung;  // moved
        // The pointer is hidden around the scroll and shown again.
        EXPECT_EQ(pc::mouse_call_log(), (std::vector<uint16_t>{2, 1})) << f.richtung;
    }
    // Other directions do nothing.
    fuellen();
    const std::vector<Cell> vorher = schirmZellen();
    i_HlpRollen(20, 3, 24, 6, 5);
    EXPECT_EQ(schirmZellen(), vorher);
}

// The library's pages as quoted: title first, then the lines. ↑ ↓ are the characters 24 and
// 25, ◄ ► 17 and 16.
struct Buch {
    uint16_t nummer;
    std::vector<std::string> texte;
};
const Buch kBuecher[] = {
    {500,
     {"Hilfe für Farbpalette wählen",
      " Benutzen Sie diese Dialog-Box um die Farben,",
      " mit denen das Menü und die Dialog-Boxen auf",
      " dem Bildschirm dargestellt werden, festzulegen.",
      "",
      " Wenn an Ihrem Rechner ein Farbmonitor ange-",
      " schlossen ist, stehen Ihnen fünf Farbpaletten",
      " zur Verfügung. Bei einem Monochrom-Monitor",
      " ist immer die monochrome Palette aktiv.",
      "",
      " Sie wählen eine Palette aus, indem Sie",
      "  ■  die Tasten  ↓  und  ↑  betätigen oder",
      "  ■  einen der andersfarbigen Buchstaben",
      "     eingeben oder",
      "  ■  den Mauszeiger auf ein Optionsfeld bewegen",
      "     und dort die linke Maustaste drücken.",
      "",
      " Drücken Sie",
      "  ■  <─┘   um die gewählte Palette einzustellen",
      "  ■  Esc   um den Dialog abzubrechen und die",
      "           alte Palette wieder zu aktivieren."}},
    {501,
     {"Hilfe für Betriebssystem-Befehle", "Diese Funktion ermöglicht es Ihnen, vorübergehend",
      "zur DOS-Ebene zurückzukehren.", "Sie können dort andere Programme oder DOS-Befehle",
      "ausführen.", "", "Um von der DOS-Ebene wieder in dieses Programm",
      "zurückzukehren, geben Sie den EXIT-Befehl ein", "und drücken die Eingabe-Taste.", "",
      "Wenn der DOS-Befehlsinterpreter nicht gestartet",
      "werden konnte, wird der Betriebssystem-Befehl mit", "einer Fehlermeldung abgebrochen."}},
    {503,
     {"Maustempo festlegen",
      " Benutzen Sie diese Dialog-Box um zu bestimmen,",
      " wie schnell sich der Mauszeiger auf dem Bild-",
      " schirm bewegen soll.",
      "",
      " Je kleiner die gewählte Zahl, desto langsamer",
      " ist die Bewegung des Mauszeigers, und umge-",
      " kehrt. Der Standardwert für die Mausgeschwindig-",
      " keit ist 50.",
      "",
      " Sie können die Markierung in der Scroll-Leiste ",
      " verschieben, indem Sie",
      " ■  die Tasten  ◄  und  ►  betätigen oder",
      " ■  den Mauszeiger auf die Pfeile an der Scroll-",
      "    leiste bewegen, und dort die linke Maustaste",
      "    drücken,",
      " ■  den Mauszeiger auf die gewünschte Position auf",
      "    der Scrollleiste bewegen und dort die linke",
      "    Maustaste drücken",
      "",
      " Wählen Sie",
      " ■ ◄─┘   um das gewählte Tempo einzustellen",
      " ■ Esc   um den Dialog abzubrechen"}},
    {506,
     {"Hilfe für Index der Hilfsbildschirme", " Wählen Sie in diesem Dialogfeld ein Thema aus, zu",
      " dem Sie Hilfe anfordern wollen.", "",
      " Bewegen Sie den Auswahlbalken auf das Thema, zu dem",
      " Sie Hilfe anfordern wollen. Der Balken wird bewegt,", " indem Sie",
      " ■  die Tasten  ↓  und  ↑  betätigen oder",
      " ■  mit dem Mauszeiger auf das Thema zeigen und die", "    linke Maustaste betätigen, oder",
      " ■  mit dem Mauszeiger auf die Rollpfeile zeigen, und", "    die linke Maustaste drücken.",
      "", " Sie aktivieren ein Thema, indem Sie", " ■  die Eingabe-Schaltfläche betätigen,",
      " ■  auf einem Thema mit der Maus doppelklicken.", "",
      " Mit der Esc-Schaltfläche können Sie die Auswahl", " abbrechen."}},
};

std::string rechtsOhneBlanks(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

TEST_F(HlpSeiteTest, LibraryPagesHoldTheirTextsExactlyWithinTheLimits) {
    for (const Buch& b : kBuecher) {
        const char* const* liste = i_HlpBibliotheksseite(b.nummer);
        ASSERT_NE(liste, nullptr) << b.nummer;
        size_t i = 0;
        for (; liste[i] != nullptr && i < b.texte.size(); ++i) {
            EXPECT_EQ(pc::cp437_to_utf8(liste[i]), b.texte[i]) << b.nummer << " line " << i;
            EXPECT_LE(std::strlen(liste[i]), i == 0 ? 52u : 53u) << b.nummer << " line " << i;
        }
        EXPECT_EQ(liste[i], nullptr) << b.nummer << ": more lines than quoted";
        EXPECT_EQ(i, b.texte.size()) << b.nummer << ": fewer lines than quoted";
    }
    for (uint16_t n : {0, 499, 502, 504, 505, 507})
        EXPECT_EQ(i_HlpBibliotheksseite(n), nullptr) << n;
}

TEST_F(HlpSeiteTest, LibraryPagesAreShownByNumber) {
    for (const Buch& b : kBuecher) {
        start();
        const std::vector<Cell> vorher = schirmZellen();
        const int n = static_cast<int>(b.texte.size()) - 1;
        const int l = static_cast<int>(pc::utf8_to_cp437(b.texte[0]).size());
        host().call([&] {
            EXPECT_EQ(host().row(8, 12 + (56 - l) / 2, l), b.texte[0]) << b.nummer;
            for (int k = 0; k < 8; ++k)
                EXPECT_EQ(zeile(kTextY + k, kTextX, kTextBreite), rechtsOhneBlanks(b.texte[1 + k]))
                    << b.nummer << " row " << k;
        });
        host().key("End");
        host().call([&] {
            for (int k = 0; k < 8; ++k) {
                const std::string soll = k < 5 ? rechtsOhneBlanks(b.texte[n - 4 + k]) : "";
                EXPECT_EQ(zeile(kTextY + k, kTextX, kTextBreite), soll) << b.nummer << " " << k;
            }
        });
        host().key("Esc");
        try {
            HlpZeigen(b.nummer);
        } catch (const pc::ScriptEnd&) {
            ADD_FAILURE() << b.nummer << " did not close";
        }
        EXPECT_EQ(schirmZellen(), vorher) << b.nummer;
    }
    // Any other number shows nothing and does not wait (the script is empty).
    start();
    const std::vector<Cell> vorher = schirmZellen();
    for (uint16_t n : {0, 502, 504, 505, 507, 1000}) {
        HlpZeigen(n);
        EXPECT_EQ(schirmZellen(), vorher) << n;
        EXPECT_EQ(windowCount, 0) << n;
    }
}

}  // namespace
