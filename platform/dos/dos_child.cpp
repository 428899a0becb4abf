// Child programs: a command line other than the shell's runs as a Linux program in a
// pseudo-terminal of 80 x 25. Its output goes through a terminal emulator (libvterm) onto the
// emulated screen, from the BIOS cursor on, as a DOS program writes over the picture of the
// program that started it; the keys typed meanwhile go to it as an xterm sends them.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos_internal.h"
#include "platform/dos/dos_sfx.h"
#include "platform/pc/cp437.h"
#include "platform/pc/host.h"
#include "platform/pc/pckeys.h"

extern char** environ;

namespace pc {

namespace dos_impl {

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

// The SGR that gives a PC attribute back in the emulator, so that pc_attribute() returns it.
void append_sgr(std::string& out, uint8_t attr, bool mono) {
    out += "\x1b[0";
    if (mono) {
        if ((attr & 0x77) == 0x70) {
            out += ";7";
        } else if ((attr & 0x77) == 0) {
            out += ";30;40";
        } else if ((attr & 0x07) == 0x01) {
            out += ";4";
        }
        if (attr & 0x08) out += ";1";
    } else {
        const int fg = swap_red_blue(attr & 0x0F);
        const int bg = swap_red_blue((attr >> 4) & 0x07);
        out += ';';
        out += std::to_string(fg < 8 ? 30 + fg : 90 + fg - 8);
        out += ';';
        out += std::to_string(40 + bg);
    }
    if (attr & 0x80) out += ";5";
    out += 'm';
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
    VTermScreen* screen = nullptr;
    VTermState* state = nullptr;
    // Cells the output has changed since the last flush, where they are now.
    std::array<bool, kCells> dirty{};
    int dirty_top = kRows, dirty_bottom = -1;
    bool loading = true;
    std::string output;

    static int damage(VTermRect r, void* user) {
        auto* self = static_cast<Impl*>(user);
        if (self->loading) return 1;
        r.start_row = std::max(r.start_row, 0);
        r.end_row = std::min(r.end_row, kRows);
        r.start_col = std::max(r.start_col, 0);
        r.end_col = std::min(r.end_col, kCols);
        for (int y = r.start_row; y < r.end_row; ++y) {
            std::fill_n(self->dirty.begin() + y * kCols + r.start_col,
                        std::max(0, r.end_col - r.start_col), true);
        }
        if (r.start_row < r.end_row) {
            self->dirty_top = std::min(self->dirty_top, r.start_row);
            self->dirty_bottom = std::max(self->dirty_bottom, r.end_row - 1);
        }
        return 1;
    }

    // A scroll or an insertion moves the cells in the page as they are, with their marks:
    // the picture keeps its exact bytes where the output has not written.
    static int moverect(VTermRect dest, VTermRect src, void* user) {
        auto* self = static_cast<Impl*>(user);
        const int rows = src.end_row - src.start_row;
        const int cols = src.end_col - src.start_col;
        if (rows <= 0 || cols <= 0) return 1;
        const auto move = [&](int y) {
            const int from = (src.start_row + y) * kCols + src.start_col;
            const int to = (dest.start_row + y) * kCols + dest.start_col;
            std::memmove(self->cells + to, self->cells + from, cols * sizeof(uint16_t));
            std::memmove(self->dirty.data() + to, self->dirty.data() + from, cols);
        };
        if (cols == kCols) {
            // Whole lines (a scroll) lie in one piece.
            const int from = src.start_row * kCols, to = dest.start_row * kCols;
            std::memmove(self->cells + to, self->cells + from, rows * kCols * sizeof(uint16_t));
            std::memmove(self->dirty.data() + to, self->dirty.data() + from, rows * kCols);
        } else if (dest.start_row > src.start_row) {
            // Rows in the order that reads each before it is overwritten.
            for (int y = rows - 1; y >= 0; --y)
                move(y);
        } else {
            for (int y = 0; y < rows; ++y)
                move(y);
        }
        if (self->dirty_bottom >= 0) {
            self->dirty_top = std::min(self->dirty_top, dest.start_row);
            self->dirty_bottom = std::max(self->dirty_bottom, dest.end_row - 1);
        }
        return 1;
    }

    static void out(const char* s, std::size_t len, void* user) {
        static_cast<Impl*>(user)->output.append(s, len);
    }

    void flush() {
        for (int y = dirty_top; y <= dirty_bottom; ++y) {
            for (int x = 0; x < kCols; ++x) {
                const int i = y * kCols + x;
                if (!dirty[i]) continue;
                dirty[i] = false;
                VTermScreenCell c{};
                vterm_screen_get_cell(screen, VTermPos{y, x}, &c);
                const uint32_t ch = c.chars[0];
                // A wide character's second half, and a cell never written, show as blanks.
                const uint8_t byte = ch == 0 || ch == 0xFFFFFFFFu ? ' ' : screen_char(ch);
                cells[i] = static_cast<uint16_t>(pc_attribute(c, mono) << 8 | byte);
            }
        }
        dirty_top = kRows;
        dirty_bottom = -1;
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
    s.screen = vterm_obtain_screen(s.vt);
    vterm_output_set_callback(s.vt, &Impl::out, &s);
    static const VTermScreenCallbacks callbacks = {
        &Impl::damage, &Impl::moverect, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    vterm_screen_set_callbacks(s.screen, &callbacks, &s);
    // Each change is marked where it happens, before a scroll moves it: libvterm's merged
    // damage is reported after its own cells have moved.
    vterm_screen_set_damage_merge(s.screen, VTERM_DAMAGE_CELL);
    vterm_screen_reset(s.screen, 1);

    std::string picture;
    picture.reserve(kCells * 4);
    int attr = -1;
    for (int y = 0; y < kRows; ++y) {
        picture += "\x1b[" + std::to_string(y + 1) + "H";
        for (int x = 0; x < kCols; ++x) {
            const uint16_t cell = cells[y * kCols + x];
            if ((cell >> 8) != attr) {
                attr = cell >> 8;
                append_sgr(picture, static_cast<uint8_t>(attr), mono);
            }
            utf8_append(picture, kCp437ToUnicode[cell & 0xFF]);
        }
    }
    picture += "\x1b[0m\x1b[" + std::to_string(std::clamp(row, 0, kRows - 1) + 1) + ";" +
               std::to_string(std::clamp(col, 0, kCols - 1) + 1) + "H";
    vterm_input_write(s.vt, picture.data(), picture.size());
    s.loading = false;
}

ChildScreen::~ChildScreen() {
    if (impl_->vt != nullptr) vterm_free(impl_->vt);
}

void ChildScreen::write(const char* bytes, std::size_t size) {
    vterm_input_write(impl_->vt, bytes, size);
}

void ChildScreen::flush() {
    impl_->flush();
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

// ---------------------------------------------------------------------------------------------
// Running a program

namespace {

constexpr int kWaitMs = 20;                      // a round's wait: the child's end is seen so soon
constexpr std::size_t kReadChunk = 64 * 1024;    // one read of output
constexpr std::size_t kReadBudget = 256 * 1024;  // output per round before keys and the screen
constexpr std::size_t kMaxPendingKeys = 64 * 1024;  // for a child that reads none
constexpr int kDrainRounds = 10;                    // after the end, while a grandchild writes on

// The messages, as COMMAND.COM words them.
constexpr auto kNotFound = "Befehl oder Dateiname nicht gefunden"_cp;
constexpr auto kAccessDenied = "Zugriff verweigert"_cp;
constexpr auto kNoProgram = "Datei ist kein ausführbares Programm"_cp;
constexpr auto kDosProgram = "Dieses DOS-Programm kann hier nicht ausgeführt werden"_cp;
constexpr auto kNoInterpreter = "Programminterpreter nicht gefunden"_cp;
constexpr auto kCannotStart = "Programm kann nicht gestartet werden"_cp;
constexpr auto kInvalidDrive = "Ungültige Laufwerksangabe"_cp;
constexpr auto kPathNotFound = "Pfad nicht gefunden"_cp;
constexpr auto kWriteProtect = "Schreibschutzfehler beim Schreiben auf Laufwerk "_cp;

void say(std::string_view text, std::string_view detail = {}) {
    std::string line(text);
    if (!detail.empty()) {
        line += " - ";
        line += detail;
    }
    line += '\n';
    dos_write(kHandleConsole, line.data(), line.size());
}

std::vector<std::string> split_words(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    for (;;) {
        i = line.find_first_not_of(" \t\r\n", i);
        if (i == std::string_view::npos) break;
        const std::size_t end = std::min(line.find_first_of(" \t\r\n", i), line.size());
        words.emplace_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

bool is_dos_path(std::string_view word) {
    const auto letter = static_cast<uint8_t>(word.empty() ? 0 : word[0]);
    const bool drive =
        word.size() >= 2 && word[1] == ':' && ((letter | 0x20) >= 'a' && (letter | 0x20) <= 'z');
    return drive || word.find('\\') != std::string_view::npos;
}

// An argument as the Linux program reads it: UTF-8, control bytes as they are.
std::string argument_utf8(std::string_view word) {
    std::string out;
    for (const char c : word) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x20 || b == 0x7F) {
            out += c;
        } else {
            utf8_append(out, kCp437ToUnicode[b]);
        }
    }
    return out;
}

bool regular_file(const std::string& host) {
    struct stat st {};
    return !host.empty() && ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The program a command line names: a host file, or the bytes of a file on a diskette image.
struct Program {
    std::string host;
    bool on_image = false;
    std::string bytes;
    std::string name;  // on an image: its DOS name with the extension found
};

// The program file the first word names; without an extension .COM, .EXE and .BAT as DOS
// tries them. False when there is none.
bool find_program(const std::string& word, Program& program) {
    const std::size_t name_at = word.find_last_of("\\:");
    const std::string_view name =
        std::string_view(word).substr(name_at == std::string::npos ? 0 : name_at + 1);
    std::vector<std::string> tries;
    if (name.find('.') != std::string_view::npos) {
        tries.push_back(word);
    } else {
        for (const char* ext : {".COM", ".EXE", ".BAT"})
            tries.push_back(word + ext);
    }
    const SplitPath split = split_path(word.c_str(), false, false);
    if (split.error == kDosOk && image_drive(split.drive)) {
        program.on_image = true;
        for (const std::string& path : tries) {
            if (read_image_file(path.c_str(), program.bytes) == kDosOk) {
                const std::size_t at = path.find_last_of("\\:");
                program.name = cp437_upper(at == std::string::npos ? path : path.substr(at + 1));
                return true;
            }
        }
        return false;
    }
    for (const std::string& path : tries) {
        program.host = dos_host_path(path.c_str());
        if (regular_file(program.host)) return true;
    }
    return false;
}

// The private folder host programs from a diskette image run from: the user's own, 0700,
// beneath the cache directory (not /tmp, which may not allow programs to run). Empty when it
// cannot be made or is not the user's alone.
std::string run_folder() {
    std::string base;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') {
        base = cache;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = std::string(home) + "/.cache";
    } else {
        return {};
    }
    // The cache directory itself may be missing; it is the user's, 0700, as XDG wants it.
    std::error_code ignored;
    if (std::filesystem::create_directories(base, ignored)) ::chmod(base.c_str(), 0700);
    std::string path = base;
    for (const char* part : {"/kaldo-install", "/run"}) {
        path += part;
        ::mkdir(path.c_str(), 0700);  // an existing one is checked below
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return {};
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return {};
    return path;
}

// A program from an image as a host file of its own, removed with this.
class RunCopy {
  public:
    // The file is named as on the diskette, in a folder of its own; false when it cannot be
    // written.
    bool make(const std::string& dos_name, const std::string& bytes) {
        const std::string folder = run_folder();
        if (folder.empty()) return false;
        std::string tmpl = folder + "/XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr) return false;
        folder_ = tmpl;
        path_ = folder_ + "/" + cp437_to_utf8(dos_name);
        Fd out(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
        if (!out) return false;
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(out.get(), bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    const std::string& path() const { return path_; }
    ~RunCopy() {
        if (!path_.empty()) ::unlink(path_.c_str());
        if (!folder_.empty()) ::rmdir(folder_.c_str());
    }

  private:
    std::string folder_, path_;
};

// The start of a file, for what the kernel could not run.
std::string file_head(const std::string& host) {
    char buf[256];
    Fd fd(::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return {};
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// The interpreter a "#!" line names, or empty.
std::string interpreter_of(const std::string& head) {
    if (!head.starts_with("#!")) return {};
    const std::size_t from = head.find_first_not_of(" \t", 2);
    if (from == std::string::npos) return {};
    const std::size_t to = head.find_first_of(" \t\r\n", from);
    return head.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

std::vector<std::string> child_environment() {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string_view s(*e);
        if (s.starts_with("TERM=") || s.starts_with("COLUMNS=") || s.starts_with("LINES="))
            continue;
        env.emplace_back(s);
    }
    env.emplace_back("TERM=xterm");
    env.emplace_back("COLUMNS=80");
    env.emplace_back("LINES=25");
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// The pseudo-terminal: the master for us, non-blocking; the slave for the child, 80 x 25.
bool open_pty(Fd& master, Fd& slave) {
    master = Fd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) return false;
    char name[128];
    if (::ptsname_r(master.get(), name, sizeof name) != 0) return false;
    slave = Fd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave) return false;
    winsize ws{};
    ws.ws_row = kRows;
    ws.ws_col = kCols;
    ::ioctl(master.get(), TIOCSWINSZ, &ws);
    termios t{};
    if (::tcgetattr(slave.get(), &t) == 0) {
        t.c_iflag |= IUTF8;  // the line editor erases whole characters
        ::tcsetattr(slave.get(), TCSANOW, &t);
    }
    return ::fcntl(master.get(), F_SETFL, O_NONBLOCK) == 0;
}

// The child process; one that is still there when we leave (an exception, the program's end)
// is killed with its process group and reaped, never left behind.
struct Child {
    pid_t pid = -1;
    bool reaped = false;
    Fd pidfd;  // readable once it has ended, where the kernel has them

    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid <= 0 || reaped) return;
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }

    bool ended() {
        if (reaped) return true;
        const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
        // ECHILD: whoever ignores SIGCHLD has had it reaped.
        if (r == pid || (r < 0 && errno == ECHILD)) reaped = true;
        return reaped;
    }
};

// Starts the program with the slave as its controlling terminal; the errno of a failed exec,
// 0 when it runs, or -1 when no process can be made.
int start_child(Child& child, const std::string& path, char* const* argv, char* const* envp,
                const std::string& dir, int slave) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return -1;
    const long open_max = std::clamp(::sysconf(_SC_OPEN_MAX), 256L, 65536L);
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        ::setsid();
        int tty = slave;
        if (tty < 3) tty = ::fcntl(slave, F_DUPFD, 3);
        ::ioctl(tty, TIOCSCTTY, 0);
        ::dup2(tty, 0);
        ::dup2(tty, 1);
        ::dup2(tty, 2);
        // Nothing else of ours reaches the program: every other descriptor closes at exec.
        if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            for (int fd = 3; fd < open_max; ++fd)
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int s = 1; s < NSIG; ++s)
            ::sigaction(s, &dfl, nullptr);
        if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
            // the folder has gone: the program starts where we are
        }
        sigset_t none;
        sigemptyset(&none);
        pthread_sigmask(SIG_SETMASK, &none, nullptr);
        ::execve(path.c_str(), argv, envp);
        const int e = errno;
        [[maybe_unused]] const ssize_t n = ::write(report[1], &e, sizeof e);
        ::_exit(127);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return -1;
    }
    child.pid = pid;
    int exec_error = 0;
    ssize_t n;
    while ((n = ::read(report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (n > 0) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        child.reaped = true;
        return exec_error != 0 ? exec_error : ENOEXEC;
    }
    child.pidfd = Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    return 0;
}

// The child's output into the screen, as much as is there up to the round's budget. True when
// every end of its terminal has been closed (all of the output has been read then).
bool take_output(int master, ChildScreen& screen, std::vector<char>& buf) {
    std::size_t total = 0;
    while (total < kReadBudget) {
        const ssize_t n = ::read(master, buf.data(), buf.size());
        if (n > 0) {
            screen.write(buf.data(), static_cast<std::size_t>(n));
            total += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        return true;  // EIO: hung up
    }
    return false;
}

// Keys from the keyboard buffer, and what is still to go, to the child.
void pass_keys(int master, ChildScreen& screen) {
    uint16_t k = 0;
    while (key_take(&k))
        screen.key(k);
    std::string& out = screen.output();
    while (!out.empty()) {
        const ssize_t n = ::write(master, out.data(), out.size());
        if (n > 0) {
            out.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    if (out.size() > kMaxPendingKeys) out.resize(kMaxPendingKeys);
}

void show(ChildScreen& screen) {
    screen.flush();
    bios_set_cursor_pos(display_page(), static_cast<uint8_t>(screen.row()),
                        static_cast<uint8_t>(screen.col()));
}

}  // namespace

int run_program(const char* command_line) {
    std::vector<std::string> words = split_words(command_line);
    if (words.empty()) return 0;  // an empty line runs nothing, as at the prompt
    Program program;
    if (!find_program(words[0], program)) {
        say(kNotFound.data());
        return 0;
    }
    // A diskette image is write-protected: a program cannot be handed a place on it.
    const auto write_protected = [](const std::string& word) {
        const SplitPath split = split_path(word.c_str(), false, false);
        if (split.error != kDosOk || !image_drive(split.drive)) return false;
        say((std::string(kWriteProtect.data()) + static_cast<char>('A' + split.drive)).c_str());
        return true;
    };
    std::vector<std::string> args{program.host};
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (!is_dos_path(words[i])) {
            args.push_back(argument_utf8(words[i]));
            continue;
        }
        if (write_protected(words[i])) return 0;
        std::string host = dos_host_path(words[i].c_str(), true);
        if (host.empty()) {
            const bool drive = split_path(words[i].c_str(), false, false).error == kDosInvalidDrive;
            say(drive ? kInvalidDrive.data() : kPathNotFound.data(), words[i]);
            return 0;
        }
        args.push_back(std::move(host));
    }
    const std::string head =
        program.on_image ? program.bytes.substr(0, 256) : file_head(program.host);
    if (head.starts_with("MZ") || head.starts_with("ZM")) {
        // A self-extractor unpacks into its first argument, as it would under DOS.
        const std::string where = words.size() > 1 ? words[1] : ".";
        if (write_protected(where)) return 0;
        const std::string target = dos_host_path(where.c_str(), words.size() > 1);
        if (target.empty()) {
            say(kPathNotFound.data(), words.size() > 1 ? words[1] : std::string());
        } else if (!(program.on_image ? run_self_extractor_bytes(program.bytes, target)
                                      : run_self_extractor(program.host, target))) {
            say(kDosProgram.data());
        }
        return 0;
    }
    // A host program on an image runs from a copy of its own; the program's own directory
    // is then the one it was started in (an image has no folder to work in).
    RunCopy copy;
    if (program.on_image) {
        if (!copy.make(program.name, program.bytes)) {
            say(kCannotStart.data());
            return 0;
        }
        program.host = copy.path();
        args[0] = program.host;
    }
    const std::string dir = dos_host_path(".");
    std::vector<std::string> env = child_environment();
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);

    uint16_t* page = video_memory(display_segment()) + display_page() * kPageCells;
    const Cursor at = cursor(display_page());
    std::optional<ChildScreen> emulator;
    try {
        emulator.emplace(page, video_mode() == 7, at.row, at.col);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    ChildScreen& screen = *emulator;

    Fd master, slave;
    if (!open_pty(master, slave)) return -1;
    Child child;
    const int started =
        start_child(child, program.host, argv.data(), envp.data(), dir, slave.get());
    slave = Fd();  // only the child holds it now: its end hangs the master up
    if (started < 0) return -1;
    if (started > 0) {
        switch (started) {
            case ENOENT:  // the file is there: what it needs to run is not
                say(kNoInterpreter.data(), utf8_to_cp437(interpreter_of(head)));
                break;
            case EACCES:
            case EPERM:
                say(kAccessDenied.data());
                break;
            case ENOEXEC:
                say(kNoProgram.data());
                break;
            default:
                say(kCannotStart.data());
                break;
        }
        return 0;
    }

    host().child_started();
    std::vector<char> buf(kReadChunk);
    bool hung_up = false;
    for (;;) {
        pass_keys(master.get(), screen);
        host().pump_child(hung_up ? child.pidfd.get() : master.get(), kWaitMs);
        pass_keys(master.get(), screen);
        if (!hung_up) hung_up = take_output(master.get(), screen, buf);
        show(screen);
        if (child.ended()) break;
    }
    // A grandchild may still hold the terminal: what it has written by now is shown too.
    for (int i = 0; !hung_up && i < kDrainRounds; ++i) {
        pollfd p{master.get(), POLLIN, 0};
        if (::poll(&p, 1, kWaitMs / 2) <= 0) break;
        hung_up = take_output(master.get(), screen, buf);
    }
    show(screen);
    return 0;
}

}  // namespace dos_impl

}  // namespace pc
