// A known screen on the terminal host, and a log of what reaches the emulated PC, so that the
// host can be driven and looked at (tmux) without the installer.
//
//   termtest_prog [the options of kaldo-install]
//
// Screen: row 0 the keys below; rows 1-16 all 256 characters (row r holds 16r to 16r+15,
// five times) in all 16 x 8 colours (foreground = column / 5, background = row mod 8); row 17
// the cursor at column 40; rows 18-24 the log, scrolling:
//   KEY 1E00 286     a keystroke: BIOS scan/char in hex, the key code (char or 256 + scan)
//   SHIFT 08         the shift byte changed
//   MOUSE 10,5 1     the mouse driver's cell or buttons changed
//   SHELL 0          the result of the DOS shell
// Keys: Ctrl+Q ends with exit code 0; F12 ends as a fatal error does (a red line in row 17,
// exit code 1 through DOS function 4Ch); F11 throws an exception nobody catches; Ctrl+D runs
// the DOS shell ("command"); Ctrl+E runs the command line "dir" (RUN and its result);
// Ctrl+T sounds 440 Hz for two ticks; Ctrl+X recurses until the stack overflows.
// With TERMTEST_PIDFILE set, the process id is written to that file at start.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/pc/pc.h"
#include "platform/terminal/options.h"
#include "platform/terminal/terminal_host.h"
#include "tests/platform/terminal/stack_overflow.h"

namespace {

constexpr int kLogTop = 18, kLogBottom = 24;

uint16_t* page() {
    return pc::video_memory(pc::display_segment()) + pc::display_page() * pc::kPageCells;
}

void put_text(int row, int col, std::string_view text, uint8_t attr) {
    uint16_t* cells = page() + row * pc::kCols;
    for (std::size_t i = 0; i < text.size() && col + static_cast<int>(i) < pc::kCols; ++i)
        cells[col + i] = static_cast<uint16_t>(attr << 8 | static_cast<uint8_t>(text[i]));
}

void log_line(const std::string& text) {
    pc::bios_scroll_up(1, 0x07, kLogTop, 0, kLogBottom, pc::kCols - 1);
    put_text(kLogBottom, 0, text, 0x07);
}

std::string format(const char* fmt, int a, int b = 0, int c = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b, c);
    return buf;
}

void draw_screen() {
    uint16_t* cells = page();
    for (int i = 0; i < pc::kCols * pc::kRows; ++i)
        cells[i] = 0x0720;
    put_text(0, 0,
             " termtest  Strg+Q Ende  F12 Fehlerende  F11 Ausnahme  Strg+D Shell  Strg+T Ton  ",
             0x1F);
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < pc::kCols; ++c) {
            const uint8_t ch = static_cast<uint8_t>(r * 16 + c % 16);
            const uint8_t attr = static_cast<uint8_t>((r % 8) << 4 | c / 5);
            cells[(r + 1) * pc::kCols + c] = static_cast<uint16_t>(attr << 8 | ch);
        }
    }
    put_text(17, 30, "Cursor ->", 0x0E);
}

void tone(uint32_t hz, uint32_t ticks) {
    const uint32_t divisor = 1193180 / hz;
    pc::port_out(0x61, pc::port_in(0x61) | 0x03);
    pc::port_out(0x43, 0xB6);
    pc::port_out(0x42, divisor & 0xFF);
    pc::port_out(0x42, (divisor >> 8) & 0xFF);
    uint32_t start = 0, now = 0;
    pc::bios_get_ticks(&start);
    do {
        pc::bios_get_ticks(&now);
    } while (now - start < ticks && now >= start);
    pc::port_out(0x61, pc::port_in(0x61) & ~0x03);
}

int entry(int, char**) {
    pc::dos_putenv("PROMPT=[Shell verlassen mit EXIT]$_$p$g");
    draw_screen();
    pc::bios_set_cursor_shape(6, 7);
    pc::bios_set_cursor_pos(0, 17, 40);

    // The pointer as the installer sets it up: character 178 in red, at the top left.
    pc::MouseRegs r;
    pc::int33(r);
    const bool mouse = r.ax != 0;
    if (mouse) {
        r = {};
        r.ax = 10;
        r.dx = pc::video_mode() == 7 ? 0x0CB2 : 0x04B2;
        pc::int33(r);
        r = {};
        r.ax = 4;
        pc::int33(r);
        r = {};
        r.ax = 1;
        pc::int33(r);
    }

    int shift = -1, mouse_col = -1, mouse_row = -1, buttons = -1;
    for (;;) {
        uint32_t ticks = 0;
        pc::bios_get_ticks(&ticks);
        const uint8_t s = pc::bios_shift_state();
        if (s != shift) {
            if (shift >= 0) log_line(format("SHIFT %02X", s));
            shift = s;
        }
        if (mouse) {
            r = {};
            r.ax = 3;
            pc::int33(r);
            const int col = r.cx / 8, row = r.dx / 8, b = r.bx & 3;
            if (col != mouse_col || row != mouse_row || b != buttons) {
                if (buttons >= 0) log_line(format("MOUSE %d,%d %d", col, row, b));
                mouse_col = col;
                mouse_row = row;
                buttons = b;
            }
        }
        uint16_t key = 0;
        if (!pc::bios_key_peek(&key)) continue;
        key = pc::bios_key_read();
        const int code = (key & 0xFF) != 0 ? (key & 0xFF) : 256 + (key >> 8);
        log_line(format("KEY %04X %d", key, code));
        switch (key) {
            case 0x1011:  // Ctrl+Q
                return 0;
            case 0x8600:  // F12
                put_text(17, 0, " FEHLER termtest: F12 - Ende mit Code 1 ", 0x4F);
                pc::bios_scroll_up(0, 0x07, kLogTop, 0, kLogBottom, pc::kCols - 1);
                pc::bios_set_cursor_pos(0, 18, 0);
                pc::dos_exit(1);
            case 0x8500:  // F11
                throw std::runtime_error("termtest: F11");
            case 0x2004:  // Ctrl+D
                log_line(format("SHELL %d", pc::dos_system("command")));
                break;
            case 0x1205:  // Ctrl+E
                log_line(format("RUN %d", pc::dos_system("dir")));
                break;
            case 0x2D18:  // Ctrl+X
                return static_cast<int>(kaldo_test::overflow_stack());
            case 0x1414:  // Ctrl+T
                tone(440, 2);
                log_line("TONE 440");
                break;
            default:
                break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    pc::Options options;
    std::string message;
    if (pc::parse_options(argc, argv, options, message) != 0) {
        std::fprintf(stderr, "termtest_prog: %s\n", message.c_str());
        return 2;
    }
    if (const char* pidfile = std::getenv("TERMTEST_PIDFILE")) {
        if (FILE* f = std::fopen(pidfile, "w")) {
            std::fprintf(f, "%ld\n", static_cast<long>(getpid()));
            std::fclose(f);
        }
    }
    return pc::run_on_terminal(options, entry, argc, argv);
}
