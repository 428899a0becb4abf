// The short German notice shown instead of the screen while the terminal is smaller than
// 80 x 25: its text, wrapped or shortened to fit and centred.
#pragma once

#include <string>
#include <vector>

namespace pc::term {

struct NoticeLine {
    int row = 0, col = 0;  // where the line starts on the terminal, 0-based
    std::string text;      // UTF-8, one column a code point
};

// The lines of the notice for a terminal of cols x rows: the longest text that fits, the line
// that says input is ignored where there is room for it too. None when cols or rows is 0.
std::vector<NoticeLine> too_small_notice(int cols, int rows);

}  // namespace pc::term
