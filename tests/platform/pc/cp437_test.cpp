/*
 * Checks the conversion between UTF-8 and code page 437 in both directions: literals and line
 * lists converted by the compiler, the glyph of each byte, and text converted at run time. The
 * glyphs are compared with a written-out list and with iconv, so the round trip back to bytes
 * rests on a reference outside the converter.
 */
#include "platform/pc/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

TEST(Cp437Test, LiteralsConvertAtCompileTime) {
    // The ü takes two bytes in UTF-8 but one here, so the array holds four characters and the
    // closing null: size 5.
    constexpr auto menu = "Menü"_cp;
    static_assert(menu.size() == 5);
    static_assert(menu[3] == '\x81' && menu[4] == 0);
    constexpr auto frame = "┌─┐│└┘█▓√"_cp;
    EXPECT_EQ(std::string(frame.data()), "\xDA\xC4\xBF\xB3\xC0\xD9\xDB\xB2\xFB");
    EXPECT_EQ(std::string("ÄÖÜäöüß"_cp.data()), "\x8E\x99\x9A\x84\x94\x81\xE1");
}

TEST(Cp437Test, LineListsConvertEachLineAndEndWithNull) {
    // Three texts give entries 0 to 2 and the null pointer at 3, by which a caller finds the end;
    // the empty text is an entry of its own.
    constexpr const char* const* zeilen = pc::cp437_lines<"Menü ↑", "", " ■  Tür">;
    static_assert(zeilen[3] == nullptr);
    EXPECT_EQ(std::string(zeilen[0]), "Men\x81 \x18");
    EXPECT_EQ(std::string(zeilen[1]), "");
    EXPECT_EQ(std::string(zeilen[2]), " \xFE  T\x81r");
    // One text, one place: the same literal in two lists is the same storage.
    EXPECT_EQ(pc::cp437_lines<"Menü ↑">[0], zeilen[0]);
}

TEST(Cp437Test, GlyphsOfTheControlRangeAndTheEnds) {
    EXPECT_EQ(pc::cp437_glyph_utf8(0x00), " ");
    EXPECT_EQ(pc::cp437_glyph_utf8(0x01), "☺");
    EXPECT_EQ(pc::cp437_glyph_utf8(0x1F), "▼");
    EXPECT_EQ(pc::cp437_glyph_utf8(0x7F), "⌂");
    EXPECT_EQ(pc::cp437_glyph_utf8(0xDB), "█");
    // 0xFF gives a no-break space rather than a plain one, which keeps it distinct from 0x20 on
    // the way back.
    EXPECT_EQ(pc::cp437_glyph_utf8(0xFF), "\u00A0");
}

// The byte as glibc's converter reads code page 437, or "" when it gives nothing.
std::string iconv_glyph(iconv_t cd, uint8_t byte) {
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* in_p = in;
    char* out_p = out;
    size_t in_left = 1, out_left = sizeof out;
    if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<size_t>(-1)) return "";
    // iconv lowers out_left by what it wrote: a glyph of three bytes leaves 5 of 8, so the length
    // is 3.
    return std::string(out, sizeof out - out_left);
}

TEST(Cp437Test, EveryGlyphAgreesWithAnIndependentReference) {
    // The control range has no characters in the converter: its glyphs as a PC shows them.
    const std::string controls[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
                                      "♂", "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
                                      "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
    for (int b = 0; b < 0x20; ++b)
        EXPECT_EQ(pc::cp437_glyph_utf8(static_cast<uint8_t>(b)), controls[b]) << b;
    EXPECT_EQ(pc::cp437_glyph_utf8(0x7F), "⌂");

    const iconv_t cd = iconv_open("UTF-8", "CP437");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "glibc has no CP437 converter";
    for (int b = 0x20; b < 0x100; ++b) {
        // The converter treats 0x7F as a control character, so its glyph is checked by hand above.
        if (b == 0x7F) continue;
        const std::string want = iconv_glyph(cd, static_cast<uint8_t>(b));
        ASSERT_FALSE(want.empty()) << b;
        EXPECT_EQ(pc::cp437_glyph_utf8(static_cast<uint8_t>(b)), want) << std::hex << b;
    }
    iconv_close(cd);
}

TEST(Cp437Test, EveryByteRoundTripsExceptTheBlanks) {
    for (int b = 1; b < 256; ++b) {
        // 0x00 and 0x20 both show as a plain space, which can only convert back to one byte, so
        // both are left out.
        if (b == 0x20) continue;
        const std::string glyph = pc::cp437_glyph_utf8(static_cast<uint8_t>(b));
        ASSERT_EQ(pc::utf8_to_cp437(glyph), std::string(1, static_cast<char>(b))) << b;
    }
}

TEST(Cp437Test, TextOutsideTheCodePageIsDroppedAndBrokenUtf8DoesNotCrash) {
    EXPECT_EQ(pc::utf8_to_cp437("a€b"), "ab");
    // A lead byte whose continuation is missing, at the very end of the text.
    EXPECT_EQ(pc::utf8_to_cp437("\xC3"), "");
    EXPECT_EQ(pc::utf8_to_cp437("x\xFF\x80y"), "xy");
    // β shares the byte 0xE1 with ß.
    EXPECT_EQ(pc::utf8_to_cp437("β"), "\xE1");
}

}  // namespace
