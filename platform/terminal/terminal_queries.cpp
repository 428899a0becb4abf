#include "platform/terminal/terminal_queries.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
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

int cursor_style_answer(std::string_view dcs) {
    if (dcs.size() < 3 || dcs.substr(1, 2) != "$r") return -2;
    const std::string_view body = dcs.substr(3);
    if (body.empty()) return dcs[0] == '0' || dcs[0] == '1' ? -1 : -2;
    if (body.size() < 2 || body.substr(body.size() - 2) != " q") return -2;
    // Terminals differ on which digit says "valid": only the content counts.
    const std::string_view n = body.substr(0, body.size() - 2);
    if (n.empty() || n.size() > 1 || n[0] < '0' || n[0] > '6') return -1;
    return n[0] - '0';
}

std::string start_questions(const StartQuestions& q) {
    std::string s;
    // The size before the request that changes it: the answer is the one to put back.
    if (q.window_size) s += kAskWindowSize;
    s += q.resize;
    if (q.cursor_style) s += kAskCursorStyle;
    if (q.charset_probe) s += kProbeCharset;
    if (q.direct_colour) s += kAskDirectColour;
    s += kAskKittyThenAttributes;
    return s;
}

bool attributes_answer_ends(int& state, char c) {
    if (c == '\x1b') {
        state = 1;
    } else if ((state == 1 && c == '[') || (state == 2 && c == '?')) {
        ++state;
    } else if (state == 3 && c == 'c') {
        state = 0;
        return true;
    } else if (state != 3 || !((c >= '0' && c <= '9') || c == ';')) {
        state = 0;
    }
    return false;
}

StartAnswers await_answers(int fd, int timeout_ms, const StartQuestions& q, Decoder& decoder,
                           std::deque<InputEvent>& early) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    StartAnswers a;
    bool answered = false, style_seen = false;
    char buf[512];
    while (!answered) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || (p.revents & (POLLERR | POLLNVAL))) break;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        decoder.feed(buf, static_cast<std::size_t>(n));
        InputEvent e;
        while (decoder.next(e)) {
            switch (e.kind) {
                case InputEvent::KittyReply:
                    a.kitty = a.kitty || !answered;
                    break;
                case InputEvent::ModeReply:
                    if (e.value == 2004 && !answered) a.paste = paste_mode(e.mode_state);
                    break;
                case InputEvent::DeviceAttributes:
                    answered = a.attributes = true;
                    break;
                case InputEvent::StringReply: {
                    if (answered) break;
                    // DECRQSS answers come in the order asked: a refusal before any other
                    // one is the cursor style's.
                    const int style = q.cursor_style ? cursor_style_answer(e.text) : -2;
                    if (style >= 0 || (style == -1 && !style_seen)) {
                        a.cursor_style = style;
                        style_seen = true;
                    } else if (q.direct_colour && direct_colour_answer(e.text) == 1) {
                        a.direct_colour = true;
                    }
                    break;
                }
                case InputEvent::PositionReply:
                    if (q.charset_probe && !answered && e.row == 2 && (e.col == 2 || e.col == 3))
                        a.probe_columns = e.col - 1;
                    break;
                case InputEvent::SizeReply:
                    if (q.window_size && !answered) a.rows = e.row, a.cols = e.col;
                    break;
                default:
                    early.push_back(e);
                    break;
            }
        }
    }
    return a;
}

}  // namespace pc::term
