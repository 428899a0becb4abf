#include "platform/terminal/terminal_render.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc/cp437.h"
#include "platform/pc/host.h"
#include "platform/pc/pc.h"

namespace {

using pc::ColorMode;
using pc::term::CharsetMode;
using pc::term::Frame;
using pc::term::Renderer;
using pc::term::TerminalInfo;

int count(const std::string& s, const std::string& what) {
    int n = 0;
    for (std::size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + 1))
        ++n;
    return n;
}

Frame filled(uint8_t ch, uint8_t attr) {
    Frame f;
    f.cells.fill(uint16_t(attr << 8 | ch));
    return f;
}

void put(Frame& f, int row, int col, uint8_t ch, uint8_t attr) {
    f.cells[row * 80 + col] = uint16_t(attr << 8 | ch);
}

// ---------------------------------------------------------------------------------------------
// Byte-exact behaviour of the difference

TEST(RendererTest, NothingChangedSendsNothing) {
    Renderer r(TerminalInfo{ColorMode::Palette256, false}, true);
    Frame f = filled('A', 0x17);
    f.cursor_visible = true;
    f.cursor_row = 3;
    f.cursor_col = 4;
    f.cells[100] = 0x1720;
    EXPECT_FALSE(r.render(f, 80, 25).empty());
    EXPECT_EQ(r.render(f, 80, 25), "");
    EXPECT_EQ(r.render(f, 80, 25), "");
    // 00h and 20h look the same; so do the invisible mono attributes.
    Frame g = f;
    g.cells[100] = 0x1700;
    EXPECT_EQ(r.render(g, 80, 25), "");
    Frame m = filled(' ', 0x00);
    m.mono = true;
    EXPECT_FALSE(r.render(m, 80, 25).empty());
    m.cells[7] = 0x0841;
    m.cells[8] = 0x8842;
    EXPECT_EQ(r.render(m, 80, 25), "");
}

// Cursor moves by cost, without synchronized output and with the cursor hidden, on a screen of
// one colour: only the changed cells (and sometimes the gap between them) are written.
TEST(RendererTest, CursorMovesByCost) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> cells;  // (row, col) changed to 'X'
        const char* bytes;
    } cases[] = {
        {"one cell", {{12, 40}}, "\x1b[13;41HX"},
        {"column 0", {{12, 0}}, "\x1b[13HX"},
        {"home", {{0, 0}}, "\x1b[HX"},
        {"short gap written again", {{5, 10}, {5, 12}}, "\x1b[6;11HX.X"},
        {"long gap skipped", {{5, 10}, {5, 40}}, "\x1b[6;11HX\x1b[29CX"},
        {"gap of one cell skipped", {{5, 10}, {5, 12}, {5, 30}}, "\x1b[6;11HX.X\x1b[17CX"},
        {"next row, next column", {{5, 10}, {6, 11}}, "\x1b[6;11HX\nX"},
        {"two rows down", {{5, 10}, {7, 11}}, "\x1b[6;11HX\n\nX"},
        {"next row, same column", {{5, 10}, {6, 10}}, "\x1b[6;11HX\b\nX"},
        {"next row, start", {{5, 10}, {6, 0}}, "\x1b[6;11HX\r\nX"},
        {"far down", {{1, 10}, {20, 11}}, "\x1b[2;11HX\x1b[19BX"},
        {"full row runs on", {{3, 79}, {4, 0}}, "\x1b[4;80HXX"},
    };
    for (const Case& c : cases) {
        Renderer r(TerminalInfo{ColorMode::Ansi16, false}, false);
        const Frame f = filled('.', 0x07);
        ASSERT_FALSE(r.render(f, 80, 25).empty());
        Frame g = f;
        for (auto [row, col] : c.cells)
            put(g, row, col, 'X', 0x07);
        EXPECT_EQ(r.render(g, 80, 25), c.bytes) << c.what;
    }
}

TEST(RendererTest, FullRowDoesNotRunOnInAWiderTerminal) {
    Renderer r(TerminalInfo{ColorMode::Ansi16, false}, false);
    const Frame f = filled('.', 0x07);
    ASSERT_FALSE(r.render(f, 81, 25).empty());
    Frame g = f;
    put(g, 3, 79, 'X', 0x07);
    put(g, 4, 0, 'X', 0x07);
    // Offset 0, one spare column: the cursor stops in column 81; from the end of the screen
    // to row 4 and one back.
    EXPECT_EQ(r.render(g, 81, 25), "\b\x1b[4dX\r\nX");
}

TEST(RendererTest, SgrSendsOnlyWhatChanges) {
    struct Case {
        ColorMode colors;
        bool linux_console;
        uint8_t from, to;
        const char* sgr;
        bool mono = false;
    } cases[] = {
        {ColorMode::Ansi16, false, 0x07, 0x0F, "\x1b[97m"},
        {ColorMode::Ansi16, false, 0x07, 0x17, "\x1b[44m"},
        {ColorMode::Ansi16, false, 0x07, 0x04, "\x1b[31m"},  // PC red is ANSI 1
        {ColorMode::Ansi16, false, 0x07, 0x01, "\x1b[34m"},
        {ColorMode::Ansi16, false, 0x07, 0x6E, "\x1b[93;43m"},
        {ColorMode::Ansi16, false, 0x07, 0x87, "\x1b[5m"},
        {ColorMode::Ansi16, false, 0x87, 0x07, "\x1b[25m"},
        {ColorMode::Ansi16, true, 0x07, 0x0F, "\x1b[1m"},
        {ColorMode::Ansi16, true, 0x0F, 0x0C, "\x1b[31m"},
        {ColorMode::Ansi16, true, 0x0F, 0x04, "\x1b[22;31m"},
        {ColorMode::Palette256, false, 0x07, 0x06, "\x1b[38;5;130m"},
        {ColorMode::Palette256, false, 0x70, 0x4F, "\x1b[38;5;231;48;5;124m"},
        {ColorMode::Truecolor, false, 0x07, 0x06, "\x1b[38;2;170;85;0m"},
        {ColorMode::Truecolor, false, 0x07, 0x1E, "\x1b[38;2;255;255;85;48;2;0;0;170m"},
        {ColorMode::Ansi16, true, 0x8F, 0x07, "\x1b[22;25m"},
        // From bright underlined blinking to normal: the reset is shorter.
        {ColorMode::Ansi16, false, 0x89, 0x07, "\x1b[0;37;40m", true},
    };
    for (const Case& c : cases) {
        Renderer r(TerminalInfo{c.colors, c.linux_console}, false);
        Frame g = filled(' ', c.from);
        g.mono = c.mono;
        ASSERT_FALSE(r.render(g, 80, 25).empty());
        put(g, 10, 10, 'Z', c.to);
        EXPECT_EQ(r.render(g, 80, 25), std::string("\x1b[11;11H") + c.sgr + "Z")
            << int(c.from) << " -> " << int(c.to);
    }
}

