// Screenshots of the emulated PC: the PSF reader, the picture of a screen checked against the
// VGA font file (read here on its own) and the VGA palette, the dump format, the picture of a
// running machine with its mouse pointer, and the kaldo-shot command.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "pictures/capture.h"
#include "pictures/font.h"
#include "pictures/shot.h"
#include "platform/pc/cp437.h"
#include "platform/pc/pc.h"
#include "platform/script/script_host.h"

namespace {

namespace fs = std::filesystem;

// The 16 colours as the VGA's DAC gives them in text mode: two thirds for a colour bit, one
// third more for the intensity bit, and colour 6 with its green halved (brown).
uint32_t vga(int c) {
    const int plus = (c & 8) ? 0x55 : 0;
    const uint32_t r = ((c >> 2) & 1) * 0xAA + plus, g = ((c >> 1) & 1) * 0xAA + plus,
                   b = (c & 1) * 0xAA + plus;
    return r << 16 | (c == 6 ? 0x55 : g) << 8 | b;
}

// The VGA font file read without the code under test: PSF 1, 256 glyphs of 16 bytes, then
// 16-bit code points, FFFEh starting a glyph's sequences, FFFFh ending the glyph.
struct VgaFont {
    std::string bytes;
    static std::optional<VgaFont> load() {
        gzFile in = gzopen(pictures::kVgaFontPath, "rb");
        if (in == nullptr) return std::nullopt;
        VgaFont f;
        char buf[4096];
        int n;
        while ((n = gzread(in, buf, sizeof buf)) > 0)
            f.bytes.append(buf, std::size_t(n));
        gzclose(in);
        return f;
    }
    int glyph(char32_t cp) const {
        int g = 0;
        bool sequences = false;
        for (std::size_t at = 4 + 256 * 16; at + 1 < bytes.size() && g < 256; at += 2) {
            const unsigned v = uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8;
            if (v == 0xFFFF) {
                ++g;
                sequences = false;
            } else if (v == 0xFFFE) {
                sequences = true;
            } else if (!sequences && v == cp) {
                return g;
            }
        }
        return -1;
    }
    bool bit(char32_t cp, int x, int y) const {
        const int g = glyph(cp);
        return (uint8_t(bytes[4 + g * 16 + y]) >> (7 - x)) & 1;
    }
};

// A PNG as RGB pixels, read with libpng.
struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const {
        const uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
        return uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
    }
};

Decoded decode(const std::string& path) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    Decoded d;
    if (png_image_begin_read_from_file(&img, path.c_str()) == 0) {
        ADD_FAILURE() << path << ": " << img.message;
        return d;
    }
    img.format = PNG_FORMAT_RGB;
    d.rgb.resize(PNG_IMAGE_SIZE(img));
    if (png_image_finish_read(&img, nullptr, d.rgb.data(), 0, nullptr) == 0) {
        ADD_FAILURE() << path << ": " << img.message;
        return d;
    }
    d.width = int(img.width);
    d.height = int(img.height);
    return d;
}

struct TempDir {
    fs::path path;
    TempDir() {
        std::string t = (fs::temp_directory_path() / "kaldo-shot-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// A screen of blanks in 07h.
pictures::Screen blank() {
    pictures::Screen s;
    s.cells.fill(0x0720);
    return s;
}

void put(pictures::Screen& s, int col, int row, uint8_t ch, uint8_t attr) {
    s.cells[row * 80 + col] = uint16_t(attr << 8 | ch);
}

char32_t unicode(uint8_t ch) {
    return pc::kCp437ToUnicode[ch];
}

class ScreenPictureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(pictures::kVgaFontPath))
            GTEST_SKIP() << pictures::kVgaFontPath
                         << " is missing: console-data is not installed (tools/setup --tests)";
        auto f = VgaFont::load();
        ASSERT_TRUE(f);
        reference_ = *f;
        std::string error;
        auto font = pictures::load_screen_font(pictures::kVgaFontPath, error);
        ASSERT_TRUE(font) << error;
        font_ = *font;
    }
    // The screen through render and the PNG file, read back.
    Decoded picture(const pictures::Screen& s) {
        const std::string path = (dir_.path / "screen.png").string();
        std::string error;
        EXPECT_TRUE(pictures::write_png(pictures::render(s, font_), path, error)) << error;
        return decode(path);
    }
    // Checks the cell's 9 x 16 pixels: the glyph of `shown` in fg on bg, the ninth column
    // repeated or blank.
    void expectCell(const Decoded& d, int col, int row, uint8_t shown, uint32_t fg, uint32_t bg,
                    bool ninth_repeats) {
        const char32_t cp = unicode(shown);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 9; ++x) {
                const bool on =
                    x < 8 ? reference_.bit(cp, x, y) : ninth_repeats && reference_.bit(cp, 7, y);
                ASSERT_EQ(d.at(col * 9 + x, row * 16 + y), on ? fg : bg)
                    << "cell " << col << "," << row << " pixel " << x << "," << y;
            }
        }
    }

    TempDir dir_;
    VgaFont reference_;
    pictures::Font font_;
};

