// A known screen on the terminal host that runs a child program on a key, so that the runner
// can be seen at work in tmux.
//
//   CHILDTEST_LINE='C:\KIND.EXE ...' childtest_prog [the options of kaldo-install]
//
// Screen: row 0 a title, the cursor at row 3. Ctrl+R runs CHILDTEST_LINE through DOS and puts
// "RUN n" (its result) into row 24; any other key is logged as "KEY xxxx" in row 23; Ctrl+Q
// ends with exit code 0.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/pc/cp437.h"
#include "platform/pc/pc.h"
#include "platform/terminal/options.h"
#include "platform/terminal/terminal_host.h"

namespace {

void put_text(int row, std::string_view text, uint8_t attr) {
    uint16_t* cells = pc::video_memory(pc::display_segment()) +
                      pc::display_page() * pc::kPageCells + row * pc::kCols;
    for (int x = 0; x < pc::kCols; ++x) {
        const uint8_t ch = x < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[x]) : ' ';
        cells[x] = static_cast<uint16_t>(attr << 8 | ch);
    }
}

int entry(int, char**) {
    put_text(0, " childtest  Strg+R Kind starten  Strg+Q Ende", 0x1F);
    pc::bios_set_cursor_pos(0, 3, 0);
    for (;;) {
        const uint16_t key = pc::bios_key_read();
        char text[32];
        if (key == 0x1011) return 0;  // Ctrl+Q
        if (key == 0x1312) {          // Ctrl+R
            const char* line = std::getenv("CHILDTEST_LINE");
            const int result = pc::dos_system(pc::utf8_to_cp437(line ? line : "").c_str());
            std::snprintf(text, sizeof text, "RUN %d", result);
            put_text(24, text, 0x07);
            continue;
        }
        std::snprintf(text, sizeof text, "KEY %04X", key);
        put_text(23, text, 0x07);
    }
}

}  // namespace

int main(int argc, char** argv) {
    pc::Options options;
    std::string message;
    if (pc::parse_options(argc, argv, options, message) != 0) {
        std::fprintf(stderr, "childtest_prog: %s\n", message.c_str());
        return 2;
    }
    return pc::run_on_terminal(options, entry, argc, argv);
}