TEST(RendererTest, SynchronizedOutputAndCursorHiding) {
    Frame f = filled('.', 0x07);
    f.cursor_visible = true;
    f.cursor_row = 1;
    f.cursor_col = 1;
    Frame g = f;
    put(g, 10, 10, 'X', 0x07);
    Frame moved = g;
    moved.cursor_row = 2;
    {
        Renderer r(TerminalInfo{ColorMode::Ansi16, false}, true);
        r.render(f, 80, 25);
        const std::string out = r.render(g, 80, 25);
        EXPECT_EQ(out.rfind("\x1b[?2026h", 0), 0u) << out;
        EXPECT_EQ(out.substr(out.size() - 8), "\x1b[?2026l");
        EXPECT_EQ(count(out, "\x1b[?25l"), 0);  // no flicker to hide
        // Only the cursor moved: no frame to synchronize.
        EXPECT_EQ(r.render(moved, 80, 25), "\n");
    }
    {
        Renderer r(TerminalInfo{ColorMode::Ansi16, false}, false);
        r.render(f, 80, 25);
        EXPECT_EQ(r.render(g, 80, 25), "\x1b[?25l\x1b[11;11HX\x1b[2;2H\x1b[?25h");
        EXPECT_EQ(r.render(moved, 80, 25), "\n");
        r.set_synchronized_output(true);
        moved.cells[0] = 0x0758;
        EXPECT_EQ(count(r.render(moved, 80, 25), "\x1b[?2026h"), 1);
    }
}

TEST(RendererTest, CursorShapeAndVisibility) {
    Frame f = filled('.', 0x07);
    f.cursor_visible = true;
    f.cursor_block = true;
    for (const bool console : {false, true}) {
        Renderer r(TerminalInfo{ColorMode::Ansi16, console}, true);
        // Hidden, the cursor gets no shape: the way out need not put one back.
        Frame hidden = f;
        hidden.cursor_visible = false;
        r.render(hidden, 80, 25);
        EXPECT_FALSE(r.cursor_shaped());
        r.invalidate();
        std::string out = r.render(f, 80, 25);
        EXPECT_EQ(r.cursor_shaped(), !console);
        EXPECT_EQ(count(out, console ? "\x1b[?8c" : "\x1b[2 q"), 1) << console;
        EXPECT_EQ(count(out, " q"), console ? 0 : 1);
        EXPECT_EQ(count(out, "\x1b[?25h"), 1);
        Frame g = f;
        g.cursor_block = false;
        EXPECT_EQ(r.render(g, 80, 25), console ? "\x1b[?2c" : "\x1b[4 q");
        g.cursor_visible = false;
        EXPECT_EQ(r.render(g, 80, 25), "\x1b[?25l");
        g.cursor_visible = true;
        EXPECT_EQ(r.render(g, 80, 25), "\x1b[?25h");
    }
}

TEST(RendererTest, PulldownShadowTakesOneColourChange) {
    Renderer r(TerminalInfo{ColorMode::Palette256, false}, false);
    const Frame desk = filled(0xDB, 0x01);
    r.render(desk, 80, 25);
    Frame g = desk;
    for (int y = 1; y <= 9; ++y)
        for (int x = 10; x <= 40; ++x)
            put(g, y, x, y == 1 ? 0xC4 : ' ', 0x70);
    for (int y = 2; y <= 10; ++y)
        for (int x = 41; x <= 42; ++x)
            g.cells[y * 80 + x] = (g.cells[y * 80 + x] & 0xFF) | 0x0800;
    for (int x = 12; x <= 42; ++x)
        g.cells[10 * 80 + x] = (g.cells[10 * 80 + x] & 0xFF) | 0x0800;
    const std::string out = r.render(g, 80, 25);
    EXPECT_EQ(count(out, "\x1b[38;5;240"), 1) << "the shadow's colours once";
    EXPECT_EQ(count(out, "\x1b[38;5;16;48;5;248m"), 1) << "the menu's colours once";
}

TEST(RendererTest, SizeChangeAndInvalidateRepaintEverything) {
    Renderer r(TerminalInfo{ColorMode::Ansi16, false}, false);
    const Frame f = filled('.', 0x07);
    const std::string first = r.render(f, 80, 25);
    EXPECT_EQ(count(first, "\x1b[2J"), 0) << "no margin, nothing to clear";
    EXPECT_EQ(count(first, "."), 2000);
    EXPECT_EQ(r.render(f, 80, 25), "");
    const std::string bigger = r.render(f, 100, 30);
    EXPECT_EQ(count(bigger, "\x1b[0m\x1b[2J"), 1) << "the margin in default colours";
    EXPECT_EQ(count(bigger, "."), 2000);
    r.invalidate();
    const std::string again = r.render(f, 100, 30);
    EXPECT_EQ(count(again, "\x1b[0m\x1b[2J"), 1);
    EXPECT_EQ(count(again, "."), 2000);
    EXPECT_EQ(r.render(f, 100, 30), "");
}

// ---------------------------------------------------------------------------------------------
// The terminal as libvterm sees it

struct VtCell {
    uint32_t ch;
    VTermColor fg, bg;
    bool bold, underline, blink, reverse;
};

class Vt {
  public:
    // latin1: the bytes are ISO-8859-1 (given to libvterm as UTF-8; escape sequences are ASCII).
    Vt(int rows, int cols, bool latin1 = false) : rows_(rows), cols_(cols), latin1_(latin1) {
        vt_ = vterm_new(rows, cols);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        static const VTermScreenCallbacks callbacks = {nullptr, nullptr, nullptr, &Vt::on_prop,
                                                       nullptr, nullptr, nullptr, nullptr};
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        vterm_screen_reset(screen_, 1);
    }
    ~Vt() { vterm_free(vt_); }
    Vt(const Vt&) = delete;
    Vt& operator=(const Vt&) = delete;

    void feed(const std::string& raw) {
        std::string bytes;
        if (latin1_) {
            for (const char c : raw)
                pc::utf8_append(bytes, static_cast<unsigned char>(c));
        } else {
            bytes = raw;
        }
        vterm_input_write(vt_, bytes.data(), bytes.size());
        vterm_screen_flush_damage(screen_);
    }
    void resize(int rows, int cols) {
        rows_ = rows;
        cols_ = cols;
        vterm_set_size(vt_, rows, cols);
    }
    VtCell cell(int row, int col) const {
        VTermScreenCell c;
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
        return {c.chars[0],
                c.fg,
                c.bg,
                c.attrs.bold != 0,
                c.attrs.underline != 0,
                c.attrs.blink != 0,
                c.attrs.reverse != 0};
    }
    VTermPos cursor() const {
        VTermPos p;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
        return p;
    }
    std::string row_text(int row) const {
        std::string s;
        for (int c = 0; c < cols_; ++c) {
            const uint32_t ch = cell(row, c).ch;
            pc::utf8_append(s, ch ? ch : U' ');
        }
        return s;
    }
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    bool cursor_visible = true;
    int cursor_shape = 0;
    bool cursor_blink = true;

