#include "platform/terminal/terminal_render.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/pc/pc.h"
#include "platform/terminal/terminal_choice.h"
#include "platform/terminal/terminal_notice.h"

namespace pc::term {

namespace {

constexpr int kW = kCols, kH = kRows, kCells = kW * kH;

// The VGA colours in the PC's order (colour 6 is the monitor's brown, not dark yellow).
constexpr std::array<uint32_t, 16> kVga = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Look flags.
constexpr uint8_t kBold = 1, kUnderline = 2, kBlink = 4, kReverse = 8;

constexpr uint8_t kFullBlock = 0xDB;

// How a cell shows on the terminal: glyph, colours (PC numbers, after the terminal's
// limits) and flags. Cells that look the same are not sent again.
struct Look {
    uint8_t ch, fg, bg, flags;
    bool operator==(const Look&) const = default;
};

struct Pen {
    uint8_t fg, bg, flags;
    bool operator==(const Pen&) const = default;
};

Pen pen_of(Look l) {
    return {l.fg, l.bg, l.flags};
}

// Mode 7 as the monochrome adapter shows it (foreground bits 0-2, background bits 4-6):
//   fg 0, bg 0 (00h 08h 80h 88h)  invisible: a blank
//   fg 0, bg 7 (70h F0h)          inverse: black on grey
//              (78h F8h)          inverse, the black intensified: dark grey on grey
//   fg 1 (01h 09h 71h ...)        underlined
//   anything else (07h 77h ...)   normal: grey on black (other backgrounds show as black)
//   bit 3 outside inverse         bright: white and bold (0Fh, 09h, FFh ...)
//   bit 7                         blink (also in inverse; never for the invisible ones)
Look mono_look(uint8_t ch, uint8_t a) {
    const uint8_t fg = a & 7, bg = (a >> 4) & 7;
    const bool bright = a & 8;
    const uint8_t blink = (a & 0x80) ? kBlink : 0;
    if (fg == 0 && bg == 0) return {' ', 7, 0, 0};
    if (fg == 0 && bg == 7) return {ch, uint8_t(bright ? 8 : 0), 7, blink};
    uint8_t flags = blink;
    if (bright) flags |= kBold;
    if (fg == 1) flags |= kUnderline;
    return {ch, uint8_t(bright ? 15 : 7), 0, flags};
}

struct Cursor {
    int row = -1, col = -1;  // terminal cell, 0-based; -1 unknown
    bool wrap = false;       // after the last column: the next glyph goes to row + 1, column 0
};

int digits(int n) {
    int d = 1;
    while (n >= 10)
        n /= 10, ++d;
    return d;
}

void put_num(std::string& out, int n) {
    char buf[12];
    int k = 0;
    do {
        buf[k++] = char('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (k > 0)
        out += buf[--k];
}

// CSI n X with the parameter left out for 1.
int csi_n_cost(int n) {
    return n == 1 ? 3 : 3 + digits(n);
}
void csi_n(std::string& out, int n, char final) {
    out += "\x1b[";
    if (n != 1) put_num(out, n);
    out += final;
}

// The 256-colour index nearest to an RGB value, from the 6x6x6 cube and the grey ramp only:
// entries 0-15 are the user's theme.
int nearest_256(uint32_t rgb) {
    static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
    const int r = int(rgb >> 16), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
    int best = 16, best_d = 1 << 30;
    for (int i = 16; i < 256; ++i) {
        int cr, cg, cb;
        if (i < 232) {
            cr = kLevels[(i - 16) / 36];
            cg = kLevels[(i - 16) / 6 % 6];
            cb = kLevels[(i - 16) % 6];
        } else {
            cr = cg = cb = 8 + 10 * (i - 232);
        }
        const int d = (r - cr) * (r - cr) + (g - cg) * (g - cg) + (b - cb) * (b - cb);
        if (d < best_d) best = i, best_d = d;
    }
    return best;
}

// ANSI numbers have red in bit 0 and blue in bit 2, the PC the other way round.
int ansi_of(int pc_colour) {
    return (pc_colour & 0b1010) | ((pc_colour & 1) << 2) | ((pc_colour >> 2) & 1);
}

}  // namespace

struct Renderer::State {
    TerminalInfo info;
    bool sync = true;
    bool console16 = false;  // Linux console in 16 colours: bold makes bright, no bright bg

    std::array<std::string, 16> fg_code, bg_code;  // SGR parameters per colour
    bool acs_used = false;                         // the charset has line-drawing glyphs

    // What the terminal shows.
    bool valid = false;
    int cols = 0, rows = 0;
    std::array<Look, kCells> shown{};
    enum class PenState { Unknown, Default, Set } pen_state = PenState::Unknown;
    Pen pen{};
    Cursor cur;
    int cursor_shown = -1;   // terminal cursor: 1 shown, 0 hidden, -1 unknown
    int cursor_shape = -1;   // 1 block, 0 underline, -1 unknown
    bool shaped = false;     // a DECSCUSR has been sent
    int acs = -1;            // the line-drawing set: 1 on, 0 off, -1 unknown
    bool acs_ready = false;  // enacs sent since the terminal was last taken over
    bool notice_shown = false;
    int notice_cols = 0, notice_rows = 0;

    // Work space of one render.
    std::array<Look, kCells> want{};
    std::array<bool, kCells> todo{};
    struct Segment {
        int row, c0, c1;  // screen row, columns [c0, c1)
        Pen pen;
    };
    std::vector<Segment> segments;
    std::vector<bool> done;
    std::string out;

    explicit State(const TerminalInfo& terminal, bool synchronized)
        : info(terminal), sync(synchronized) {
        console16 = info.linux_console && info.colors == ColorMode::Ansi16;
        for (int c = 0; c < 16; ++c) {
            std::string fg, bg;
            switch (info.colors) {
                case ColorMode::Truecolor: {
                    std::string rgb;
                    for (const int shift : {16, 8, 0}) {
                        rgb += ';';
                        put_num(rgb, int(kVga[c] >> shift & 0xFF));
                    }
                    fg = "38;2" + rgb;
                    bg = "48;2" + rgb;
                    break;
                }
                case ColorMode::Palette256: {
                    const int n = nearest_256(kVga[c]);
                    fg = "38;5;";
                    put_num(fg, n);
                    bg = "48;5;";
                    put_num(bg, n);
                    break;
                }
                case ColorMode::None:
                    break;
                default: {
                    const int a = console16 ? ansi_of(c) & 7 : ansi_of(c);
                    fg = a < 8 ? "3" + std::to_string(a) : "9" + std::to_string(a - 8);
                    bg = a < 8 ? "4" + std::to_string(a) : "10" + std::to_string(a - 8);
                    break;
                }
            }
            fg_code[c] = fg;
            bg_code[c] = bg;
        }
        acs_used = !info.charset.acs_on().empty();
    }

    const Glyph& glyph(uint8_t ch) const { return info.charset.glyph(ch); }

    // The line-drawing set on or off, as the next glyph needs it.
    void set_acs(bool on) {
        if (!acs_used) return;
        if (on && !acs_ready) {
            out += info.charset.acs_enable();
            acs_ready = true;
        }
        if (acs == int(on)) return;
        out += on ? info.charset.acs_on() : info.charset.acs_off();
        acs = on;
    }

    Look look_of(uint16_t cell, bool mono, bool reverse) const {
        uint8_t ch = cell & 0xFF;
        const uint8_t a = cell >> 8;
        if (ch == 0) ch = ' ';  // same glyph, so no resend between the two
        Look l = mono ? mono_look(ch, a)
                      : Look{ch, uint8_t(a & 0x0F), uint8_t(a >> 4 & 7),
                             uint8_t((a & 0x80) ? kBlink : 0)};
        if (reverse) std::swap(l.fg, l.bg);
        // █ as a blank in its colour: exact in every font and charset, no gap between rows.
        // Not where that colour cannot be a background, nor blinking (terminals blink glyphs).
        if (l.ch == kFullBlock && !(l.flags & kBlink) && !(console16 && l.fg >= 8))
            l = {' ', l.fg, l.fg, uint8_t(l.flags & ~kUnderline)};
        if (info.colors == ColorMode::None) {
            // No colours: the monochrome display's inverse (and a block as a blank) as reverse
            // video.
            if (l.bg != 0) l.flags |= kReverse;
            l.fg = l.bg = 0;
        }
        if (console16) {
            if (l.fg >= 8) l.fg -= 8, l.flags |= kBold;
            l.bg &= 7;
        }
        return l;
    }

    // --- SGR -------------------------------------------------------------------------------

    // The parameters that take the terminal from its pen to p; reset says whether they start
    // from "0" (all off, default colours).
    template <typename Sink>
    void sgr_parts(const Pen& p, bool reset, Sink&& sink) const {
        const Pen from = reset ? Pen{0xFF, 0xFF, 0} : pen;
        if (reset) sink("0");
        static constexpr struct {
            uint8_t flag;
            const char *on, *off;
        } kFlags[] = {{kBold, "1", "22"},
                      {kUnderline, "4", "24"},
                      {kBlink, "5", "25"},
                      {kReverse, "7", "27"}};
        for (const auto& f : kFlags) {
            if ((p.flags & f.flag) && !(from.flags & f.flag)) sink(f.on);
            if (!(p.flags & f.flag) && (from.flags & f.flag)) sink(f.off);
        }
        if (p.fg != from.fg && !fg_code[p.fg].empty()) sink(fg_code[p.fg]);
        if (p.bg != from.bg && !bg_code[p.bg].empty()) sink(bg_code[p.bg]);
    }

    int sgr_cost_form(const Pen& p, bool reset) const {
        int n = 0, len = 0;
        sgr_parts(p, reset, [&](std::string_view s) { ++n, len += int(s.size()); });
        return n == 0 ? 0 : 3 + len + (n - 1);
    }

    // Which form is shorter: 0 nothing, 1 difference, 2 from reset.
    int sgr_choice(const Pen& p, int* cost) const {
        if (pen_state == PenState::Set && pen == p) return *cost = 0, 0;
        const int full = sgr_cost_form(p, true);
        if (pen_state == PenState::Unknown) return *cost = full, 2;
        // From the default colours the flags are off and no colour matches: like after "0"
        // but without sending it.
        const int diff = pen_state == PenState::Default ? full - 2 : sgr_cost_form(p, false);
        if (diff <= full) return *cost = diff, 1;
        return *cost = full, 2;
    }

    int sgr_cost(const Pen& p) const {
        int cost;
        sgr_choice(p, &cost);
        return cost;
    }

    void set_pen(const Pen& p) {
        int cost;
        const int choice = sgr_choice(p, &cost);
        if (choice == 0) return;
        const bool reset = choice == 2 || pen_state == PenState::Default;
        bool first = true;
        out += "\x1b[";
        sgr_parts(p, reset, [&](std::string_view s) {
            // After the default colours the "0" is implied.
            if (reset && choice == 1 && s == "0" && first) return;
            if (!first) out += ';';
            out += s;
            first = false;
        });
        out += 'm';
        pen_state = PenState::Set;
        pen = p;
    }

    void default_pen() {
        if (pen_state != PenState::Default) out += "\x1b[0m";
        pen_state = PenState::Default;
    }

    // --- cursor moves ----------------------------------------------------------------------

    // Cost of bringing the cursor to (r, c), terminal cells; with emit, also sends it. For a
    // glyph the pending wrap after a full row is a free move to the next row.
    int move(int r, int c, bool emit, bool for_glyph = true) {
        if (cur.wrap) {
            if (for_glyph && r == cur.row + 1 && c == 0 && r < rows) {
                if (emit) cur = {r, 0, false};
                return 0;
            }
        } else if (cur.row == r && cur.col == c) {
            return 0;
        }
        // Candidates: 0 CUP, 1 vertical + horizontal.
        const int cup = r == 0 && c == 0 ? 3 : 3 + digits(r + 1) + (c > 0 ? 1 + digits(c + 1) : 0);
        int best = cup, how = 0;
        int vert_how = 0, hor_how = 0;
        if (cur.row >= 0) {
            // Vertical: 0 none, 1 LF, 2 CUD, 3 CUU, 4 VPA.
            const int dr = r - cur.row;
            int v = 0;
            if (dr > 0) {
                v = dr, vert_how = 1;
                if (csi_n_cost(dr) < v) v = csi_n_cost(dr), vert_how = 2;
            } else if (dr < 0) {
                v = csi_n_cost(-dr), vert_how = 3;
            }
            if (dr != 0 && 3 + digits(r + 1) < v) v = 3 + digits(r + 1), vert_how = 4;
            // Horizontal: 0 none, 1 CUF, 2 BS, 3 CUB, 4 CR (+ CUF), 5 CHA.
            int h = 1 << 20;
            if (cur.col >= 0 && !cur.wrap) {
                const int dc = c - cur.col;
                if (dc == 0) h = 0, hor_how = 0;
                if (dc > 0 && csi_n_cost(dc) < h) h = csi_n_cost(dc), hor_how = 1;
                if (dc < 0 && -dc < h) h = -dc, hor_how = 2;
                if (dc < 0 && csi_n_cost(-dc) < h) h = csi_n_cost(-dc), hor_how = 3;
            }
            const int cr = 1 + (c > 0 ? csi_n_cost(c) : 0);
            if (cr < h) h = cr, hor_how = 4;
            if (3 + digits(c + 1) < h) h = 3 + digits(c + 1), hor_how = 5;
            if (v + h < best) best = v + h, how = 1;
        }
        if (!emit) return best;
        if (how == 0) {
            out += "\x1b[";
            if (r > 0 || c > 0) put_num(out, r + 1);
            if (c > 0) {
                out += ';';
                put_num(out, c + 1);
            }
            out += 'H';
        } else {
            // Horizontal first: CR and BS need a known, wrap-free column; the vertical moves
            // keep the column.
            const int dc = c - cur.col;
            switch (hor_how) {
                case 1:
                    csi_n(out, dc, 'C');
                    break;
                case 2:
                    out.append(std::size_t(-dc), '\b');
                    break;
                case 3:
                    csi_n(out, -dc, 'D');
                    break;
                case 4:
                    out += '\r';
                    if (c > 0) csi_n(out, c, 'C');
                    break;
                case 5:
                    out += "\x1b[";
                    put_num(out, c + 1);
                    out += 'G';
                    break;
                default:
                    break;
            }
            const int dr = r - cur.row;
            switch (vert_how) {
                case 1:
                    out.append(std::size_t(dr), '\n');
                    break;
                case 2:
                    csi_n(out, dr, 'B');
                    break;
                case 3:
                    csi_n(out, -dr, 'A');
                    break;
                case 4:
                    out += "\x1b[";
                    put_num(out, r + 1);
                    out += 'd';
                    break;
                default:
                    break;
            }
        }
        cur = {r, c, false};
        return best;
    }

    // --- cells -----------------------------------------------------------------------------

    void put_glyph(int i) {
        const Look& l = want[i];
        const Glyph& g = glyph(l.ch);
        set_acs(g.line_drawing);
        out.append(g.bytes.data(), g.len);
        shown[i] = l;
        todo[i] = false;
        ++cur.col;
        if (cur.col >= cols) cur.col = -1, cur.wrap = true;
    }

    // Cost of writing the cells between the cursor and screen column c of screen row sr
    // again (they need no change and share the current pen), or -1.
    int gap_cost(int sr, int c, int oy, int ox) const {
        if (cur.wrap || cur.row != sr + oy || cur.col < ox || pen_state != PenState::Set) return -1;
        const int from = cur.col - ox;
        if (from >= c || c - from > 12) return -1;
        int cost = 0, a = acs;
        for (int x = from; x < c; ++x) {
            const int i = sr * kW + x;
            if (todo[i] || !(pen_of(want[i]) == pen)) return -1;
            const Glyph& g = glyph(want[i].ch);
            if (acs_used && a != int(g.line_drawing)) {
                a = g.line_drawing;
                cost += int((a ? info.charset.acs_on() : info.charset.acs_off()).size());
            }
            cost += g.len;
        }
        return cost;
    }

    void draw_cells(int oy, int ox) {
        // Segments: runs of changed cells with one pen.
        segments.clear();
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW;) {
                const int i = y * kW + x;
                if (!todo[i]) {
                    ++x;
                    continue;
                }
                const Pen p = pen_of(want[i]);
                int e = x + 1;
                while (e < kW && todo[y * kW + e] && pen_of(want[y * kW + e]) == p)
                    ++e;
                segments.push_back({y, x, e, p});
                x = e;
            }
        }
        // Two orders, the shorter wins: row by row, and greedy (the next segment is the
        // cheapest to reach, moves and colours, among the next pending ones), which draws runs
        // of one pen (a shadow, hotkey letters) together instead of switching at every turn.
        // A new picture has many segments: search a narrower window then.
        const std::size_t window = segments.size() > 300 ? 8 : 48;
        const std::size_t start = out.size();
        const auto todo0 = todo;
        const auto shown0 = shown;
        const Cursor cur0 = cur;
        const PenState pen_state0 = pen_state;
        const Pen pen0 = pen;
        const int acs0 = acs;
        const bool acs_ready0 = acs_ready;
        draw_segments(oy, ox, 1);
        const std::string rows_first = out.substr(start);
        const auto shown1 = shown;
        const Cursor cur1 = cur;
        const PenState pen_state1 = pen_state;
        const Pen pen1 = pen;
        const int acs1 = acs;
        const bool acs_ready1 = acs_ready;
        out.resize(start);
        todo = todo0;
        shown = shown0;
        cur = cur0;
        pen_state = pen_state0;
        pen = pen0;
        acs = acs0;
        acs_ready = acs_ready0;
        draw_segments(oy, ox, window);
        if (rows_first.size() < out.size() - start) {
            out.resize(start);
            out += rows_first;
            shown = shown1;
            cur = cur1;
            pen_state = pen_state1;
            pen = pen1;
            acs = acs1;
            acs_ready = acs_ready1;
            todo.fill(false);
        }
    }