TEST_F(ScreenPictureTest, EachCellIsItsFontGlyphWithTheNinthColumnOfTheLineDrawingCharacters) {
    struct Fall {
        uint8_t ch;
        bool ninth_repeats;
    };
    // B1h and DBh have pixels in their eighth column: only the one in C0h-DFh repeats them.
    const Fall faelle[] = {{'A', false}, {0xC0, true},  {0xC4, true}, {0xDB, true},
                           {0xDF, true}, {0xB1, false}, {0xE0, false}};
    ASSERT_TRUE(reference_.bit(unicode(0xB1), 7, 0) || reference_.bit(unicode(0xB1), 7, 1));
    ASSERT_TRUE(reference_.bit(unicode(0xC4), 7, 8) || reference_.bit(unicode(0xC4), 7, 7));
    pictures::Screen s = blank();
    for (std::size_t i = 0; i < std::size(faelle); ++i)
        put(s, 3 + 2 * int(i), 7 + int(i), faelle[i].ch, 0x1F);
    const Decoded d = picture(s);
    ASSERT_EQ(d.width, 720);
    ASSERT_EQ(d.height, 400);
    for (std::size_t i = 0; i < std::size(faelle); ++i) {
        SCOPED_TRACE(int(faelle[i].ch));
        expectCell(d, 3 + 2 * int(i), 7 + int(i), faelle[i].ch, vga(15), vga(1),
                   faelle[i].ninth_repeats);
    }
    expectCell(d, 79, 24, ' ', vga(7), vga(0), false);
}

// Bit 7 is blink, drawn in its "on" phase: the character shows, and the background keeps to
// the colours 0-7.
TEST_F(ScreenPictureTest, ColoursAreTheVgaPaletteAndBlinkShowsTheCharacter) {
    struct Fall {
        uint8_t attr;
        int fg, bg;
    };
    const Fall faelle[] = {{0x1E, 14, 1}, {0x70, 0, 7}, {0x46, 6, 4},
                           {0x9E, 14, 1}, {0xC9, 9, 4}, {0xF0, 0, 7}};
    pictures::Screen s = blank();
    for (std::size_t i = 0; i < std::size(faelle); ++i)
        put(s, int(i), 0, 'A', faelle[i].attr);
    const Decoded d = picture(s);
    for (std::size_t i = 0; i < std::size(faelle); ++i) {
        SCOPED_TRACE(int(faelle[i].attr));
        expectCell(d, int(i), 0, 'A', vga(faelle[i].fg), vga(faelle[i].bg), false);
    }
}

// Mode 7: normal, bright, inverse (with its intensified black), underline on the cell's last
// line, and the invisible attributes.
TEST_F(ScreenPictureTest, MonochromeAttributesShowAsTheMonochromeAdapterShowsThem) {
    struct Fall {
        uint8_t attr;
        bool visible;
        uint32_t fg, bg;
        bool underline;
    };
    const Fall faelle[] = {
        {0x07, true, vga(7), vga(0), false},  {0x0F, true, vga(15), vga(0), false},
        {0x70, true, vga(0), vga(7), false},  {0x78, true, vga(8), vga(7), false},
        {0x01, true, vga(7), vga(0), true},   {0x09, true, vga(15), vga(0), true},
        {0x00, false, vga(0), vga(0), false}, {0x88, false, vga(0), vga(0), false},
        {0x87, true, vga(7), vga(0), false},  {0x17, true, vga(7), vga(0), false},
    };
    for (int x = 0; x < 8; ++x)
        ASSERT_FALSE(reference_.bit('A', x, 15));  // the underline shows on a blank line
    pictures::Screen s = blank();
    s.mono = true;
    for (std::size_t i = 0; i < std::size(faelle); ++i)
        put(s, int(i), 2, 'A', faelle[i].attr);
    const Decoded d = picture(s);
    for (std::size_t i = 0; i < std::size(faelle); ++i) {
        const Fall& f = faelle[i];
        SCOPED_TRACE(int(f.attr));
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 9; ++x) {
                const bool on =
                    f.visible && ((x < 8 && reference_.bit('A', x, y)) || (f.underline && y == 15));
                ASSERT_EQ(d.at(int(i) * 9 + x, 2 * 16 + y), on ? f.fg : f.bg) << x << "," << y;
            }
        }
    }
}

