// The notice shown instead of the screen while the terminal is smaller than 80 x 25, in German
// and English: its text, wrapped or shortened to fit and centred.
#pragma once

#include <string>
#include <vector>

namespace pc::term {

struct NoticeLine {
    int row = 0, col = 0;  // where the line starts on the terminal, 0-based
    std::string text;      // UTF-8, one column a code point
};

// The lines of the notice for a terminal of cols x rows: the longest form that fits (the size
// needed, that input is ignored but Ctrl+C ends the program, in both languages), down to the
// size alone. An empty line is a gap. None when cols or rows is 0.
std::vector<NoticeLine> too_small_notice(int cols, int rows);

}  // namespace pc::term
