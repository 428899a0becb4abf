#include "platform/pc/cp437.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp437, LiteralsConvertAtCompileTime) {
    constexpr auto menu = "Menü"_cp;
    static_assert(menu.size() == 5);
    static_assert(menu[3] == '\x81' && menu[4] == 0);
    constexpr auto frame = "┌─┐│└┘█▓√"_cp;
    EXPECT_EQ(std::string(frame.data()), "\xDA\xC4\xBF\xB3\xC0\xD9\xDB\xB2\xFB");
    EXPECT_EQ(std::string("ÄÖÜäöüß"_cp.data()), "\x8E\x99\x9A\x84\x94\x81\xE1");
}

TEST(Cp437, GlyphsOfTheControlRangeAndTheEnds) {
    EXPECT_EQ(pc::cp437_glyph_utf8(0x00), " ");
    EXPECT_EQ(pc::cp437_glyph_utf8(0x01), "☺");
    EXPECT_EQ(pc::cp437_glyph_utf8(0x1F), "▼");
    EXPECT_EQ(pc::cp437_glyph_utf8(0x7F), "⌂");
    EXPECT_EQ(pc::cp437_glyph_utf8(0xDB), "█");
    EXPECT_EQ(pc::cp437_glyph_utf8(0xFF), "\u00A0");
}

TEST(Cp437, EveryByteRoundTripsExceptTheBlanks) {
    for (int b = 1; b < 256; ++b) {
        if (b == 0x20) continue;
        const std::string glyph = pc::cp437_glyph_utf8(static_cast<uint8_t>(b));
        ASSERT_EQ(pc::utf8_to_cp437(glyph), std::string(1, static_cast<char>(b))) << b;
    }
}

TEST(Cp437, TextOutsideTheCodePageIsDroppedAndBrokenUtf8DoesNotCrash) {
    EXPECT_EQ(pc::utf8_to_cp437("a€b"), "ab");
    EXPECT_EQ(pc::utf8_to_cp437("\xC3"), "");
    EXPECT_EQ(pc::utf8_to_cp437("x\xFF\x80y"), "xy");
    EXPECT_EQ(pc::utf8_to_cp437("β"), "\xE1");
}

}  // namespace
