// The child's screen: libvterm onto video memory, with the colour and key tables between the
// PC's attributes and keystrokes and what an xterm shows and sends.
#include "platform/dos/dos_child_screen.h"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/pc/cp437.h"
#include "platform/pc/pc.h"
#include "platform/pc/pckeys.h"

namespace pc::dos_impl {

namespace {

constexpr int kCells = kRows * kCols;

// ---------------------------------------------------------------------------------------------
// Characters and colours

struct CodeOf {
    char32_t cp;
    uint8_t byte;
};

// The code points above ASCII that code page 437 has, sorted, for the lookup per cell.
const std::vector<CodeOf>& code_table() {
    static const std::vector<CodeOf> table = [] {
        std::vector<CodeOf> t;
        for (int b = 1; b < 256; ++b) {
            const char32_t cp = kCp437ToUnicode[b];
            if (cp >= 0x80) t.push_back({cp, static_cast<uint8_t>(b)});
        }
        std::sort(t.begin(), t.end(), [](const CodeOf& a, const CodeOf& b) { return a.cp < b.cp; });
        return t;
    }();
    return table;
}

// A PC colour and an ANSI colour index are the same colour with red and blue swapped.
constexpr int swap_red_blue(int colour) {
    return (colour & 0x0A) | ((colour & 1) << 2) | ((colour & 4) >> 2);
}

// The 16 colours as a VGA shows them: what a colour the PC lacks is matched against.
constexpr uint8_t kPcRgb[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

int nearest_pc_colour(int r, int g, int b) {
    int best = 0;
    long best_distance = -1;
    for (int c = 0; c < 16; ++c) {
        const long dr = r - kPcRgb[c][0], dg = g - kPcRgb[c][1], db = b - kPcRgb[c][2];
        const long d = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || d < best_distance) {
            best = c;
            best_distance = d;
        }
    }
    return best;
}

// The xterm palette above the 16 colours: a 6 x 6 x 6 cube, then 24 greys.
void xterm_rgb(int index, int& r, int& g, int& b) {
    if (index >= 232) {
        r = g = b = 8 + 10 * (index - 232);
        return;
    }
    static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
    const int i = index - 16;
    r = kLevels[i / 36];
    g = kLevels[(i / 6) % 6];
    b = kLevels[i % 6];
}

// The PC colour (0-15) of a cell's colour; the default colours are the PC's light grey on
// black.
int pc_colour(const VTermColor& c, int default_colour) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return default_colour;
    int r = 0, g = 0, b = 0;
    if (VTERM_COLOR_IS_INDEXED(&c)) {
        if (c.indexed.idx < 16) return swap_red_blue(c.indexed.idx);
        xterm_rgb(c.indexed.idx, r, g, b);
    } else {
        r = c.rgb.red;
        g = c.rgb.green;
        b = c.rgb.blue;
    }
    return nearest_pc_colour(r, g, b);
}

// A cell's attributes as a PC attribute. Bold brightens a dark foreground as xterm does;
// reverse swaps the colours. Mode 7 knows normal, bright, underline, inverse and invisible.
uint8_t pc_attribute(const VTermScreenCell& c, bool mono) {
    int fg = pc_colour(c.fg, 7);
    int bg = pc_colour(c.bg, 0);
    if (c.attrs.bold && fg < 8) fg += 8;
    if (c.attrs.reverse) std::swap(fg, bg);
    const int blink = c.attrs.blink ? 0x80 : 0;
    if (!mono) return static_cast<uint8_t>(blink | (bg & 7) << 4 | fg);
    if (fg == bg) return static_cast<uint8_t>(blink);
    if (bg != 0) return static_cast<uint8_t>(blink | 0x70);
    return static_cast<uint8_t>(blink | (fg & 8) | (c.attrs.underline ? 0x01 : 0x07));
}

// ---------------------------------------------------------------------------------------------
// Keys

struct XtermKey {
    VTermKey key = VTERM_KEY_NONE;
    VTermModifier mod = VTERM_MOD_NONE;
};

struct KeyTables {
    std::array<XtermKey, 256> by_scan{};  // keys without a character, by scan code
    std::array<char, 256> alt_char{};     // Alt with a character key: that key's character
};

// Built from the PC keyboard itself, so that every keystroke it gives has its sequence.
const KeyTables& key_tables() {
    static const KeyTables tables = [] {
        KeyTables t;
        const std::pair<PcKey, int> named[] = {
            {PcKey::Up, VTERM_KEY_UP},
            {PcKey::Down, VTERM_KEY_DOWN},
            {PcKey::Left, VTERM_KEY_LEFT},
            {PcKey::Right, VTERM_KEY_RIGHT},
            {PcKey::Home, VTERM_KEY_HOME},
            {PcKey::End, VTERM_KEY_END},
            {PcKey::PageUp, VTERM_KEY_PAGEUP},
            {PcKey::PageDown, VTERM_KEY_PAGEDOWN},
            {PcKey::Insert, VTERM_KEY_INS},
            {PcKey::Delete, VTERM_KEY_DEL},
            {PcKey::F1, VTERM_KEY_FUNCTION(1)},
            {PcKey::F2, VTERM_KEY_FUNCTION(2)},
            {PcKey::F3, VTERM_KEY_FUNCTION(3)},
            {PcKey::F4, VTERM_KEY_FUNCTION(4)},
            {PcKey::F5, VTERM_KEY_FUNCTION(5)},
            {PcKey::F6, VTERM_KEY_FUNCTION(6)},
            {PcKey::F7, VTERM_KEY_FUNCTION(7)},
            {PcKey::F8, VTERM_KEY_FUNCTION(8)},
            {PcKey::F9, VTERM_KEY_FUNCTION(9)},
            {PcKey::F10, VTERM_KEY_FUNCTION(10)},
            {PcKey::F11, VTERM_KEY_FUNCTION(11)},
            {PcKey::F12, VTERM_KEY_FUNCTION(12)},
        };
        // Plain first: where Shift gives the same keystroke (the cursor block), it tells nothing.
        const std::pair<Mods, VTermModifier> mods[] = {
            {Mods{}, VTERM_MOD_NONE},
            {Mods{true, false, false}, VTERM_MOD_SHIFT},
            {Mods{false, true, false}, VTERM_MOD_CTRL},
            {Mods{false, false, true}, VTERM_MOD_ALT},
        };
        for (const auto& [pc_key, vt_key] : named) {
            for (const auto& [m, vt_mod] : mods) {
                const uint16_t ks = pc_keystroke(pc_key, m);
                if (ks == 0 || (ks & 0xFF) != 0) continue;
                XtermKey& slot = t.by_scan[ks >> 8];
                if (slot.key == VTERM_KEY_NONE) slot = {static_cast<VTermKey>(vt_key), vt_mod};
            }
        }
        for (const char c : std::string_view("1234567890-=qwertyuiop[]asdfghjkl;'`\\zxcvbnm,./")) {
            const uint16_t ks =
                pc_char_keystroke(static_cast<uint8_t>(c), Mods{false, false, true});
            if (ks != 0 && (ks & 0xFF) == 0) t.alt_char[ks >> 8] = c;
        }
        return t;
    }();
    return tables;
}

}  // namespace

