#include "platform/terminal/terminal_queries.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace pc::term {

PasteMode paste_mode(int mode_state) {
    return mode_state == 1 || mode_state == 3   ? PasteMode::On
           : mode_state == 2 || mode_state == 4 ? PasteMode::Off
                                                : PasteMode::Unknown;
}

int direct_colour_answer(std::string_view dcs) {
    // XTGETTCAP: 1 + r then the name in hex, = and the value when the terminal has it;
    // 0 + r when it does not.
    static constexpr std::string_view kRgb = "524742";
    if (dcs.size() >= 3 && dcs.substr(1, 2) == "+r") {
        const std::string_view rest = dcs.substr(3);
        const std::string_view name = rest.substr(0, rest.find('='));
        if (name.size() != kRgb.size() ||
            !std::equal(name.begin(), name.end(), kRgb.begin(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) == b;
            }))
            return -1;
        return dcs[0] == '1' ? 1 : dcs[0] == '0' ? 0 : -1;
    }
    // DECRQSS of SGR: 1 $ r and the attributes with m at the end, 0 $ r when refused (not all
    // terminals agree on which digit means which, so only the content counts).
    if (dcs.size() >= 3 && dcs.substr(1, 2) == "$r") {
        if (dcs.back() != 'm') return dcs[0] == '0' || dcs[0] == '1' ? 0 : -1;
        // The parameters, ; and : alike; 48, 2, perhaps an empty colour space, 1, 2, 3.
        std::vector<std::string_view> p;
        const std::string_view body = dcs.substr(3, dcs.size() - 4);
        std::size_t i = 0;
        for (;;) {
            const std::size_t sep = body.find_first_of(";:", i);
            p.push_back(body.substr(i, sep == std::string_view::npos ? sep : sep - i));
            if (sep == std::string_view::npos) break;
            i = sep + 1;
        }
        for (std::size_t k = 0; k + 4 < p.size(); ++k) {
            if (p[k] != "48" || p[k + 1] != "2") continue;
            std::size_t c = k + 2;
            if (p[c].empty() && c + 3 < p.size()) ++c;  // 48:2::r:g:b
            if (c + 2 < p.size() && p[c] == "1" && p[c + 1] == "2" && p[c + 2] == "3") return 1;
        }
        return 0;
    }
    return -1;
}

}  // namespace pc::term