    void draw_segments(int oy, int ox, std::size_t window) {
        done.assign(segments.size(), false);
        std::size_t first = 0;
        for (std::size_t left = segments.size(); left > 0; --left) {
            while (done[first])
                ++first;
            std::size_t best = first, seen = 0;
            int best_cost = 1 << 30;
            bool best_gap = false;
            for (std::size_t k = first; k < segments.size() && seen < window; ++k) {
                if (done[k]) continue;
                ++seen;
                const Segment& s = segments[k];
                int m = move(s.row + oy, s.c0 + ox, false);
                bool gap = false;
                const int g = gap_cost(s.row, s.c0, oy, ox);
                if (g >= 0 && g < m) m = g, gap = true;
                const int cost = m + sgr_cost(s.pen);
                if (cost < best_cost) best = k, best_cost = cost, best_gap = gap;
                if (cost == 0) break;
            }
            const Segment& s = segments[best];
            if (best_gap) {
                for (int x = cur.col - ox; x < s.c0; ++x)
                    put_glyph(s.row * kW + x);
            } else {
                move(s.row + oy, s.c0 + ox, true);
            }
            set_pen(s.pen);
            for (int x = s.c0; x < s.c1; ++x)
                put_glyph(s.row * kW + x);
            done[best] = true;
        }
    }