// The software pointer is the cell ANDed with the screen mask and XORed with the cursor mask;
// the hardware one the cursor lines in the foreground colour. Other cells stay.
TEST_F(ScreenPictureTest, ThePointerCellIsChangedAsTheDriversMasksSay) {
    pictures::Screen s = blank();
    put(s, 10, 5, 'A', 0x1E);
    put(s, 11, 5, 'A', 0x1E);
    // Default masks: 1Eh becomes 61h, blue on brown.
    s.pointer = pictures::Pointer{10, 5, true, 0x77FF, 0x7700, 0, 0};
    Decoded d = picture(s);
    expectCell(d, 10, 5, 'A', vga(1), vga(6), false);
    expectCell(d, 11, 5, 'A', vga(14), vga(1), false);
    // Masks that replace the character too: an arrow, white on red.
    s.pointer = pictures::Pointer{10, 5, true, 0x0000, 0x4F18, 0, 0};
    d = picture(s);
    expectCell(d, 10, 5, 0x18, vga(15), vga(4), false);
    // The hardware pointer: lines 12 and 13 in yellow across the whole cell.
    s.pointer = pictures::Pointer{10, 5, false, 0, 0, 12, 13};
    d = picture(s);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 9; ++x) {
            const bool on = y == 12 || y == 13 || (x < 8 && reference_.bit('A', x, y));
            ASSERT_EQ(d.at(90 + x, 80 + y), on ? vga(14) : vga(1)) << x << "," << y;
        }
    }
}

// The running machine: its displayed page, its mode and the pointer where the driver shows it,
// written for a test by write_png(host, path).
TEST_F(ScreenPictureTest, WritePngOfAHostShowsTheMachinesScreenAndPointer) {
    pc::ScriptHost host;
    pc::reset(pc::Config{}, host);
    uint16_t* mem = pc::video_memory(pc::kSegColour);
    mem[6 * 80 + 20] = 0x1E00 | 'A';
    pc::MouseRegs r;
    r.ax = 0;
    pc::int33(r);
    r.ax = 1;  // show
    pc::int33(r);
    pc::mouse_host_update(20, 6, 0);
    EXPECT_FALSE(pictures::capture().mono);
    const std::string path = (dir_.path / "host.png").string();
    ASSERT_TRUE(pictures::write_png(host, path));
    const Decoded d = decode(path);
    expectCell(d, 20, 6, 'A', vga(1), vga(6), false);
    expectCell(d, 21, 6, ' ', vga(7), vga(0), false);  // the blank in 07h

    r.ax = 2;  // hide
    pc::int33(r);
    EXPECT_FALSE(pictures::capture().pointer);
    pc::bios_set_mode(7);
    EXPECT_TRUE(pictures::capture().mono);
    pc::shutdown();
}

// ---------------------------------------------------------------------------------------------

// The script host's dump with the lines after it reads back cell for cell (00h was dumped as a
// blank); written again it is the same text.
TEST(ScreenDumpTest, TheScriptHostsDumpReadsBackCellForCell) {
    pc::ScriptHost host;
    pc::reset(pc::Config{}, host);
    uint16_t* mem = pc::video_memory(pc::kSegColour);
    for (int i = 0; i < 2000; ++i)
        mem[i] = uint16_t((i * 37 & 0xFF) << 8 | (i & 0xFF));
    std::string error;
    const auto s =
        pictures::parse_dump(host.screen(true) + "mono\npointer 79 24 0F00 7718\n", error);
    ASSERT_TRUE(s) << error;
    for (int i = 0; i < 2000; ++i) {
        const uint16_t want = (i & 0xFF) == 0 ? uint16_t((mem[i] & 0xFF00) | 0x20) : mem[i];
        ASSERT_EQ(s->cells[i], want) << i;
    }
    EXPECT_TRUE(s->mono);
    ASSERT_TRUE(s->pointer);
    EXPECT_EQ(s->pointer->col, 79);
    EXPECT_EQ(s->pointer->row, 24);
    EXPECT_EQ(s->pointer->screen_mask, 0x0F00);
    EXPECT_EQ(s->pointer->cursor_mask, 0x7718);
    EXPECT_EQ(pictures::dump(*s), host.screen(true) + "mono\npointer 79 24 0F00 7718\n");

    // Without attributes every cell is 07h; a hardware pointer has its lines.
    const auto plain = pictures::parse_dump(host.screen() + "pointer 1 2 lines 6 7\n", error);
    ASSERT_TRUE(plain) << error;
    EXPECT_EQ(plain->cells[81], 0x0700 | 81);
    ASSERT_TRUE(plain->pointer);
    EXPECT_FALSE(plain->pointer->software);
    EXPECT_EQ(plain->pointer->first_line, 6);
    EXPECT_EQ(plain->pointer->last_line, 7);
    pc::shutdown();
}