  private:
    static int on_prop(VTermProp prop, VTermValue* val, void* user) {
        auto* self = static_cast<Vt*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = val->boolean;
        if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape = val->number;
        if (prop == VTERM_PROP_CURSORBLINK) self->cursor_blink = val->boolean;
        return 1;
    }
    VTerm* vt_;
    VTermScreen* screen_;
    int rows_, cols_;
    bool latin1_;
};

// The terminal's colours for the PC's, written out independently of the renderer.
constexpr uint32_t kVgaRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                  0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                  0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
constexpr int kXterm256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                               240, 63, 83, 87, 203, 207, 227, 231};
constexpr int kAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

struct Mode {
    const char* name;
    TerminalInfo info;
};
// Line-drawing sets as xterm's and screen's terminfo entries describe them.
pc::term::TermCaps acs_caps(bool screen) {
    pc::term::TermCaps c;
    c.found = true;
    c.acsc = screen ? "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"
                    : "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    c.smacs = screen ? "\x0e" : "\x1b(0";
    c.rmacs = screen ? "\x0f" : "\x1b(B";
    if (screen) c.enacs = "\x1b(B\x1b)0";
    return c;
}

const Mode kModes[] = {
    {"truecolor", {ColorMode::Truecolor, false}},
    {"256", {ColorMode::Palette256, false}},
    {"16", {ColorMode::Ansi16, false}},
    {"console", {ColorMode::Ansi16, true}},
    {"latin1_xterm", {ColorMode::Palette256, false, {"ISO-8859-1", acs_caps(false)}}},
    {"latin1_screen", {ColorMode::Ansi16, false, {"ISO-8859-1", acs_caps(true)}}},
    {"ascii_xterm", {ColorMode::Ansi16, false, {CharsetMode::Ascii, acs_caps(false)}}},
    {"ascii_console", {ColorMode::Ansi16, true, {CharsetMode::Ascii, {}}}},
};

// What the VT100 line-drawing set shows for a character (libvterm's forms of <= and >=);
// characters outside it as themselves.
uint32_t line_drawing_shown(char c) {
    static constexpr std::pair<char, uint32_t> kSet[] = {
        {'`', 0x25C6}, {'a', 0x2592}, {'f', 0x00B0}, {'g', 0x00B1}, {'j', 0x2518}, {'k', 0x2510},
        {'l', 0x250C}, {'m', 0x2514}, {'n', 0x253C}, {'q', 0x2500}, {'t', 0x251C}, {'u', 0x2524},
        {'v', 0x2534}, {'w', 0x252C}, {'x', 0x2502}, {'y', 0x2A7D}, {'z', 0x2A7E}, {'{', 0x03C0},
        {'}', 0x00A3}, {'~', 0x00B7}, {'o', 0x23BA}, {'s', 0x23BD},
    };
    for (const auto& [k, v] : kSet)
        if (k == c) return v;
    return static_cast<unsigned char>(c);
}

struct Expected {
    uint32_t ch;
    int fg, bg;  // PC colour numbers
    bool bold, underline, blink;
};

// Mode 7 as the monochrome monitor shows it.
Expected mono_expected(uint8_t a) {
    const int fg = a & 7, bg = a >> 4 & 7;
    const bool bright = a & 8, blink = a & 0x80;
    if (fg == 0 && bg == 0) return {U' ', 7, 0, false, false, false};
    if (fg == 0 && bg == 7) return {0, bright ? 8 : 0, 7, false, false, blink};
    return {0, bright ? 15 : 7, 0, bright, fg == 1, blink};
}

// In a Latin-1 charset: what the glyph the charset chose shows as, in or outside the
// line-drawing set; so a glyph sent in the wrong state shows as another. A full block that does
// not blink is a blank in its foreground colour, unless that is a bright one on the console.
Expected expected_cell(const Frame& f, int i, const Mode& m) {
    const pc::term::Charset& set = m.info.charset;
    const uint8_t ch = f.cells[i] & 0xFF, a = f.cells[i] >> 8;
    Expected e =
        f.mono ? mono_expected(a) : Expected{0, a & 15, a >> 4 & 7, false, false, (a & 0x80) != 0};
    if (i == f.reverse_cell) std::swap(e.fg, e.bg);
    const bool console16 = m.info.linux_console && m.info.colors == ColorMode::Ansi16;
    if (e.ch == 0 && ch == 0xDB && !e.blink && !(console16 && e.fg >= 8)) {
        e.ch = U' ';
        e.bg = e.fg;
        e.underline = false;
    }
    if (e.ch == 0 && !set.utf8()) {
        const pc::term::Glyph& g = set.glyph(ch);
        e.ch = g.line_drawing ? line_drawing_shown(g.bytes[0])
                              : uint32_t(static_cast<unsigned char>(g.bytes[0]));
    }
    if (e.ch == 0) e.ch = ch == 0 ? U' ' : uint32_t(pc::kCp437ToUnicode[ch]);
    return e;
}

::testing::AssertionResult colour_is(const VTermColor& c, int pc_colour, const Mode& m,
                                     bool background) {
    switch (m.info.colors) {
        case ColorMode::Truecolor: {
            const uint32_t want = kVgaRgb[pc_colour];
            if (VTERM_COLOR_IS_RGB(&c) && c.rgb.red == (want >> 16) &&
                c.rgb.green == (want >> 8 & 0xFF) && c.rgb.blue == (want & 0xFF))
                return ::testing::AssertionSuccess();
            break;
        }
        default: {
            int want =
                m.info.colors == ColorMode::Palette256 ? kXterm256[pc_colour] : kAnsi[pc_colour];
            if (m.info.linux_console) want &= 7;
            if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx == want)
                return ::testing::AssertionSuccess();
            break;
        }
    }
    return ::testing::AssertionFailure()
           << (background ? "background" : "foreground") << " of PC colour " << pc_colour
           << " shows as type " << int(c.type) << " index " << int(c.indexed.idx) << " rgb "
           << int(c.rgb.red) << "," << int(c.rgb.green) << "," << int(c.rgb.blue);
}