    void hide_cursor() {
        if (cursor_shown != 0) out += "\x1b[?25l";
        cursor_shown = 0;
    }

    std::string render(const Frame& frame, int tcols, int trows) {
        out.clear();
        if (tcols < kW || trows < kH) return notice(tcols, trows);
        if (!valid || tcols != cols || trows != rows) {
            valid = false;
            cols = tcols;
            rows = trows;
        }
        const int oy = (rows - kH) / 2, ox = (cols - kW) / 2;
        bool any = false;
        for (int i = 0; i < kCells; ++i) {
            want[i] = look_of(frame.cells[i], frame.mono, i == frame.reverse_cell);
            todo[i] = !valid || !(want[i] == shown[i]);
            any = any || todo[i];
        }
        const bool sync_frame = any && sync;
        if (sync_frame) out += "\x1b[?2026h";
        if (any && !sync) hide_cursor();  // it would run across the screen while drawing
        if (!valid) {
            if (cols > kW || rows > kH) {
                default_pen();
                out += "\x1b[2J";
            }
            cur = {};
            notice_shown = false;
            valid = true;
        }
        if (any) draw_cells(oy, ox);

        const bool visible = frame.cursor_visible && frame.cursor_row < kH && frame.cursor_col < kW;
        if (visible) {
            move(frame.cursor_row + oy, frame.cursor_col + ox, true, false);
            const int shape = frame.cursor_block ? 1 : 0;
            if (cursor_shape != shape) {
                if (info.linux_console)
                    out += shape ? "\x1b[?8c" : "\x1b[?2c";
                else
                    out += shape ? "\x1b[2 q" : "\x1b[4 q";
                cursor_shape = shape;
                shaped = shaped || !info.linux_console;
            }
            if (cursor_shown != 1) out += "\x1b[?25h";
            cursor_shown = 1;
        } else {
            hide_cursor();
            // Hidden, it still ends the frame on the focus, where a screen reader looks; a
            // frame that changes neither cells nor focus sends nothing for it.
            if (frame.focus_cell >= 0 && frame.focus_cell < kCells)
                move(frame.focus_cell / kW + oy, frame.focus_cell % kW + ox, true, false);
        }
        if (sync_frame) out += "\x1b[?2026l";
        return std::move(out);
    }

