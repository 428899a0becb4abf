#include "dialog/maustempo.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dialog/hlp_fixture.h"
#include "platform/pc/pc.h"

namespace {

// The dialog: frame at (9, 5), 45 x 12, interior from (10, 6). On the screen: the number at
// columns 47-49 of row 8; the scale on row 11 with the arrows at 27 and 48 and its cells at
// 28-47, the marker of speed v at v / 5 + 27; the buttons on row 15: Eingabe 12-22, Esc 26-36,
// F1 40-47.
constexpr int kSkalaY = 11;
constexpr int kPfeilLinks = 27;
constexpr int kPfeilRechts = 48;
constexpr int kKnopfY = 15;

// Blue palette: windowNormal 17h, windowAccent 06h.
constexpr uint8_t kNormal = 0x17;
constexpr uint8_t kAkzent = 0x06;

std::string linie(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "─";
    return s;
}

int markeBei(int v) {
    return v / 5 + 27;
}

class MaustempoTest : public HlpTest {
  protected:
    void SetUp() override {
        HlpTest::SetUp();
        mausTempo = 50;
    }
    void TearDown() override {
        mausTempo = 50;
        warnDauer = 2;
        HlpTest::TearDown();
    }
    // A fresh machine of another make (no mouse, monochrome), prepared as start() does.
    void startMit(const pc::Config& config) {
        i_WinNeustart();
        pc_.reset();
        pc_ = std::make_unique<Maschine>(config);
        i_WinNeustart();
        warnAktiv = 1;
        MausInit();
        MausZeigen();
        VidFuelleBild('.', kGrundAttr);
        pc::tone_log_clear();
        mausTempo = 50;
    }

    // The result, or nothing when the script ran out while the dialog was still open.
    static std::optional<uint16_t> dialog() {
        try {
            return DlgMaustempo();
        } catch (const pc::ScriptEnd&) {
            return std::nullopt;
        }
    }

    std::string zahl() const { return zeile(8, 47, 3); }

    // The whole scale: both arrows in the arrow attribute, every cell ░ in 07h but the one
    // marker ▓ in 01h at the column of speed v.
    void skalaIst(int v, uint8_t pfeilAttr, const std::string& was) const {
        EXPECT_EQ(host().ch(kPfeilLinks, kSkalaY), 27) << was;
        EXPECT_EQ(host().attr(kPfeilLinks, kSkalaY), pfeilAttr) << was;
        EXPECT_EQ(host().ch(kPfeilRechts, kSkalaY), 26) << was;
        EXPECT_EQ(host().attr(kPfeilRechts, kSkalaY), pfeilAttr) << was;
        for (int x = 28; x <= 47; ++x) {
            const bool marke = x == markeBei(v);
            EXPECT_EQ(host().ch(x, kSkalaY), marke ? 0xB2 : 0xB0) << was << " column " << x;
            EXPECT_EQ(host().attr(x, kSkalaY), marke ? 0x01 : 0x07) << was << " column " << x;
        }
    }
    // The number and the scale show speed v.
    void zeigt(int v, const std::string& was) const {
        EXPECT_EQ(zahl(), std::to_string(v)) << was;
        skalaIst(v, 0x31, was);
    }
    // Checks at this point of the script that the dialog shows v and how many tones began.
    void pruefen(int v, size_t toene, const std::string& was) {
        host().call([this, v, toene, was] {
            EXPECT_EQ(windowCount, 1) << was;
            zeigt(v, was);
            EXPECT_EQ(toeneGestartet(), toene) << was;
        });
    }