// Every cell of the terminal: the frame in the centre, the margin blank in default colours.
::testing::AssertionResult shows(const Vt& vt, const Frame& f, const Mode& m) {
    const int oy = (vt.rows() - 25) / 2, ox = (vt.cols() - 80) / 2;
    for (int row = 0; row < vt.rows(); ++row) {
        for (int col = 0; col < vt.cols(); ++col) {
            const VtCell c = vt.cell(row, col);
            const int y = row - oy, x = col - ox;
            if (y < 0 || y >= 25 || x < 0 || x >= 80) {
                if ((c.ch != 0 && c.ch != U' ') || !VTERM_COLOR_IS_DEFAULT_BG(&c.bg))
                    return ::testing::AssertionFailure()
                           << "margin cell " << row << "," << col << " not blank";
                continue;
            }
            const int i = y * 80 + x;
            const Expected e = expected_cell(f, i, m);
            auto fail = [&]() {
                return ::testing::AssertionFailure() << m.name << " cell " << y << "," << x << " ("
                                                     << std::hex << f.cells[i] << std::dec << "): ";
            };
            if (c.ch != e.ch) return fail() << "character U+" << std::hex << c.ch;
            const bool bold = e.bold || (m.info.linux_console && e.fg >= 8);
            if (c.bold != bold) return fail() << "bold " << c.bold;
            if (c.underline != e.underline) return fail() << "underline " << c.underline;
            if (c.blink != e.blink) return fail() << "blink " << c.blink;
            if (c.reverse) return fail() << "reverse";
            if (auto r = colour_is(c.fg, e.fg, m, false); !r) return fail() << r.message();
            if (auto r = colour_is(c.bg, e.bg, m, true); !r) return fail() << r.message();
        }
    }
    if (f.cursor_visible && f.cursor_row < 25 && f.cursor_col < 80) {
        const VTermPos p = vt.cursor();
        if (!vt.cursor_visible || p.row != f.cursor_row + oy || p.col != f.cursor_col + ox)
            return ::testing::AssertionFailure()
                   << "cursor at " << p.row << "," << p.col << " visible " << vt.cursor_visible;
        const int shape =
            f.cursor_block ? VTERM_PROP_CURSORSHAPE_BLOCK : VTERM_PROP_CURSORSHAPE_UNDERLINE;
        if (!m.info.linux_console && (vt.cursor_shape != shape || vt.cursor_blink))
            return ::testing::AssertionFailure() << "cursor shape " << vt.cursor_shape;
    } else if (vt.cursor_visible) {
        return ::testing::AssertionFailure() << "cursor visible";
    }
    return ::testing::AssertionSuccess();
}

// All 256 characters in all 16 x 8 colours, with and without blink, over 34 frames.
std::vector<Frame> all_characters_and_colours() {
    std::vector<Frame> frames;
    for (int k = 0; k < 256 * 256; k += 2000) {
        Frame f;
        for (int i = 0; i < 2000; ++i) {
            const int n = (k + i) % (256 * 256);
            f.cells[i] = uint16_t(n);  // character n % 256, attribute n / 256
        }
        f.cursor_visible = (k / 2000) % 2 == 0;
        f.cursor_block = (k / 2000) % 3 == 0;
        f.cursor_row = uint8_t(k / 2000 % 25);
        f.cursor_col = uint8_t(k / 2000 * 7 % 80);
        frames.push_back(f);
    }
    return frames;
}

// A random change of the kind programs make: boxes, texts, single cells, attributes only,
// the cursor, the pointer, the display mode now and then.
void random_change(Frame& f, std::mt19937& rng) {
    auto r = [&](int n) { return int(rng() % unsigned(n)); };
    switch (r(6)) {
        case 0: {  // a box of one cell value
            const int x = r(80), y = r(25), w = 1 + r(80 - x), h = 1 + r(25 - y);
            const uint16_t v = uint16_t(rng());
            for (int yy = y; yy < y + h; ++yy)
                for (int xx = x; xx < x + w; ++xx)
                    f.cells[yy * 80 + xx] = v;
            break;
        }
        case 1: {  // attributes of a box
            const int x = r(80), y = r(25), w = 1 + r(80 - x), h = 1 + r(5);
            const uint16_t a = uint16_t(r(256) << 8);
            for (int yy = y; yy < std::min(25, y + h); ++yy)
                for (int xx = x; xx < x + w; ++xx)
                    f.cells[yy * 80 + xx] = uint16_t((f.cells[yy * 80 + xx] & 0xFF) | a);
            break;
        }
        case 2:  // scattered cells
            for (int k = r(40); k >= 0; --k)
                f.cells[r(2000)] = uint16_t(rng());
            break;
        case 3:  // text runs in one attribute
            for (int k = r(6); k >= 0; --k) {
                const int start = r(2000), len = r(60);
                const uint16_t a = uint16_t(r(256) << 8);
                for (int i = start; i < std::min(2000, start + len); ++i)
                    f.cells[i] = uint16_t(a | uint16_t(32 + r(200)));
            }
            break;
        case 4:
            f.cursor_visible = r(3) != 0;
            f.cursor_block = r(2) != 0;
            f.cursor_row = uint8_t(r(26));  // 25: off the screen
            f.cursor_col = uint8_t(r(80));
            f.reverse_cell = int16_t(r(4) == 0 ? -1 : r(2000));
            break;
        case 5:
            if (r(8) == 0) f.mono = !f.mono;
            break;
    }
}

class RendererOnVtermTest : public ::testing::TestWithParam<std::tuple<int, std::pair<int, int>>> {
  protected:
    const Mode& mode() const { return kModes[std::get<0>(GetParam())]; }
    int cols() const { return std::get<1>(GetParam()).first; }
    int rows() const { return std::get<1>(GetParam()).second; }
};

