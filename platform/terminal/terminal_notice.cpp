#include "platform/terminal/terminal_notice.h"

#include <algorithm>
#include <string_view>

namespace pc::term {

namespace {

// Code points in the notice (one column each).
int text_width(std::string_view s) {
    int n = 0;
    for (const char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Splits s after `width` columns.
std::size_t byte_index_of_column(std::string_view s, int width) {
    std::size_t i = 0;
    for (int col = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (col == width) break;
            ++col;
        }
    }
    return i;
}

// In the notice texts a non-breaking blank; shown as a blank.
constexpr char kGlue = '\x01';

// Lines of at most `cols` columns, broken at blanks; a word too wide is broken at its glued
// blanks, then cut.
std::vector<std::string> wrap_text(std::string_view text, int cols) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i <= text.size();) {
        std::size_t sp = text.find(' ', i);
        if (sp == std::string_view::npos) sp = text.size();
        std::string_view word = text.substr(i, sp - i);
        if (text_width(word) > cols) {
            for (std::size_t j = 0; j <= word.size();) {
                std::size_t g = word.find(kGlue, j);
                if (g == std::string_view::npos) g = word.size();
                words.emplace_back(word.substr(j, g - j));
                j = g + 1;
            }
        } else {
            words.emplace_back(word);
        }
        i = sp + 1;
    }
    std::vector<std::string> lines;
    std::string line;
    for (std::string word : words) {
        while (text_width(word) > cols) {
            if (!line.empty()) lines.push_back(std::move(line)), line.clear();
            const std::size_t cut = byte_index_of_column(word, cols);
            lines.push_back(word.substr(0, cut));
            word.erase(0, cut);
        }
        if (word.empty()) continue;
        if (line.empty()) {
            line = word;
        } else if (text_width(line) + 1 + text_width(word) <= cols) {
            line += ' ' + word;
        } else {
            lines.push_back(std::move(line));
            line = word;
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    for (std::string& l : lines)
        std::replace(l.begin(), l.end(), kGlue, ' ');
    return lines;
}

}  // namespace

std::vector<NoticeLine> too_small_notice(int cols, int rows) {
    std::vector<NoticeLine> out;
    if (cols <= 0 || rows <= 0) return out;
    // "(jetzt 80 x 24)." and "80 x 25" break only where nothing else fits.
    const std::string now = std::to_string(cols) + "\x01\u00D7\x01" + std::to_string(rows) + ").";
    const std::string need =
        "80\x01\u00D7\x01"
        "25";
    const std::string de = "Das Fenster ist zu klein: mindestens " + need +
                           " Zeichen werden gebraucht (jetzt\x01" + now;
    const std::string en =
        "The window is too small: at least " + need + " characters are needed (now\x01" + now;
    // The host drops input meanwhile, but for Ctrl+C, which ends the program.
    const std::string de_input =
        "Eingaben werden ignoriert, bis das Fenster gro\u00DF genug ist; Strg+C beendet das "
        "Programm.";
    const std::string en_input =
        "Input is ignored until the window is large enough; Ctrl+C ends the program.";
    const std::string de_short = "Zu klein: mindestens " + need + " Zeichen (jetzt\x01" + now;
    const std::string en_short = "Too small: at least " + need + " characters (now\x01" + now;
    const std::string quit =
        "Strg+C:\x01"
        "Ende / Ctrl+C:\x01quit";
    // From the whole notice in both languages down to the size alone: the first that fits.
    const std::vector<std::vector<std::string>> forms = {
        {de, de_input, "", en, en_input},
        {de, de_input, en, en_input},
        {de, en, quit},
        {de_short, en_short, quit},
        {de_short, quit},
        {de_short},
        {"Mindestens " + need + " Zeichen"},
        {need},
    };
    std::vector<std::string> lines;
    for (const auto& form : forms) {
        lines.clear();
        for (const std::string& paragraph : form) {
            if (paragraph.empty()) {
                lines.emplace_back();
                continue;
            }
            for (std::string& l : wrap_text(paragraph, cols))
                lines.push_back(std::move(l));
        }
        if (int(lines.size()) <= rows) break;
    }
    if (int(lines.size()) > rows) lines.resize(std::size_t(rows));
    const int top = (rows - int(lines.size())) / 2;
    for (std::string& line : lines) {
        const int width = text_width(line);
        out.push_back({top + int(out.size()), (cols - width) / 2, std::move(line)});
    }
    return out;
}

}  // namespace pc::term