    // The driver's ratios as it reports them (function 27).
    static std::pair<int, int> verhaeltnisse() {
        pc::MouseRegs r;
        r.ax = 27;
        pc::int33(r);
        return {r.bx, r.cx};
    }
};

TEST_F(MaustempoTest, OpensWithTheQuotedContentsAtFiftyAndCancelLeavesTheScreen) {
    tauschPufferAnlegen();
    const std::vector<Cell> vorher = schirmZellen();
    const long live = pc::mem_live_blocks();
    host().call([&] {
        ASSERT_EQ(windowCount, 1);
        EXPECT_EQ(host().ch(9, 5), 0xDA);
        EXPECT_EQ(host().ch(53, 5), 0xBF);
        EXPECT_EQ(host().ch(9, 16), 0xC0);
        EXPECT_EQ(host().ch(53, 16), 0xD9);
        EXPECT_EQ(host().ch(54, 5), '.');
        EXPECT_EQ(host().attr(55, 6), 0x08);  // shadow
        // Title of 19 characters at interior column (45 - 19) / 2 = 13.
        EXPECT_EQ(host().row(6, 10, 43),
                  std::string(13, ' ') + "Mausgeschwindigkeit" + std::string(11, ' '));
        EXPECT_EQ(host().row(7, 10, 43), linie(43));
        // Interior rows 2-9: the picture in its frame, the texts, the scale, the buttons.
        const std::vector<std::string> soll = {
            "  ┌───────┐      aktuelles Tempo:    50    ",
            "  │   ║   │                                ",
            "  │ █▀█▀█ │       langsam      schnell     ",
            "  │ █████ │      ←░░░░░░░░░▓░░░░░░░░░░→    ",
            "  │ █████ │                                ",
            "  └───────┘                                ",
            linie(43),
            "  <─┘=Eingabe   Esc=Abbruch   F1=Hilfe     ",
        };
        for (int r = 0; r < 8; ++r)
            EXPECT_EQ(host().row(8 + r, 10, 43), soll[r]) << "screen row " << 8 + r;
        // The frame around the picture, the picture and the texts in windowNormal: every cell
        // of the content rows but the scale's.
        for (int y = 8; y <= 13; ++y) {
            for (int x = 10; x <= 52; ++x) {
                if (y == kSkalaY && x >= kPfeilLinks && x <= kPfeilRechts) continue;
                EXPECT_EQ(host().attr(x, y), kNormal) << x << "," << y;
            }
        }
        zeigt(50, "start");
        // The buttons in windowAccent, the gaps between them not.
        for (int x : {12, 22, 26, 36, 40, 47})
            EXPECT_EQ(host().attr(x, kKnopfY), kAkzent) << x;
        for (int x : {11, 23, 25, 37, 39, 48})
            EXPECT_EQ(host().attr(x, kKnopfY), kNormal) << x;
    });
    host().key("Esc");
    EXPECT_EQ(dialog(), 0);
    EXPECT_EQ(windowCount, 0);
    EXPECT_EQ(schirmZellen(), vorher);
    EXPECT_EQ(pc::mem_live_blocks(), live);
    EXPECT_EQ(pc::mouse_view().counter, 0);  // the pointer is shown again
    EXPECT_EQ(toeneGestartet(), 0u);
    EXPECT_EQ(mausTempo, 50);
}

TEST_F(MaustempoTest, CursorKeysStepByFiveAndBeepAtTheEnds) {
    // Left from 50: nine steps reach 5 with the marker at column 28; the tenth and every
    // further press beeps and changes nothing.
    for (int k = 1; k <= 9; ++k) {
        host().key("Left");
        pruefen(50 - 5 * k, 0, "Left " + std::to_string(k));
    }
    host().call([&] { EXPECT_EQ(host().ch(28, kSkalaY), 0xB2); });
    host().key("Left");
    pruefen(5, 1, "Left 10");
    host().key("Left");
    pruefen(5, 2, "Left 11");
    // Right up to 100 (the number grows to three cells), then a beep.
    for (int v = 10; v <= 100; v += 5) {
        host().key("Right");
        pruefen(v, 2, "Right to " + std::to_string(v));
    }
    host().call([&] { EXPECT_EQ(host().ch(47, kSkalaY), 0xB2); });
    host().key("Right");
    pruefen(100, 3, "Right at 100");
    // Back to two digits: no digit of 100 is left behind.
    host().key("Left");
    host().call([&] { EXPECT_EQ(host().row(8, 47, 3), "95 "); });
    // Every other key beeps and moves nothing; without the warning it is silent.
    host().steps("Up Down Home a Space F2 Tab");
    pruefen(95, 10, "other keys");
    host().call([] { warnAktiv = 0; });
    host().steps("Up Left a");
    pruefen(90, 10, "other keys, warning off");
    host().key("Esc");
    EXPECT_EQ(dialog(), 0);
    EXPECT_EQ(mausTempo, 50);
}

TEST_F(MaustempoTest, ALeftPressOnTheScaleSetsThatPositionElsewhereOnItsRowABeep) {
    struct Fall {
        int spalte;
        int tempo;  // after the click
        size_t toene;
    };
    const Fall faelle[] = {
        // The twenty cells: position p gives 5 p.
        {47, 100, 0},
        {28, 5, 0},
        {37, 50, 0},
        {38, 55, 0},
        {46, 95, 0},
        // The arrows step once.
        {27, 45, 0},
        {48, 55, 0},
        // Beside the scale, on the frame, outside the window: a beep.
        {26, 50, 1},
        {49, 50, 1},
        {53, 50, 1},
        {9, 50, 1},
        {70, 50, 1},
    };
    for (const Fall& f : faelle) {
        start();
        mausTempo = 50;
        const std::string was = "column " + std::to_string(f.spalte);
        const std::string klick =
            "press:" + std::to_string(f.spalte) + ",11 release:" + std::to_string(f.spalte) + ",11";
        host().steps(klick);
        pruefen(f.tempo, f.toene, was);
        host().key("Esc");
        EXPECT_EQ(dialog(), 0) << was;
    }
    // Clicks one after the other move the one marker; a right press does nothing.
    start();
    host().steps("press:47,11 release:47,11 press:28,11 release:28,11");
    pruefen(5, 0, "47 then 28");
    host().steps("press:40,11,2 release:40,11");
    pruefen(5, 0, "right button");
    host().key("Esc");
    EXPECT_EQ(dialog(), 0);
}

TEST_F(MaustempoTest, LeftPressesOnOtherRowsBeepAndTheButtonsActToTheirEdges) {
    struct Fall {
        const char* schritte;
        int ergebnis;  // -1: still open
        size_t toene;
    };
    const Fall faelle[] = {
        {"press:12,15", 1, 0},  // Eingabe, first and last column
        {"press:22,15", 1, 0},
        {"press:26,15", 0, 0},  // Esc
        {"press:36,15", 0, 0},
        // Beside the buttons on their row: a beep.
        {"press:11,15 release:11,15", -1, 1},
        {"press:23,15 release:23,15", -1, 1},
        {"press:25,15 release:25,15", -1, 1},
        {"press:37,15 release:37,15", -1, 1},
        {"press:39,15 release:39,15", -1, 1},
        {"press:48,15 release:48,15", -1, 1},
        // The right button presses no button.
        {"press:15,15,2 release:15,15", -1, 0},
        // Title, texts, picture, separator, frame, outside: a beep each.
        {"press:30,6 release:30,6", -1, 1},
        {"press:30,8 release:30,8", -1, 1},
        {"press:30,10 release:30,10", -1, 1},
        {"press:16,10 release:16,10", -1, 1},
        {"press:30,12 release:30,12", -1, 1},
        {"press:30,14 release:30,14", -1, 1},
        {"press:30,16 release:30,16", -1, 1},
        {"press:2,2 release:2,2", -1, 1},
    };
    for (const Fall& f : faelle) {
        start();
        mausTempo = 50;
        MausTempo(3, 6);  // so that a confirmation shows in the driver
        const std::vector<Cell> vorher = schirmZellen();
        host().steps(f.schritte);
        if (f.ergebnis < 0) {
            pruefen(50, f.toene, f.schritte);
            host().key("Esc");
        }
        EXPECT_EQ(dialog(), f.ergebnis < 0 ? 0 : f.ergebnis) << f.schritte;
        EXPECT_EQ(toeneGestartet(), f.toene) << f.schritte;
        EXPECT_EQ(schirmZellen(), vorher) << f.schritte;
        const std::pair<int, int> soll = f.ergebnis == 1 ? std::pair{8, 16} : std::pair{3, 6};
        EXPECT_EQ(verhaeltnisse(), soll) << f.schritte;
    }
}

TEST_F(MaustempoTest, AHeldArrowStepsAtOnceAgainAfterSixTicksThenEveryTickByTheClock) {
    // Beeps of one tick: at the end of the scale they follow each other as fast as the
    // repeat allows.
    warnDauer = 1;
    uint32_t start = 0;
    host().call([&] { start = host().now(); });
    host().steps("press:48,11");
    pruefen(55, 0, "press");
    host().ticks(5);
    pruefen(55, 0, "5 ticks");
    host().ticks(1);
    pruefen(60, 0, "6 ticks");
    for (int v = 65; v <= 100; v += 5) {
        host().ticks(1);
        pruefen(v, 0, "held to " + std::to_string(v));
    }
    // At 100 (tick 14 after the press) every further tick of holding beeps once.
    host().ticks(1);
    host().steps("release:48,11");
    host().call([&] {
        zeigt(100, "held at 100");
        std::vector<uint32_t> beginn;
        for (const pc::ToneEvent& t : pc::tone_log())
            if (t.frequency != 0) beginn.push_back(t.tick);
        ASSERT_GE(beginn.size(), 3u);
        EXPECT_EQ(beginn[0], start + 15);
        for (size_t i = 1; i < beginn.size(); ++i)
            EXPECT_EQ(beginn[i], beginn[i - 1] + 1) << i;
        pc::tone_log_clear();
    });
    // Released: no more steps.
    host().steps("press:27,11");
    pruefen(95, 0, "left arrow");
    host().ticks(6);
    pruefen(90, 0, "left arrow, 6 ticks");
    host().ticks(1);
    pruefen(85, 0, "left arrow, 7 ticks");
    // Off the arrow with the button held: the repeat stops; back on it, it goes on.
    host().steps("move:28,11 ticks:4");
    pruefen(85, 0, "off the arrow");
    host().steps("move:27,11");
    pruefen(80, 0, "back on the arrow");
    host().steps("release:27,11 ticks:10");
    pruefen(80, 0, "released");
    // A click: one step only.
    host().steps("press:48,11 release:48,11 ticks:10");
    pruefen(85, 0, "click");
    host().key("Esc");
    EXPECT_EQ(dialog(), 0);
}

TEST_F(MaustempoTest, ConfirmationStoresTheSpeedAndSetsTheDriverRatios) {
    struct Fall {
        const char* schritte;
        int tempo;
        std::pair<int, int> verhaeltnis;  // (1495 - 14 v) / 95 and twice that
    };
    const Fall faelle[] = {
        {"press:47,11 release:47,11 Enter", 100, {1, 2}},
        {"press:28,11 release:28,11 Enter", 5, {15, 30}},
        {"Enter", 50, {8, 16}},
        {"Right Enter", 55, {7, 14}},  // 7.6: the division cuts
        {"Left press:22,15 release:22,15", 45, {9, 18}},
        {"press:29,11 release:29,11 press:12,15 release:12,15", 10, {14, 28}},
    };
    for (const Fall& f : faelle) {
        start();
        tauschPufferAnlegen();
        mausTempo = 50;
        MausTempo(3, 6);  // neither the old nor the new ratios
        const std::vector<Cell> vorher = schirmZellen();
        const long live = pc::mem_live_blocks();
        host().steps(f.schritte);
        EXPECT_EQ(dialog(), 1) << f.schritte;
        EXPECT_EQ(mausTempo, f.tempo) << f.schritte;
        EXPECT_EQ(verhaeltnisse(), f.verhaeltnis) << f.schritte;
        EXPECT_EQ(schirmZellen(), vorher) << f.schritte;
        EXPECT_EQ(pc::mem_live_blocks(), live) << f.schritte;
        // The next opening starts from the confirmed speed.
        host().call([&] { zeigt(f.tempo, std::string("again after ") + f.schritte); });
        host().key("Esc");
        EXPECT_EQ(dialog(), 0) << f.schritte;
        EXPECT_EQ(mausTempo, f.tempo) << f.schritte;
        EXPECT_EQ(verhaeltnisse(), f.verhaeltnis) << f.schritte;
    }
}

TEST_F(MaustempoTest, CancelAfterMovingKeepsSpeedAndDriverAndTheNextOpeningShowsTheOldValue) {
    for (const char* abbruch : {"Esc", "press:26,15 release:26,15", "press:36,15 release:36,15"}) {
        start();
        mausTempo = 50;
        MausTempo(3, 6);
        host().steps("press:47,11 release:47,11 Left");
        pruefen(95, 0, abbruch);
        host().steps(abbruch);
        EXPECT_EQ(dialog(), 0) << abbruch;
        EXPECT_EQ(mausTempo, 50) << abbruch;
        EXPECT_EQ(verhaeltnisse(), (std::pair{3, 6})) << abbruch;
        pruefen(50, 0, std::string("again after ") + abbruch);
        host().key("Esc");
        EXPECT_EQ(dialog(), 0) << abbruch;
    }
}

TEST_F(MaustempoTest, F1AndItsButtonShowPage503AndTheDialogGoesOn) {
    for (const char* hilfe : {"F1", "press:40,15 release:40,15", "press:47,15 release:47,15"}) {
        start();
        mausTempo = 50;
        std::vector<Cell> dialogBild;
        host().key("Right");
        host().call([&] { dialogBild = schirmZellen(); });
        host().steps(hilfe);
        host().call([&] {
            EXPECT_EQ(windowCount, 2) << hilfe;
            // The help window at (11, 7), its title of 19 characters at interior column 18.
            EXPECT_EQ(host().ch(11, 7), 0xDA) << hilfe;
            EXPECT_EQ(host().row(8, 30, 19), "Maustempo festlegen") << hilfe;
            EXPECT_EQ(zeile(10, 13, 53), " Benutzen Sie diese Dialog-Box um zu bestimmen,")
                << hilfe;
        });
        host().key("Esc");
        host().call([&] {
            EXPECT_EQ(windowCount, 1) << hilfe;
            EXPECT_EQ(schirmZellen(), dialogBild) << hilfe;
        });
        host().key("Right");
        pruefen(60, 0, hilfe);
        host().key("Enter");
        EXPECT_EQ(dialog(), 1) << hilfe;
        EXPECT_EQ(mausTempo, 60) << hilfe;
    }
}

TEST_F(MaustempoTest, ArrowsInverseOnMonochromeDisplayOrPaletteOtherwiseFixedColours) {
    struct Fall {
        bool mono;
        uint16_t palette;  // before the dialog; 1000: not chosen yet
        uint8_t pfeil;
    };
    const Fall faelle[] = {
        {false, PAL_UNBESTIMMT, 0x31}, {false, PAL_WEISS, 0x31},     {false, PAL_SCHWARZ, 0x31},
        {false, PAL_MONO, 0x70},       {true, PAL_UNBESTIMMT, 0x70},
    };
    for (const Fall& f : faelle) {
        pc::Config c;
        c.mono = f.mono;
        startMit(c);
        aktPalette = f.palette;
        const std::string was =
            std::string(f.mono ? "mode 7" : "colour") + ", palette " + std::to_string(f.palette);
        host().call([&] { skalaIst(50, f.pfeil, was); });
        host().key("Right");
        host().call([&] { skalaIst(55, f.pfeil, was + ", Right"); });
        host().key("Esc");
        EXPECT_EQ(dialog(), 0) << was;
    }
}

TEST_F(MaustempoTest, WithoutAMouseDriverTheSpeedIsStoredAndTheDriverLeftAlone) {
    startMit(ohneMaus());
    pc::mouse_clear_call_log();
    host().steps("Right Right Enter");
    EXPECT_EQ(dialog(), 1);
    EXPECT_EQ(mausTempo, 60);
    for (uint16_t f : pc::mouse_call_log())
        EXPECT_NE(f, 15);
    EXPECT_EQ(pc::mouse_view().mickey_x, 8);
}

TEST_F(MaustempoTest, NoWindowGivesTwoAndShowsNothing) {
    tauschPufferAnlegen();
    const std::vector<Cell> vorher = schirmZellen();
    const long live = pc::mem_live_blocks();
    // 1: the record; 2: its image at the first showing. The script is empty: a dialog that
    // was shown would end the test with ScriptEnd.
    for (long n : {1L, 2L}) {
        pc::mem_fail_nth(n);
        EXPECT_EQ(dialog(), 2) << n;
        pc::mem_fail_nth(0);
        EXPECT_EQ(pc::mem_live_blocks(), live) << n;
        EXPECT_EQ(windowCount, 0) << n;
        EXPECT_EQ(schirmZellen(), vorher) << n;
    }
    // A full stack: the record is made but cannot be shown.
    for (uint16_t i = 0; i < WIN_MAX; ++i)
        ASSERT_NE(WinAktivieren(WinEinrichten(i, 0, 3, 3)), 0);
    const std::vector<Cell> stapel = schirmZellen();
    const long liveVoll = pc::mem_live_blocks();
    EXPECT_EQ(dialog(), 2);
    EXPECT_EQ(pc::mem_live_blocks(), liveVoll);
    EXPECT_EQ(windowCount, WIN_MAX);
    EXPECT_EQ(schirmZellen(), stapel);
    EXPECT_EQ(toeneGestartet(), 0u);
    EXPECT_EQ(mausTempo, 50);
    EXPECT_EQ(verhaeltnisse(), (std::pair{8, 16}));
}

}  // namespace