TEST(ScreenDumpTest, ABrokenDumpIsRefusedWithItsLine) {
    const std::string row(80, 'x'), attrs(160, '1');
    std::string good;
    for (int i = 0; i < 25; ++i)
        good += row + "\n" + attrs + "\n";
    struct Fall {
        std::string text;
        const char* line;
    };
    const Fall faelle[] = {
        {good.substr(0, good.size() - 242), "line 49:"},  // 24 rows
        {row + "x\n" + good, "line 1:"},
        {"€" + row.substr(1) + "\n" + good, "line 1:"},
        {good + "pointer 80 0 77FF 7700\n", "line 51:"},
        {good + "pointer 0 0 77FF\n", "line 51:"},
        {good + "pointer 0 0 lines 6 x\n", "line 51:"},
        {good + "\nfarbe\n", "line 52:"},
    };
    for (const Fall& f : faelle) {
        std::string error;
        EXPECT_FALSE(pictures::parse_dump(f.text, error)) << f.line;
        EXPECT_EQ(error.rfind(f.line, 0), 0u) << error;
    }
    std::string error;
    EXPECT_TRUE(pictures::parse_dump(good + "\n", error)) << error;
}

// ---------------------------------------------------------------------------------------------

void writeGz(const fs::path& path, const std::string& bytes) {
    gzFile out = gzopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(gzwrite(out, bytes.data(), unsigned(bytes.size())), int(bytes.size()));
    gzclose(out);
}

void le32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += char(v >> (8 * i));
}

// PSF 1 with 256 glyphs of 2 rows: glyph g has rows g and 255 - g; its code points are g + 100h
// and, for glyph 7, also U+2022 and a sequence (U+0041 U+0301) that finds nothing.
std::string psf1() {
    std::string b = "\x36\x04\x02\x02";
    for (int g = 0; g < 256; ++g)
        b += char(g), b += char(255 - g);
    auto u16 = [&](unsigned v) { b += char(v & 0xFF), b += char(v >> 8); };
    for (int g = 0; g < 256; ++g) {
        u16(0x100 + g);
        if (g == 7) u16(0x2022), u16(0xFFFE), u16(0x41), u16(0x301);
        u16(0xFFFF);
    }
    return b;
}

// PSF 2 with 3 glyphs 10 pixels wide and 1 row (2 bytes a row): glyph 2 has U+00E4 and U+2588.
std::string psf2() {
    std::string b;
    le32(b, 0x864AB572);
    for (uint32_t v : {0u, 32u, 1u, 3u, 2u, 1u, 10u})
        le32(b, v);
    b += std::string("\x80\x00\x40\x40\xFF\xC0", 6);
    b += "a\xFF";
    b += "b\xFE\x41\xCC\x81\xFF";
    b += "\xC3\xA4\xE2\x96\x88\xFF";
    return b;
}