uint8_t screen_char(char32_t cp) {
    if (cp >= 0x20 && cp < 0x7F) return static_cast<uint8_t>(cp);
    if (cp == 0x03B2) return 0xE1;  // beta for sharp s, as the keyboard takes it
    const auto& table = code_table();
    const auto it = std::lower_bound(table.begin(), table.end(), cp,
                                     [](const CodeOf& e, char32_t v) { return e.cp < v; });
    return it != table.end() && it->cp == cp ? it->byte : '?';
}

// ---------------------------------------------------------------------------------------------
// The screen

struct ChildScreen::Impl {
    uint16_t* cells = nullptr;
    bool mono = false;
    VTerm* vt = nullptr;
    VTermState* state = nullptr;
    // The emulator's state (cursor, pen, modes) drives the page itself: its own screen, a
    // copy of 36 bytes a cell moved at every scroll, would cost more than the parsing.
    uint8_t pen = 0x07;                  // the pen's attribute on the PC
    bool pen_stale = true;               // recomputed at the next glyph or erase
    bool reverse_screen = false;         // DECSCNM: every cell shown the other way round
    std::array<bool, kCells> guarded{};  // DECSCA: cells a selective erase keeps
    std::string output;

    // Foreground and background swapped, intensity and blink in place: its own inverse.
    static uint8_t reversed(uint8_t attr) {
        return static_cast<uint8_t>((attr & 0x88) | (attr & 0x07) << 4 | (attr >> 4 & 0x07));
    }