    std::string notice(int tcols, int trows) {
        out.clear();
        if (notice_shown && notice_cols == tcols && notice_rows == trows) return {};
        valid = false;
        notice_shown = true;
        notice_cols = tcols;
        notice_rows = trows;
        cols = rows = 0;
        if (sync) out += "\x1b[?2026h";
        default_pen();
        set_acs(false);
        out += "\x1b[2J";
        hide_cursor();
        cur = {};
        for (const NoticeLine& line : too_small_notice(tcols, trows)) {
            move(line.row, line.col, true, false);
            out += info.charset.encode(line.text);
            cur = {};
        }
        if (sync) out += "\x1b[?2026l";
        return std::move(out);
    }
};

Renderer::Renderer(ColorMode colors, bool synchronized_output)
    : Renderer(detect_terminal(colors, std::getenv("TERM"), std::getenv("COLORTERM")),
               synchronized_output) {}

Renderer::Renderer(const TerminalInfo& terminal, bool synchronized_output)
    : s_(std::make_unique<State>(terminal, synchronized_output)) {}

Renderer::~Renderer() = default;
Renderer::Renderer(Renderer&&) noexcept = default;
Renderer& Renderer::operator=(Renderer&&) noexcept = default;

std::string Renderer::render(const Frame& frame, int cols, int rows) {
    return s_->render(frame, cols, rows);
}

void Renderer::invalidate() {
    s_->valid = false;
    s_->notice_shown = false;
    s_->pen_state = State::PenState::Unknown;
    s_->cur = {};
    s_->cursor_shown = -1;
    s_->cursor_shape = -1;
    s_->acs = -1;
    s_->acs_ready = false;
}

std::string Renderer::render_too_small(int cols, int rows) {
    return s_->notice(cols, rows);
}

void Renderer::set_synchronized_output(bool on) {
    s_->sync = on;
}

bool Renderer::cursor_shaped() const {
    return s_->shaped;
}

const TerminalInfo& Renderer::terminal() const {
    return s_->info;
}

}  // namespace pc::term
