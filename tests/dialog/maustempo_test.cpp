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

class TempoTest : public HlpTest {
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

TEST_F(TempoTest, OpensWithTheQuotedContentsAtFiftyAndCancelLeavesTheScreen) {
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
        // The frame around the picture and every text in windowNormal.
        for (auto [x, y] : {std::pair{12, 8},
                            {20, 8},
                            {12, 13},
                            {20, 13},
                            {16, 8},
                            {12, 10},
                            {16, 10},
                            {27, 8},
                            {47, 8},
                            {28, 10},
                            {47, 10}})
            EXPECT_EQ(host().attr(x, y), kNormal) << x << "," << y;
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

}  // namespace