    void update_pen() {
        VTermScreenCell c{};
        VTermValue v{};
        vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v);
        c.fg = v.color;
        vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v);
        c.bg = v.color;
        vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &v);
        c.attrs.bold = v.boolean;
        vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &v);
        c.attrs.underline = static_cast<unsigned>(v.number);
        vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &v);
        c.attrs.blink = v.boolean;
        vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &v);
        c.attrs.reverse = v.boolean;
        pen = pc_attribute(c, mono);
        pen_stale = false;
    }
    uint8_t shown(uint8_t attr) const { return reverse_screen ? reversed(attr) : attr; }

    static int putglyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
        auto* self = static_cast<Impl*>(user);
        if (pos.row < 0 || pos.row >= kRows || pos.col < 0 || pos.col >= kCols) return 1;
        if (self->pen_stale) self->update_pen();
        const int i = pos.row * kCols + pos.col;
        const uint32_t ch = info->chars[0];
        self->cells[i] =
            static_cast<uint16_t>(self->shown(self->pen) << 8 | (ch == 0 ? ' ' : screen_char(ch)));
        self->guarded[i] = info->protected_cell;
        // A wide character's second half shows as a blank in the colours the cell had.
        for (int x = pos.col + 1; x < std::min(kCols, pos.col + info->width); ++x) {
            uint16_t& half = self->cells[pos.row * kCols + x];
            half = static_cast<uint16_t>((half & 0xFF00) | ' ');
        }
        return 1;
    }

    // A scroll or an insertion moves the cells in the page as they are: the picture keeps its
    // exact bytes where the output has not written.
    static int moverect(VTermRect dest, VTermRect src, void* user) {
        auto* self = static_cast<Impl*>(user);
        const int rows = src.end_row - src.start_row;
        const int cols = src.end_col - src.start_col;
        if (rows <= 0 || cols <= 0) return 1;
        const auto move = [&](int y) {
            const int from = (src.start_row + y) * kCols + src.start_col;
            const int to = (dest.start_row + y) * kCols + dest.start_col;
            std::memmove(self->cells + to, self->cells + from, cols * sizeof(uint16_t));
            std::memmove(self->guarded.data() + to, self->guarded.data() + from, cols);
        };
        if (cols == kCols) {
            // Rows pushed off the top of the screen are gone: the host may keep them first.
            if (dest.start_row == 0 && src.start_row > 0)
                scrolled_off(self->cells, std::min(src.start_row, kRows));
            // Whole lines (a scroll) lie in one piece.
            const int from = src.start_row * kCols, to = dest.start_row * kCols;
            std::memmove(self->cells + to, self->cells + from, rows * kCols * sizeof(uint16_t));
            std::memmove(self->guarded.data() + to, self->guarded.data() + from, rows * kCols);
        } else if (dest.start_row > src.start_row) {
            // Rows in the order that reads each before it is overwritten.
            for (int y = rows - 1; y >= 0; --y)
                move(y);
        } else {
            for (int y = 0; y < rows; ++y)
                move(y);
        }
        return 1;
    }

    static int erase(VTermRect r, int selective, void* user) {
        auto* self = static_cast<Impl*>(user);
        if (self->pen_stale) self->update_pen();
        const auto cell = static_cast<uint16_t>(self->shown(self->pen) << 8 | ' ');
        for (int y = std::max(r.start_row, 0); y < std::min(r.end_row, kRows); ++y) {
            for (int x = std::max(r.start_col, 0); x < std::min(r.end_col, kCols); ++x) {
                const int i = y * kCols + x;
                if (selective && self->guarded[i]) continue;
                self->cells[i] = cell;
                self->guarded[i] = false;
            }
        }
        return 1;
    }

    static int setpenattr(VTermAttr, VTermValue*, void* user) {
        static_cast<Impl*>(user)->pen_stale = true;
        return 1;
    }

    static int settermprop(VTermProp prop, VTermValue* val, void* user) {
        auto* self = static_cast<Impl*>(user);
        if (prop == VTERM_PROP_ALTSCREEN) return 0;  // one screen, as a DOS program has
        if (prop == VTERM_PROP_REVERSE && (val->boolean != 0) != self->reverse_screen) {
            self->reverse_screen = val->boolean != 0;
            for (int i = 0; i < kCells; ++i)
                self->cells[i] = static_cast<uint16_t>(reversed(self->cells[i] >> 8) << 8 |
                                                       (self->cells[i] & 0xFF));
        }
        return 1;
    }

    static void out(const char* s, std::size_t len, void* user) {
        static_cast<Impl*>(user)->output.append(s, len);
    }
};