TEST_P(RendererOnVtermTest, FramesAndRandomChanges) {
    for (const bool sync : {true, false}) {
        Vt vt(rows(), cols(), !mode().info.charset.utf8());
        vt.feed("stale text\r\n\x1b[41mleft by the shell\x1b[999;999H#");
        Renderer r(mode().info, sync);
        for (const Frame& f : all_characters_and_colours()) {
            vt.feed(r.render(f, cols(), rows()));
            ASSERT_TRUE(shows(vt, f, mode())) << "sync " << sync;
        }
        Frame mono = all_characters_and_colours()[3];
        mono.mono = true;
        vt.feed(r.render(mono, cols(), rows()));
        ASSERT_TRUE(shows(vt, mono, mode())) << "mono, sync " << sync;

        std::mt19937 rng(1234 + std::get<0>(GetParam()) + (sync ? 7 : 0));
        Frame f = filled(0xB1, 0x17);
        for (int step = 0; step < 300; ++step) {
            random_change(f, rng);
            const std::string out = r.render(f, cols(), rows());
            vt.feed(out);
            ASSERT_TRUE(shows(vt, f, mode())) << "step " << step << ", sync " << sync;
            ASSERT_EQ(count(out, "\x1b[?2026h"), count(out, "\x1b[?2026l"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    ModesAndSizes, RendererOnVtermTest,
    ::testing::Combine(::testing::Range(0, int(std::size(kModes))),
                       ::testing::Values(std::pair{80, 25}, std::pair{100, 30}, std::pair{81, 26})),
    [](const auto& param_info) {
        return std::string(kModes[std::get<0>(param_info.param)].name == std::string("256")
                               ? "p256"
                               : kModes[std::get<0>(param_info.param)].name) +
               "_" + std::to_string(std::get<1>(param_info.param).first) + "x" +
               std::to_string(std::get<1>(param_info.param).second);
    });

TEST(RendererVtermTest, GlyphsOfTheControlRangeAndTheEnds) {
    Frame f = filled(' ', 0x07);
    const struct {
        uint8_t ch;
        uint32_t shown;
    } glyphs[] = {{0x00, U' '},      {0x01, U'\u263A'}, {0x1F, U'\u25BC'}, {0x7F, U'\u2302'},
                  {0x84, U'\u00E4'}, {0xDC, U'\u2584'}, {0xE1, U'\u00DF'}, {0xFF, U'\u00A0'}};
    for (std::size_t k = 0; k < std::size(glyphs); ++k)
        put(f, 0, int(k), glyphs[k].ch, 0x07);
    Renderer r(TerminalInfo{ColorMode::Truecolor, false}, true);
    Vt vt(25, 80);
    vt.feed(r.render(f, 80, 25));
    for (std::size_t k = 0; k < std::size(glyphs); ++k)
        EXPECT_EQ(vt.cell(0, int(k)).ch, glyphs[k].shown) << int(glyphs[k].ch);
}

// A row of █ after a screen of grey blanks, in each colour mode and charset: a blank in the
// foreground colour as background wherever that colour can be one, else the glyph or what
// the charset has for it.
TEST(RendererVtermTest, FullBlockRowAsABlankInItsColour) {
    const TerminalInfo utf8_16{ColorMode::Ansi16, false}, console{ColorMode::Ansi16, true};
    const TerminalInfo latin1_xterm{ColorMode::Palette256, false, {"ISO-8859-1", acs_caps(false)}};
    const std::string block = "\xE2\x96\x88";
    const struct {
        const char* what;
        TerminalInfo info;
        uint8_t attr;
        bool mono;
        std::string sgr, cell;
    } cases[] = {
        {"truecolor",
         {ColorMode::Truecolor, false},
         0x01,
         false,
         "\x1b[38;2;0;0;170;48;2;0;0;170m",
         " "},
        {"256", {ColorMode::Palette256, false}, 0x01, false, "\x1b[38;5;19;48;5;19m", " "},
        {"16", utf8_16, 0x01, false, "\x1b[34;44m", " "},
        {"console, dark", console, 0x01, false, "\x1b[34;44m", " "},
        {"latin1 with xterm's set", latin1_xterm, 0x01, false, "\x1b[38;5;19;48;5;19m", " "},
        {"ascii",
         {ColorMode::Ansi16, false, {CharsetMode::Ascii, acs_caps(false)}},
         0x01,
         false,
         "\x1b[34;44m",
         " "},
        {"16, bright", utf8_16, 0x09, false, "\x1b[94;104m", " "},
        {"16, bright on red", utf8_16, 0x4E, false, "\x1b[93;103m", " "},
        {"console, the shadow's grey: no bright background", console, 0x08, false, "\x1b[1;30m",
         block},
        {"console, bright, ascii",
         {ColorMode::Ansi16, true, {CharsetMode::Ascii, {}}},
         0x09,
         false,
         "\x1b[1;34m",
         "#"},
        {"console, bright, screen's block",
         {ColorMode::Ansi16, true, {CharsetMode::Latin1, acs_caps(true)}},
         0x0C,
         false,
         "\x1b[1;31m\x1b(B\x1b)0\x0e",
         "0"},
        {"truecolor, blinking",
         {ColorMode::Truecolor, false},
         0x81,
         false,
         "\x1b[5;38;2;0;0;170m",
         block},
        {"latin1, blinking", latin1_xterm, 0x81, false, "\x1b[5;38;5;19m", "#"},
        {"mono", {ColorMode::Truecolor, false}, 0x07, true, "\x1b[48;2;170;170;170m", " "},
        {"mono, bright", utf8_16, 0x0F, true, "\x1b[1;97;107m", " "},
        {"mono, inverse", utf8_16, 0x70, true, "\x1b[30m", " "},
        {"mono, underlined", utf8_16, 0x01, true, "\x1b[47m", " "},
        {"mono, inverse blinking", utf8_16, 0xF0, true, "\x1b[5;30;47m", block},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Mode m{c.what, c.info};
        Renderer r(c.info, false);
        Vt vt(25, 80, !c.info.charset.utf8());
        Frame f = filled(' ', 0x07);
        f.mono = c.mono;
        vt.feed(r.render(f, 80, 25));
        for (int x = 0; x < 80; ++x)
            put(f, 5, x, 0xDB, c.attr);
        std::string want = "\x1b[6H" + c.sgr;
        for (int x = 0; x < 80; ++x)
            want += c.cell;
        const std::string out = r.render(f, 80, 25);
        EXPECT_EQ(out, want);
        vt.feed(out);
        EXPECT_TRUE(shows(vt, f, m));
    }
}

// A █ drawn as a blank looks like a blank of that colour, and like a █ on any background: no
// bytes for a change that shows nothing, the right ones for one that shows.
TEST(RendererVtermTest, FullBlockBlanksByDifference) {
    const Mode& m = kModes[2];  // 16 colours
    Renderer r(m.info, false);
    Vt vt(25, 80);
    Frame f = filled(0xDB, 0x01);
    vt.feed(r.render(f, 80, 25));
    const struct {
        const char* what;
        int col;
        uint8_t ch, attr;
        const char* bytes;
    } steps[] = {
        {"a blank of the same colour", 10, ' ', 0x11, ""},
        {"another background beneath", 10, 0xDB, 0x41, ""},
        {"blinking: the glyph", 10, 0xDB, 0x81, "\x1b[4;11H\x1b[5;40m\xE2\x96\x88"},
        {"steady again", 10, 0xDB, 0x01, "\b\x1b[25;44m "},
        {"in the shadow's colour", 11, 0xDB, 0x08, "\x1b[90;100m "},
        {"a letter beside it", 12, 'A', 0x01, "\x1b[34;40mA"},
        {"the letter's cell back to the desktop", 12, 0xDB, 0x01, "\b\x1b[44m "},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        put(f, 3, s.col, s.ch, s.attr);
        const std::string out = r.render(f, 80, 25);
        EXPECT_EQ(out, s.bytes);
        vt.feed(out);
        EXPECT_TRUE(shows(vt, f, m));
    }
}

// The mouse pointer on the desktop: the hardware one reverses the cell, the driver's default
// software one inverts the attribute; either way the █ under it is a blank of its new colour.
TEST(RendererVtermTest, FullBlockUnderThePointer) {
    Frame desk = filled(0xDB, 0x1E);
    Frame hardware = desk;
    hardware.reverse_cell = 12 * 80 + 40;
    Frame software = desk;
    put(software, 12, 40, 0xDB, 0x1E ^ 0x77);
    {
        Renderer r(TerminalInfo{ColorMode::Palette256, false}, false);
        r.render(desk, 80, 25);
        EXPECT_EQ(r.render(hardware, 80, 25), "\x1b[13;41H\x1b[38;5;19;48;5;19m ");
        EXPECT_EQ(r.render(software, 80, 25), "\b\x1b[38;5;63;48;5;63m ");
    }
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.name);
        Renderer r(m.info, true);
        Vt vt(25, 80, !m.info.charset.utf8());
        for (const Frame& f : {desk, hardware, software, desk}) {
            vt.feed(r.render(f, 80, 25));
            EXPECT_TRUE(shows(vt, f, m));
        }
    }
}

TEST(RendererVtermTest, MonochromeAttributes) {
    const struct {
        uint8_t attr;
        int fg, bg;
        bool bold, underline, blink, blank;
    } cases[] = {
        {0x07, 7, 0, false, false, false, false}, {0x0F, 15, 0, true, false, false, false},
        {0x70, 0, 7, false, false, false, false}, {0x78, 8, 7, false, false, false, false},
        {0x01, 7, 0, false, true, false, false},  {0x09, 15, 0, true, true, false, false},
        {0x00, 7, 0, false, false, false, true},  {0x08, 7, 0, false, false, false, true},
        {0x80, 7, 0, false, false, false, true},  {0x88, 7, 0, false, false, false, true},
        {0x87, 7, 0, false, false, true, false},  {0xF0, 0, 7, false, false, true, false},
        {0x77, 7, 0, false, false, false, false}, {0xFF, 15, 0, true, false, true, false},
        {0x17, 7, 0, false, false, false, false}, {0x71, 7, 0, false, true, false, false},
    };
    Frame f = filled('M', 0x07);
    f.mono = true;
    for (std::size_t k = 0; k < std::size(cases); ++k)
        put(f, 2, int(k), 'M', cases[k].attr);
    for (const Mode& m : kModes) {
        Renderer r(m.info, true);
        Vt vt(25, 80, !m.info.charset.utf8());
        vt.feed(r.render(f, 80, 25));
        for (std::size_t k = 0; k < std::size(cases); ++k) {
            const auto& c = cases[k];
            const VtCell cell = vt.cell(2, int(k));
            SCOPED_TRACE(std::string(m.name) + " attribute " + std::to_string(c.attr));
            EXPECT_EQ(cell.ch, c.blank ? U' ' : U'M');
            EXPECT_EQ(cell.bold, c.bold || (m.info.linux_console && c.fg >= 8));
            EXPECT_EQ(cell.underline, c.underline);
            EXPECT_EQ(cell.blink, c.blink);
            EXPECT_TRUE(colour_is(cell.fg, c.fg, m, false));
            EXPECT_TRUE(colour_is(cell.bg, c.bg, m, true));
        }
    }
}

// A terminal without colours (vt100): the monochrome display by bold, underline, blink and
// reverse video alone, never a colour code.
TEST(RendererVtermTest, ATerminalWithoutColoursGetsNoColourCodes) {
    const struct {
        uint8_t attr;
        bool reverse, bold, underline, blink, blank;
    } cases[] = {
        {0x07, false, false, false, false, false}, {0x0F, false, true, false, false, false},
        {0x70, true, false, false, false, false},  {0x78, true, false, false, false, false},
        {0x01, false, false, true, false, false},  {0x09, false, true, true, false, false},
        {0x00, false, false, false, false, true},  {0xF0, true, false, false, true, false},
        {0x87, false, false, false, true, false},  {0x17, false, false, false, false, false},
    };
    Frame f = filled('M', 0x07);
    f.mono = true;
    for (std::size_t k = 0; k < std::size(cases); ++k)
        put(f, 2, int(k), 'M', cases[k].attr);
    // The mouse pointer on a normal cell and on an inverse one; full blocks, normal and inverse.
    put(f, 3, 0, 'P', 0x07);
    put(f, 3, 1, 'P', 0x70);
    put(f, 3, 2, 0xDB, 0x07);
    put(f, 3, 3, 0xDB, 0x70);
    Renderer r(TerminalInfo{ColorMode::None, false}, true);
    Vt vt(25, 80);
    for (const int pointer : {3 * 80, 3 * 80 + 1}) {
        f.reverse_cell = pointer;
        const std::string out = r.render(f, 80, 25);
        vt.feed(out);
        // Every SGR parameter is an attribute's.
        for (std::size_t at = out.find("\x1b["); at != std::string::npos;
             at = out.find("\x1b[", at + 1)) {
            const std::size_t end = out.find_first_not_of("0123456789;", at + 2);
            if (end == std::string::npos || out[end] != 'm') continue;
            std::string params = out.substr(at + 2, end - at - 2) + ";";
            for (std::size_t i = 0, j; (j = params.find(';', i)) != std::string::npos; i = j + 1) {
                const std::string p = params.substr(i, j - i);
                EXPECT_TRUE(p == "" || p == "0" || p == "1" || p == "4" || p == "5" || p == "7" ||
                            p == "22" || p == "24" || p == "25" || p == "27")
                    << "SGR " << p;
            }
        }
        for (std::size_t k = 0; k < std::size(cases); ++k) {
            const auto& c = cases[k];
            SCOPED_TRACE("attribute " + std::to_string(c.attr));
            const VtCell cell = vt.cell(2, int(k));
            EXPECT_EQ(cell.ch, c.blank ? U' ' : U'M');
            EXPECT_EQ(cell.reverse, c.reverse);
            EXPECT_EQ(cell.bold, c.bold);
            EXPECT_EQ(cell.underline, c.underline);
            EXPECT_EQ(cell.blink, c.blink);
            EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
            EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
        }
        EXPECT_EQ(vt.cell(3, 0).reverse, pointer == 3 * 80);
        EXPECT_EQ(vt.cell(3, 1).reverse, pointer != 3 * 80 + 1);
        // A block is a blank in reverse video: the foreground it shows, in every font.
        EXPECT_EQ(vt.cell(3, 2).ch, U' ');
        EXPECT_TRUE(vt.cell(3, 2).reverse);
        EXPECT_EQ(vt.cell(3, 3).ch, U' ');
        EXPECT_FALSE(vt.cell(3, 3).reverse);
    }
}

TEST(RendererVtermTest, ResizeAndInvalidate) {
    for (const Mode& m : {kModes[1], kModes[4], kModes[5]}) {
        SCOPED_TRACE(m.name);
        Renderer r(m.info, true);
        Frame f = filled(0xB0, 0x1E);
        f.cursor_visible = true;
        f.cursor_row = 24;
        f.cursor_col = 79;
        Vt vt(30, 100, !m.info.charset.utf8());
        vt.feed(r.render(f, 100, 30));
        ASSERT_TRUE(shows(vt, f, m));
        vt.resize(27, 90);
        put(f, 0, 0, 'x', 0x4F);
        vt.feed(r.render(f, 90, 27));
        ASSERT_TRUE(shows(vt, f, m));
        // A shell wrote over the screen, and left the line-drawing set (G0 and G1 as ASCII).
        vt.feed("\x1b[0m\x1b[H\x1b[2Jprompt$ ls\r\n\x1b[44mcolour\x1b[?25l\x1b(B\x1b)B\x0f");
        r.invalidate();
        vt.feed(r.render(f, 90, 27));
        ASSERT_TRUE(shows(vt, f, m));
        vt.resize(25, 80);
        vt.feed(r.render(f, 80, 25));
        ASSERT_TRUE(shows(vt, f, m));
    }
}

// The hidden cursor ends every frame on the focus, in a terminal larger than the screen too
// (the screen centred); the shown BIOS cursor wins; a frame that changes nothing sends nothing.
TEST(RendererVtermTest, TheHiddenCursorEndsEachFrameOnTheFocus) {
    for (const auto& [cols, rows] : {std::pair{80, 25}, std::pair{100, 30}}) {
        SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows));
        const int oy = (rows - 25) / 2, ox = (cols - 80) / 2;
        Renderer r(TerminalInfo{ColorMode::Palette256, false}, true);
        Vt vt(rows, cols);
        Frame f = filled(' ', 0x17);
        f.focus_cell = 3 * 80 + 10;
        vt.feed(r.render(f, cols, rows));
        EXPECT_EQ(vt.cursor().row, 3 + oy);
        EXPECT_EQ(vt.cursor().col, 10 + ox);
        EXPECT_FALSE(vt.cursor_visible);
        EXPECT_EQ(r.render(f, cols, rows), "");

        // A cell drawn elsewhere: the cursor comes back to the focus after it.
        put(f, 20, 70, 'X', 0x1F);
        vt.feed(r.render(f, cols, rows));
        EXPECT_EQ(vt.cell(20 + oy, 70 + ox).ch, U'X');
        EXPECT_EQ(vt.cursor().row, 3 + oy);
        EXPECT_EQ(vt.cursor().col, 10 + ox);

        // The focus alone moves: one cursor move, nothing drawn.
        f.focus_cell = 4 * 80 + 10;
        const std::string moved = r.render(f, cols, rows);
        vt.feed(moved);
        EXPECT_EQ(vt.cursor().row, 4 + oy);
        EXPECT_EQ(vt.cursor().col, 10 + ox);
        EXPECT_FALSE(moved.empty());
        EXPECT_LE(moved.size(), 8u) << moved;
        EXPECT_EQ(moved.find_first_not_of("\x1b[0123456789;ABCDGHd\n\r\b"), std::string::npos)
            << moved;

        // The BIOS cursor shown wins; hidden again, the cursor goes back to the focus.
        f.cursor_visible = true;
        f.cursor_row = 12;
        f.cursor_col = 40;
        vt.feed(r.render(f, cols, rows));
        EXPECT_TRUE(vt.cursor_visible);
        EXPECT_EQ(vt.cursor().row, 12 + oy);
        EXPECT_EQ(vt.cursor().col, 40 + ox);
        f.cursor_visible = false;
        vt.feed(r.render(f, cols, rows));
        EXPECT_FALSE(vt.cursor_visible);
        EXPECT_EQ(vt.cursor().row, 4 + oy);
        EXPECT_EQ(vt.cursor().col, 10 + ox);

        // No focus: the cursor is left where the drawing ended.
        f.focus_cell = -1;
        EXPECT_EQ(r.render(f, cols, rows), "");
    }
}