TEST(PsfFontTest, BothVersionsGiveTheirGlyphsByCodePoint) {
    TempDir dir;
    std::string error;
    writeGz(dir.path / "eins.psf.gz", psf1());
    const auto eins = pictures::load_psf((dir.path / "eins.psf.gz").string(), error);
    ASSERT_TRUE(eins) << error;
    EXPECT_EQ(eins->width, 8);
    EXPECT_EQ(eins->height, 2);
    EXPECT_EQ(eins->glyph_of(0x100 + 200), 200);
    EXPECT_EQ(eins->glyph_of(0x2022), 7);
    EXPECT_EQ(eins->glyph_of(0x41), -1);
    EXPECT_EQ(eins->glyph_of(0x301), -1);
    // Glyph 200: rows C8h and 37h.
    const bool row0[8] = {1, 1, 0, 0, 1, 0, 0, 0}, row1[8] = {0, 0, 1, 1, 0, 1, 1, 1};
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(eins->pixel(200, x, 0), row0[x]) << x;
        EXPECT_EQ(eins->pixel(200, x, 1), row1[x]) << x;
    }

    // Plain, not compressed.
    { std::ofstream(dir.path / "zwei.psf", std::ios::binary) << psf2(); }
    const auto zwei = pictures::load_psf((dir.path / "zwei.psf").string(), error);
    ASSERT_TRUE(zwei) << error;
    EXPECT_EQ(zwei->width, 10);
    EXPECT_EQ(zwei->glyph_of('a'), 0);
    EXPECT_EQ(zwei->glyph_of('b'), 1);
    EXPECT_EQ(zwei->glyph_of(0xE4), 2);
    EXPECT_EQ(zwei->glyph_of(0x2588), 2);
    EXPECT_EQ(zwei->glyph_of('A'), -1);
    EXPECT_TRUE(zwei->pixel(1, 9, 0));
    EXPECT_FALSE(zwei->pixel(1, 8, 0));
    EXPECT_TRUE(zwei->pixel(1, 1, 0));
    EXPECT_FALSE(zwei->pixel(1, 0, 0));
    for (int x = 0; x < 10; ++x)
        EXPECT_TRUE(zwei->pixel(2, x, 0)) << x;
    // A font that lacks code page 437 glyphs or is not 8 wide is no screen font.
    EXPECT_FALSE(pictures::load_screen_font((dir.path / "zwei.psf").string(), error));
    EXPECT_NE(error.find("not 8"), std::string::npos) << error;
    EXPECT_FALSE(pictures::load_screen_font((dir.path / "eins.psf.gz").string(), error));
    EXPECT_NE(error.find("no glyph for the character 00h"), std::string::npos) << error;
}

TEST(PsfFontTest, BrokenFontsAreRefused) {
    const std::string eins = psf1(), zwei = psf2();
    std::string no_table = eins;
    no_table[2] = 0;
    const struct {
        std::string bytes;
        const char* why;
    } faelle[] = {
        {"", "not a PSF font"},
        {"\x36\x05\x02\x10", "not a PSF font"},
        {eins.substr(0, 4 + 511), "the glyphs end early"},
        {no_table.substr(0, 4 + 512), "the font has no Unicode table"},
        {eins.substr(0, eins.size() - 2), "the Unicode table ends early"},
        {zwei.substr(0, zwei.size() - 1), "the Unicode table ends early"},
        {zwei.substr(0, zwei.size() - 6) + "\xC3\xFF\xFF", "malformed UTF-8"},
        {zwei.substr(0, 20) + std::string("\x00\x00\x00\x00", 4) + zwei.substr(24),
         "header is not sound"},
    };
    for (const auto& f : faelle) {
        std::string error;
        EXPECT_FALSE(pictures::parse_psf(f.bytes, error)) << f.why;
        EXPECT_NE(error.find(f.why), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(pictures::load_psf("/nonexistent/font.psf", error));
    EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
}

// ---------------------------------------------------------------------------------------------

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ShotCommandTest, DrawsADumpFileAndRefusesABrokenOne) {
    if (!fs::exists(pictures::kVgaFontPath)) GTEST_SKIP() << "console-data is not installed";
    const char* build = std::getenv("KALDO_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    const std::string shot = std::string(build) + "/kaldo-shot";
    TempDir dir;
    pictures::Screen s = blank();
    put(s, 0, 0, 'A', 0x4E);
    { std::ofstream(dir.path / "dump.txt") << pictures::dump(s); }
    const std::string png = (dir.path / "out.png").string();
    ASSERT_EQ(run(shot + " " + (dir.path / "dump.txt").string() + " " + png), 0);
    Decoded d = decode(png);
    EXPECT_EQ(d.width, 720);
    EXPECT_EQ(d.height, 400);
    EXPECT_EQ(d.at(0, 0), vga(4));
    // From standard input, with the font named.
    ASSERT_EQ(run(shot + " --font " + pictures::kVgaFontPath + " - " + png + " < " +
                  (dir.path / "dump.txt").string()),
              0);
    EXPECT_EQ(decode(png).at(0, 0), vga(4));

    { std::ofstream(dir.path / "kurz.txt") << "zu kurz\n"; }
    EXPECT_EQ(run(shot + " " + (dir.path / "kurz.txt").string() + " " + png + " 2>/dev/null"), 1);
    EXPECT_EQ(run(shot + " 2>/dev/null"), 2);
}

}  // namespace
