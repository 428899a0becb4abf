// A screen as side_by_side saw it on its terminal, for the ncurses peer to draw the same.
#pragma once

#include <cstdint>

namespace bench {

constexpr int kRows = 25, kCols = 80, kCells = kRows * kCols;

enum : uint8_t { kBold = 1, kUnderline = 2, kBlink = 4, kReverse = 8 };
constexpr int32_t kDirect = 1 << 24;  // with a colour of 24 bits

struct Cell {
    uint32_t cp;  // the character, 0 for a cell never written
    int32_t fg;   // -1 the default colour, 0-255 an index, kDirect | RGB
    int32_t bg;
    uint8_t flags;
};

}  // namespace bench
