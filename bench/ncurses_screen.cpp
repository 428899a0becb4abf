// The peer that side_by_side measures the program against: an ncurses program that draws the
// screens the program showed, cell for cell, and sends what ncurses makes of each change.
//
//   ncurses_screen SCREENS
//
// SCREENS holds one or more screens of 25 x 80 cells (side_by_side writes it). The first is
// drawn at once; "n" draws the next one over it, "q" ends.
#include <curses.h>
#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/screen_cells.h"

namespace {

using bench::Cell;

// The colour of a cell as ncurses numbers it: -1 the terminal's default, else the index, or
// the RGB value on a terminal of direct colours (TERM=xterm-direct).
int colour(int32_t c) {
    if (c >= 0 && (c & bench::kDirect)) return c & 0xFFFFFF;
    return c < 0 || c > 255 ? -1 : c;
}

void draw(const Cell* cells) {
    for (int y = 0; y < bench::kRows; ++y) {
        for (int x = 0; x < bench::kCols; ++x) {
            const Cell& c = cells[y * bench::kCols + x];
            attr_t a = A_NORMAL;
            if (c.flags & bench::kBold) a |= A_BOLD;
            if (c.flags & bench::kUnderline) a |= A_UNDERLINE;
            if (c.flags & bench::kBlink) a |= A_BLINK;
            if (c.flags & bench::kReverse) a |= A_REVERSE;
            const int pair = alloc_pair(colour(c.fg), colour(c.bg));
            wchar_t text[2] = {static_cast<wchar_t>(c.cp ? c.cp : ' '), 0};
            cchar_t cc;
            setcchar(&cc, text, a, static_cast<short>(pair), nullptr);
            mvadd_wch(y, x, &cc);  // the last cell may report an error: it is drawn all the same
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ncurses_screen SCREENS\n");
        return 2;
    }
    std::vector<Cell> cells;
    const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    Cell block[bench::kCells];
    while (::read(fd, block, sizeof block) == static_cast<ssize_t>(sizeof block))
        cells.insert(cells.end(), block, block + bench::kCells);
    ::close(fd);
    if (cells.empty()) return 1;

    std::setlocale(LC_ALL, "");
    initscr();
    raw();
    noecho();
    curs_set(0);
    start_color();
    use_default_colors();
    draw(cells.data());
    refresh();
    std::size_t next = 1;
    for (;;) {
        const int key = getch();
        if (key == 'q' || key == ERR) break;
        if (key == 'n' && next * bench::kCells < cells.size()) {
            draw(cells.data() + next++ * bench::kCells);
            refresh();
        }
    }
    endwin();
    return 0;
}