TEST(RendererVtermTest, TooSmallNotice) {
    const std::string x = " \u00D7 ";
    const auto size = [&](int cols, int rows) {
        return std::to_string(cols) + x + std::to_string(rows) + ").";
    };
    const auto de = [&](int cols, int rows) {
        return "Das Fenster ist zu klein: mindestens 80" + x +
               "25 Zeichen werden gebraucht (jetzt " + size(cols, rows);
    };
    const auto en = [&](int cols, int rows) {
        return "The window is too small: at least 80" + x + "25 characters are needed (now " +
               size(cols, rows);
    };
    const auto de_short = [&](int cols, int rows) {
        return "Zu klein: mindestens 80" + x + "25 Zeichen (jetzt " + size(cols, rows);
    };
    // Where it fits, in both languages: input is dropped meanwhile, Ctrl+C ends the program.
    const std::string de_input =
        " Eingaben werden ignoriert, bis das Fenster gro\u00DF genug ist; Strg+C beendet das "
        "Programm. ";
    const std::string en_input =
        " Input is ignored until the window is large enough; Ctrl+C ends the program.";
    const std::string quit = " Strg+C: Ende / Ctrl+C: quit";
    struct Case {
        int cols, rows;
        std::string text;  // the lines joined by blanks
    } cases[] = {
        {80, 24, de(80, 24) + de_input + en(80, 24) + en_input},
        {79, 25, de(79, 25) + de_input + en(79, 25) + en_input},
        {120, 10, de(120, 10) + de_input + en(120, 10) + en_input},
        {30, 12, de(30, 12) + " " + en(30, 12) + quit},
        {20, 5, de_short(20, 5) + quit},
        {20, 4, de_short(20, 4)},
        {12, 3, "Mindestens 80" + x + "25 Zeichen"},
        {7, 1, "80" + x + "25"},
        {3, 2, "80" + x.substr(0, x.size() - 1)},  // no room even for that: cut
        {1, 1, "8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        Renderer r(kModes[0].info, true);
        Vt vt(c.rows, c.cols);
        vt.feed("\x1b[44mold");
        const std::string out = r.render_too_small(c.cols, c.rows);
        vt.feed(out);
        EXPECT_FALSE(vt.cursor_visible);
        std::string joined;
        std::vector<int> used;
        for (int row = 0; row < c.rows; ++row) {
            std::string line = vt.row_text(row);
            const std::size_t a = line.find_first_not_of(' ');
            if (a == std::string::npos) continue;
            const std::size_t b = line.find_last_not_of(' ');
            const std::string text = line.substr(a, b - a + 1);
            // Centred: the blanks on both sides differ by at most one.
            const int right = int(pc::utf8_to_cp437(line.substr(b + 1)).size());
            EXPECT_LE(std::abs(int(a) - right), 1) << line;
            joined += (joined.empty() ? "" : " ") + text;
            used.push_back(row);
            for (int col = 0; col < c.cols; ++col) {
                const VtCell cell = vt.cell(row, col);
                EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
            }
        }
        EXPECT_EQ(joined, c.text);
        // Centred vertically.
        ASSERT_FALSE(used.empty());
        EXPECT_LE(std::abs(used.front() - (c.rows - 1 - used.back())), 1);
        EXPECT_EQ(r.render_too_small(c.cols, c.rows), "") << "shown already";
    }
    // The screen comes back whole.
    Renderer r(kModes[0].info, true);
    Vt vt(24, 80);
    const Frame f = filled('.', 0x1F);
    vt.feed(r.render(f, 80, 24));  // too small: the notice
    EXPECT_NE(vt.row_text(8).find("mindestens"), std::string::npos);
    vt.resize(25, 80);
    vt.feed(r.render(f, 80, 25));
    EXPECT_TRUE(shows(vt, f, kModes[0]));
}

// ---------------------------------------------------------------------------------------------
// capture_frame on the emulated PC

class NullHost : public pc::Host {
  public:
    void pump(pc::Poll) override {}
    void present() override {}
    uint64_t clock() override { return 0; }
    void speaker(uint32_t) override {}
    int run_shell(const pc::ShellRequest&) override { return -1; }
    [[noreturn]] void exit_program(int code) override { throw pc::ProgramExit(code); }
};

class CaptureFrameTest : public ::testing::Test {
  protected:
    void SetUp() override { pc::reset(config_, host_); }
    void TearDown() override { pc::shutdown(); }
    static void mouse(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        pc::MouseRegs regs;
        regs.ax = ax;
        regs.bx = bx;
        regs.cx = cx;
        regs.dx = dx;
        pc::int33(regs);
    }
    pc::Config config_;
    NullHost host_;
};

TEST_F(CaptureFrameTest, DisplayedPageAndCursor) {
    uint16_t* vm = pc::video_memory(pc::kSegColour);
    vm[5] = 0x1E41;
    vm[2048 + 5] = 0x4F42;  // page 1
    pc::bios_set_cursor_pos(0, 3, 7);
    pc::bios_set_cursor_pos(1, 9, 11);
    Frame f = pc::term::capture_frame();
    EXPECT_EQ(f.cells[5], 0x1E41);
    EXPECT_FALSE(f.mono);
    EXPECT_EQ(f.cursor_row, 3);
    EXPECT_EQ(f.cursor_col, 7);
    pc::bios_set_display_page(1);
    f = pc::term::capture_frame();
    EXPECT_EQ(f.cells[5], 0x4F42);
    EXPECT_EQ(f.cursor_row, 9);
    EXPECT_EQ(f.cursor_col, 11);

    const struct {
        bool mono;
        uint8_t start, end;
        bool visible, block;
    } shapes[] = {
        {false, 6, 7, true, false},  {false, 0, 7, true, true},      {false, 4, 7, true, false},
        {false, 3, 7, true, true},   {false, 0x20, 7, false, false}, {false, 0x26, 7, false, false},
        {true, 11, 12, true, false}, {true, 0, 13, true, true},      {true, 7, 13, true, false},
    };
    for (const auto& s : shapes) {
        pc::bios_set_mode(s.mono ? 7 : 3);
        pc::bios_set_cursor_pos(0, 1, 1);
        pc::bios_set_cursor_shape(s.start, s.end);
        f = pc::term::capture_frame();
        SCOPED_TRACE(std::to_string(s.start) + "-" + std::to_string(s.end));
        EXPECT_EQ(f.mono, s.mono);
        EXPECT_EQ(f.cursor_visible, s.visible);
        if (s.visible) {
            EXPECT_EQ(f.cursor_block, s.block);
        }
    }
    // Off the screen: not shown.
    pc::bios_set_mode(3);
    pc::bios_set_cursor_shape(6, 7);
    pc::bios_set_cursor_pos(0, 25, 0);
    EXPECT_FALSE(pc::term::capture_frame().cursor_visible);
}

TEST_F(CaptureFrameTest, TheFocusCellAsTheProgramNamesIt) {
    EXPECT_EQ(pc::term::capture_frame().focus_cell, -1);
    pc::set_focus(24, 79);
    EXPECT_EQ(pc::term::capture_frame().focus_cell, 24 * 80 + 79);
    pc::set_focus(2, 5);
    EXPECT_EQ(pc::term::capture_frame().focus_cell, 2 * 80 + 5);
    // Off the screen is no focus, and a mode set clears it, as it homes the cursor.
    pc::set_focus(25, 0);
    EXPECT_EQ(pc::term::capture_frame().focus_cell, -1);
    pc::set_focus(0, 80);
    EXPECT_EQ(pc::term::capture_frame().focus_cell, -1);
    pc::set_focus(2, 5);
    pc::bios_set_mode(3);
    EXPECT_EQ(pc::term::capture_frame().focus_cell, -1);
}

TEST_F(CaptureFrameTest, MousePointerDrawnOnlyIntoTheFrame) {
    uint16_t* vm = pc::video_memory(pc::kSegColour);
    for (int i = 0; i < 2000; ++i)
        vm[i] = 0x1720;
    vm[12 * 80 + 39] = 0x1741;
    mouse(0);
    mouse(10, 0, 0x0000, 0x04B2);  // the installer's pointer: character B2h in 04h
    mouse(4, 0, 312, 96);          // pixel (312, 96) is cell (39, 12)
    Frame f = pc::term::capture_frame();
    EXPECT_EQ(f.cells[12 * 80 + 39], 0x1741) << "hidden after the reset";
    mouse(1);
    f = pc::term::capture_frame();
    EXPECT_EQ(f.cells[12 * 80 + 39], 0x04B2);
    EXPECT_EQ(f.reverse_cell, -1);
    EXPECT_EQ(vm[12 * 80 + 39], 0x1741) << "video memory untouched";
    mouse(10, 0, 0x77FF, 0x7700);  // the driver's default: attribute inverted
    f = pc::term::capture_frame();
    EXPECT_EQ(f.cells[12 * 80 + 39], 0x6041);
    mouse(2);
    EXPECT_EQ(pc::term::capture_frame().cells[12 * 80 + 39], 0x1741);
    mouse(1);
    mouse(10, 1, 6, 7);  // hardware pointer
    f = pc::term::capture_frame();
    EXPECT_EQ(f.cells[12 * 80 + 39], 0x1741);
    EXPECT_EQ(f.reverse_cell, 12 * 80 + 39);
}

TEST(CaptureFrameNoMouseTest, NoPointerWithoutDriver) {
    pc::Config config;
    config.mouse = false;
    NullHost host;
    pc::reset(config, host);
    pc::video_memory(pc::kSegColour)[0] = 0x0741;
    pc::MouseRegs regs;
    regs.ax = 1;
    pc::int33(regs);
    const Frame f = pc::term::capture_frame();
    EXPECT_EQ(f.cells[0], 0x0741);
    EXPECT_EQ(f.reverse_cell, -1);
    pc::shutdown();
}

}  // namespace
