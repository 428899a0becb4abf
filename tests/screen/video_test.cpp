#include "screen/video.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/pc/pc.h"
#include "platform/script/script_host.h"

namespace {

class VideoTest : public ::testing::Test {
  protected:
    void start(bool mono = false) {
        pc::Config config;
        config.mono = mono;
        config.mouse = false;
        pc::reset(config, host_);
        i_VidNeustart();
        letzterFehler = 0;
    }
    void SetUp() override { start(); }
    void TearDown() override {
        VidVirtuellerSchirm(nullptr);
        pc::shutdown();
    }

    // A cell straight from video memory: page n starts at byte offset n * 4096.
    static Cell mem(uint16_t segment, int page, int x, int y) {
        return pc::video_memory(segment)[page * pc::kPageCells + y * 80 + x];
    }
    static Cell colour(int x, int y, int page = 0) { return mem(pc::kSegColour, page, x, y); }

    pc::ScriptHost host_;
};

constexpr Cell zelle(uint8_t ch, uint8_t attr) {
    return static_cast<Cell>(ch | attr << 8);
}
constexpr Cell kLeer = zelle(' ', 0x07);

TEST_F(VideoTest, FirstWriteLandsInTheSegmentOfTheMode) {
    struct Fall {
        bool mono;
        uint16_t segment, other;
    };
    for (const Fall f :
         {Fall{false, pc::kSegColour, pc::kSegMono}, Fall{true, pc::kSegMono, pc::kSegColour}}) {
        start(f.mono);
        const Cell other_before = mem(f.other, 0, 3, 2);
        VidSetzeZelle(3, 2, 'Q', 0x1E);
        EXPECT_EQ(mem(f.segment, 0, 3, 2), zelle('Q', 0x1E)) << f.mono;
        EXPECT_EQ(mem(f.other, 0, 3, 2), other_before) << f.mono;
        EXPECT_EQ(VidHoleZelle(3, 2), zelle('Q', 0x1E));
        TearDown();
    }
    start();
}

TEST_F(VideoTest, SingleCellsKeepTheOtherByte) {
    for (uint16_t r = 0; r < 60; ++r)
        ASSERT_EQ(zeilenTabelle[r], 80 * r);
    VidSetzeZelle(79, 24, 'a', 0x17);
    VidSetzeAttr(79, 24, 0x4F);
    EXPECT_EQ(colour(79, 24), zelle('a', 0x4F));
    VidSetzeZeichen(79, 24, 'b');
    EXPECT_EQ(colour(79, 24), zelle('b', 0x4F));
    EXPECT_EQ(VidHoleAttr(79, 24), 0x4F);
    EXPECT_EQ(VidHoleZeichen(79, 24), 'b');
    EXPECT_EQ(colour(78, 24), kLeer);
    EXPECT_EQ(colour(0, 0, 1), kLeer);  // the next page starts right after the page's slack
}

TEST_F(VideoTest, OutputPageAndShownPage) {
    ASSERT_EQ(VidSeite(1, 1), 1);
    VidSetzeZelle(0, 0, 'P', 0x70);
    const auto* bytes = reinterpret_cast<const uint8_t*>(pc::video_memory(pc::kSegColour));
    EXPECT_EQ(bytes[4096], 'P');
    EXPECT_EQ(bytes[4097], 0x70);
    EXPECT_EQ(colour(0, 0), kLeer);
    EXPECT_EQ(pc::display_page(), 0);

    // The cursor services follow the output page.
    VidSetzeCursor(12, 7);
    EXPECT_EQ(pc::cursor(1).col, 12);
    EXPECT_EQ(pc::cursor(1).row, 7);
    EXPECT_EQ(pc::cursor(0).col, 0);
    EXPECT_EQ(pc::cursor(0).row, 0);
    VidCursorForm(2, 5);
    uint16_t col = 0, row = 0, s = 0, e = 0;
    VidHoleCursor(&col, &row, &s, &e);
    EXPECT_EQ((std::array<uint16_t, 4>{col, row, s, e}), (std::array<uint16_t, 4>{12, 7, 2, 5}));

    // how 0 only shows; how 2 shows and redirects; how 3 is refused without any change.
    EXPECT_EQ(VidSeite(0, 2), 1);
    EXPECT_EQ(pc::display_page(), 2);
    VidSetzeZelle(1, 0, 'Q', 0x70);
    EXPECT_EQ(colour(1, 0, 1), zelle('Q', 0x70));
    letzterFehler = 0;
    EXPECT_EQ(VidSeite(3, 0), 0);
    EXPECT_EQ(letzterFehler, 0);
    EXPECT_EQ(pc::display_page(), 2);
    EXPECT_EQ(VidSeite(2, 0), 1);
    EXPECT_EQ(pc::display_page(), 0);
    VidSetzeZelle(1, 0, 'R', 0x70);
    EXPECT_EQ(colour(1, 0), zelle('R', 0x70));
}

TEST_F(VideoTest, TextContinuesAtColumnZeroOfTheNextRow) {
    VidFuelleZelle(0, 3, 80, 2, '.', 0x1F);
    VidSchreibeAttr(75, 3, "ABCDEFGH", 0x4E);
    EXPECT_EQ(colour(74, 3), zelle('.', 0x1F));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(colour(75 + i, 3), zelle("ABCDE"[i], 0x4E)) << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(colour(i, 4), zelle("FGH"[i], 0x4E)) << i;
    EXPECT_EQ(colour(3, 4), zelle('.', 0x1F));

    VidSchreibe(78, 3, "xyz");  // characters only
    EXPECT_EQ(colour(78, 3), zelle('x', 0x4E));
    EXPECT_EQ(colour(0, 4), zelle('z', 0x4E));
    EXPECT_EQ(colour(1, 4), zelle('G', 0x4E));
}

TEST_F(VideoTest, RectanglesAndBufferCopies) {
    VidFuelleBild(0xB0, 0x07);
    VidFuelleZelle(10, 5, 3, 2, '#', 0x4F);
    VidFuelleAttr(11, 5, 2, 1, 0x1E);
    VidFuelleZeichen(10, 6, 1, 1, '+');
    for (int y = 4; y <= 7; ++y) {
        for (int x = 9; x <= 13; ++x) {
            Cell want = zelle(0xB0, 0x07);
            if (x >= 10 && x <= 12 && (y == 5 || y == 6)) want = zelle('#', 0x4F);
            if ((x == 11 || x == 12) && y == 5) want = zelle('#', 0x1E);
            if (x == 10 && y == 6) want = zelle('+', 0x4F);
            EXPECT_EQ(colour(x, y), want) << x << "," << y;
        }
    }

    // A buffer holds h rows of w cells; the screen side advances by 80 per row.
    std::vector<Cell> saved(3 * 2 + 1, 0xABCD);
    VidPufferSichern(10, 5, 3, 2, saved.data());
    EXPECT_EQ(saved,
              (std::vector<Cell>{zelle('#', 0x4F), zelle('#', 0x1E), zelle('#', 0x1E),
                                 zelle('+', 0x4F), zelle('#', 0x4F), zelle('#', 0x4F), 0xABCD}));
    VidPufferZeigen(77, 23, 3, 2, saved.data());
    EXPECT_EQ(colour(77, 23), zelle('#', 0x4F));
    EXPECT_EQ(colour(79, 23), zelle('#', 0x1E));
    EXPECT_EQ(colour(77, 24), zelle('+', 0x4F));
    EXPECT_EQ(colour(76, 24), zelle(0xB0, 0x07));
    EXPECT_EQ(colour(0, 24), zelle(0xB0, 0x07));  // no spill into the row below
}

TEST_F(VideoTest, WholeScreenFillsCoverExactly2000Cells) {
    VidSeite(1, 1);
    VidFuelleBild(0xDB, 0x01);
    VidFuelleBildAttr(0x70);
    VidFuelleBildZeichen('x');
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(colour(i % 80, i / 80, 1), zelle('x', 0x70)) << i;
    const Cell* page1 = pc::video_memory(pc::kSegColour) + pc::kPageCells;
    EXPECT_EQ(page1[2000], kLeer);  // the page's slack
    EXPECT_EQ(colour(0, 0, 2), kLeer);
    EXPECT_EQ(colour(79, 24, 0), kLeer);
}

TEST_F(VideoTest, VirtualScreenSequence) {
    std::vector<Cell> a(2000, zelle('a', 0x11)), b(2000, zelle('b', 0x22));

    // No buffer yet: refused, output stays on the real screen.
    EXPECT_EQ(VidZiel(ZIEL_PUFFER), 0);
    EXPECT_EQ(letzterFehler, 20);
    VidSetzeZelle(0, 0, '1', 0x07);
    EXPECT_EQ(colour(0, 0), zelle('1', 0x07));
    EXPECT_EQ(VidSchirmSichern(), 0);
    EXPECT_EQ(VidSchirmZeigen(), 0);
    letzterFehler = 0;
    EXPECT_EQ(VidZiel(12), 0);
    EXPECT_EQ(letzterFehler, 22);

    // Compose on the buffer, show with one copy.
    ASSERT_EQ(VidVirtuellerSchirm(a.data()), 1);
    ASSERT_EQ(VidSchirmSichern(), 1);
    EXPECT_EQ(a[0], zelle('1', 0x07));
    EXPECT_EQ(a[1], kLeer);
    ASSERT_EQ(VidZiel(ZIEL_PUFFER), 1);
    EXPECT_EQ(letzterFehler, 22);  // nothing clears it
    VidSetzeZelle(5, 1, '2', 0x4F);
    VidSchreibeAttr(78, 0, "xyz", 0x1F);
    EXPECT_EQ(a[85], zelle('2', 0x4F));
    EXPECT_EQ(a[80], zelle('z', 0x1F));
    EXPECT_EQ(colour(5, 1), kLeer);
    ASSERT_EQ(VidSchirmZeigen(), 1);
    EXPECT_EQ(colour(5, 1), zelle('2', 0x4F));
    EXPECT_EQ(colour(0, 1), zelle('z', 0x1F));

    // Replacing the buffer while it is the target: the target follows; the same code again
    // changes nothing.
    ASSERT_EQ(VidVirtuellerSchirm(b.data()), 1);
    VidSetzeZelle(0, 2, '3', 0x07);
    EXPECT_EQ(b[160], zelle('3', 0x07));
    EXPECT_EQ(VidZiel(ZIEL_PUFFER), 1);
    VidSetzeZelle(1, 2, '4', 0x07);
    EXPECT_EQ(b[161], zelle('4', 0x07));
    EXPECT_EQ(a[161], kLeer);  // as saved from the screen

    // A buffer that cannot serve is refused and the registered one stays.
    std::vector<Cell> klein(1999);
    EXPECT_EQ(VidVirtuellerSchirm(klein.data(), klein.size()), 0);
    EXPECT_EQ(letzterFehler, 21);
    std::vector<Cell> gross(2001);
    auto* schief = reinterpret_cast<Cell*>(reinterpret_cast<char*>(gross.data()) + 1);
    letzterFehler = 0;
    EXPECT_EQ(VidVirtuellerSchirm(schief), 0);
    EXPECT_EQ(letzterFehler, 21);
    VidSetzeZelle(2, 2, '5', 0x07);
    EXPECT_EQ(b[162], zelle('5', 0x07));

    // Unregistering while it is the target: back on the real screen with code 11, so a new
    // buffer does not become the target by itself.
    EXPECT_EQ(VidVirtuellerSchirm(nullptr), 1);
    VidSetzeZelle(3, 2, '6', 0x07);
    EXPECT_EQ(colour(3, 2), zelle('6', 0x07));
    ASSERT_EQ(VidVirtuellerSchirm(a.data()), 1);
    VidSetzeZelle(4, 2, '7', 0x07);
    EXPECT_EQ(colour(4, 2), zelle('7', 0x07));
    EXPECT_EQ(a[164], kLeer);
}

TEST_F(VideoTest, ModeChangeSendsOutputBackToPageZeroOfTheRealScreen) {
    std::vector<Cell> buffer(2000, 0);
    VidSeite(1, 1);
    ASSERT_EQ(VidVirtuellerSchirm(buffer.data()), 1);
    ASSERT_EQ(VidZiel(ZIEL_PUFFER), 1);
    VidSetzeModus(7);
    VidSetzeZelle(0, 0, 'M', 0x0F);
    EXPECT_EQ(mem(pc::kSegMono, 0, 0, 0), zelle('M', 0x0F));
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(mem(pc::kSegMono, 1, 0, 0), kLeer);
    // The buffer is still registered.
    EXPECT_EQ(VidZiel(ZIEL_PUFFER), 1);
    VidSetzeZelle(0, 0, 'V', 0x0F);
    EXPECT_EQ(buffer[0], zelle('V', 0x0F));
    EXPECT_EQ(VidHoleModus(), 7);
}

// Coordinates are the callers' business: debug builds stop at the first bad one, release
// builds drop what would leave the target's memory.
TEST_F(VideoTest, BadArgumentsNeverWriteOutsideTheTarget) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    std::vector<Cell> guarded(2000 + 64, 0x5A5A);
    ASSERT_EQ(VidVirtuellerSchirm(guarded.data()), 1);
    ASSERT_EQ(VidZiel(ZIEL_PUFFER), 1);
    EXPECT_DEBUG_DEATH(VidSchreibeAttr(75, 24, "ABCDEFGH", 0x07), "");
    EXPECT_DEBUG_DEATH(VidFuelleZelle(70, 20, 20, 10, 'x', 0x07), "");
    EXPECT_DEBUG_DEATH(VidSetzeZelle(0, 25, 'x', 0x07), "");
    EXPECT_DEBUG_DEATH(VidFuelleAttr(0, 0, 0, 1, 0x07), "");
    for (std::size_t i = 2000; i < guarded.size(); ++i)
        ASSERT_EQ(guarded[i], 0x5A5A) << i;
    ASSERT_EQ(VidZiel(ZIEL_SCHIRM), 1);

    // Page 7 is the last page of the segment: rows past it are dropped, the other segment
    // stays as it was.
    VidSeite(1, 7);
    const Cell mono_first = mem(pc::kSegMono, 0, 0, 0);
    EXPECT_DEBUG_DEATH(VidFuelleZelle(0, 20, 80, 60, 'x', 0x07), "");
    EXPECT_DEBUG_DEATH(VidSetzeZelle(79, 59, 'x', 0x07), "");
    EXPECT_DEBUG_DEATH(VidSetzeZelle(5, 3000, 'x', 0x07), "");
    EXPECT_EQ(mem(pc::kSegMono, 0, 0, 0), mono_first);
    VidSeite(1, 9);  // no such page: nothing to write to or read from
    VidFuelleBild('x', 0x07);
    VidSetzeZelle(0, 0, 'x', 0x07);
    EXPECT_EQ(VidHoleZelle(0, 0), 0);
    EXPECT_EQ(mem(pc::kSegMono, 0, 0, 0), mono_first);
}

}  // namespace