ChildScreen::ChildScreen(uint16_t* cells, bool mono, int row, int col)
    : impl_(std::make_unique<Impl>()) {
    Impl& s = *impl_;
    s.cells = cells;
    s.mono = mono;
    s.vt = vterm_new(kRows, kCols);
    if (s.vt == nullptr) throw std::bad_alloc();
    vterm_set_utf8(s.vt, 1);
    s.state = vterm_obtain_state(s.vt);
    vterm_output_set_callback(s.vt, &Impl::out, &s);
    static const VTermStateCallbacks callbacks = {
        &Impl::putglyph, nullptr, nullptr,           &Impl::moverect,
        &Impl::erase,    nullptr, &Impl::setpenattr, &Impl::settermprop,
        nullptr,         nullptr, nullptr,
    };
    // Reset before the page is attached: a hard reset clears the screen.
    vterm_state_reset(s.state, 1);
    vterm_state_set_callbacks(s.state, &callbacks, &s);
    // The page is the screen as it is; the emulator only learns where the cursor stands.
    const std::string at = "\x1b[" + std::to_string(std::clamp(row, 0, kRows - 1) + 1) + ";" +
                           std::to_string(std::clamp(col, 0, kCols - 1) + 1) + "H";
    vterm_input_write(s.vt, at.data(), at.size());
}

ChildScreen::~ChildScreen() {
    if (impl_->vt != nullptr) vterm_free(impl_->vt);
}

void ChildScreen::write(const char* bytes, std::size_t size) {
    vterm_input_write(impl_->vt, bytes, size);
}

int ChildScreen::row() const {
    VTermPos p{};
    vterm_state_get_cursorpos(impl_->state, &p);
    return std::clamp(p.row, 0, kRows - 1);
}

int ChildScreen::col() const {
    VTermPos p{};
    vterm_state_get_cursorpos(impl_->state, &p);
    return std::clamp(p.col, 0, kCols - 1);
}

std::string& ChildScreen::output() {
    return impl_->output;
}

void ChildScreen::key(uint16_t keystroke) {
    std::string& out = impl_->output;
    const uint8_t scan = keystroke >> 8;
    const uint8_t ch = keystroke & 0xFF;
    switch (keystroke) {
        case 0x0E08:  // Backspace: DEL, as xterm sends it
            out += '\x7f';
            return;
        case 0x0E7F:  // Ctrl+Backspace
            out += '\x08';
            return;
        case 0x1C0A:  // Ctrl+Enter
            out += '\r';
            return;
        case 0x0F00:  // Shift+Tab
            out += "\x1b[Z";
            return;
        case 0x9400:  // Ctrl+Tab
            out += '\t';
            return;
        case 0xA500:  // Alt+Tab
            out += "\x1b\t";
            return;
        case 0x0E00:  // Alt+Backspace
            out += "\x1b\x7f";
            return;
        case 0x1C00:  // Alt+Enter
            out += "\x1b\r";
            return;
        case 0x0100:  // Alt+Esc
            out += "\x1b\x1b";
            return;
        case 0x0300:  // Ctrl+2: NUL
            out += '\0';
            return;
        default:
            break;
    }
    // The grey keys of an enhanced keyboard come with E0h in place of 0.
    if (ch != 0 && !(ch == 0xE0 && scan != 0)) {
        if (ch < 0x20 || ch == 0x7F) {
            out += static_cast<char>(ch);  // Enter, Tab, Esc, Ctrl+letter as their bytes
        } else {
            utf8_append(out, kCp437ToUnicode[ch]);
        }
        return;
    }
    const KeyTables& t = key_tables();
    if (t.by_scan[scan].key != VTERM_KEY_NONE) {
        // libvterm knows the cursor key mode the child has set.
        vterm_keyboard_key(impl_->vt, t.by_scan[scan].key, t.by_scan[scan].mod);
        return;
    }
    if (t.alt_char[scan] != 0) {
        out += '\x1b';
        out += t.alt_char[scan];
    }
}

}  // namespace pc::dos_impl
