#include "platform/terminal/terminal_input.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/terminal/terminal_keys.h"

namespace pc::term {

using namespace keys;

namespace {

constexpr char kEsc = 0x1B;

// Parameter values saturate here, so huge numbers neither overflow nor wrap.
constexpr int64_t kParamMax = 0x7FFFFFFF;

// CSI parameters: fields split by ';', sub-fields by ':'; -1 where a value is missing.
using Fields = std::vector<std::vector<int>>;

bool parse_fields(std::string_view s, Fields& out) {
    out.assign(1, std::vector<int>(1, -1));
    int64_t value = -1;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            value = std::min<int64_t>((value < 0 ? 0 : value) * 10 + (c - '0'), kParamMax);
        } else if (c == ';' || c == ':') {
            out.back().back() = static_cast<int>(value);
            value = -1;
            if (c == ';') {
                out.emplace_back(1, -1);
            } else {
                out.back().push_back(-1);
            }
        } else {
            return false;
        }
    }
    out.back().back() = static_cast<int>(value);
    return true;
}

int field(const Fields& f, std::size_t i, std::size_t sub = 0, int fallback = -1) {
    if (i >= f.size() || sub >= f[i].size() || f[i][sub] < 0) return fallback;
    return f[i][sub];
}

bool no_params(const Fields& f) {
    return f.size() == 1 && f[0].size() == 1 && f[0][0] < 0;
}

}  // namespace

bool rxvt_family(const char* term) {
    return term != nullptr && std::string_view(term).find("rxvt") != std::string_view::npos;
}

void Decoder::feed(const char* data, std::size_t size) {
    buffer_.append(data, size);
    decode(false);
}

bool Decoder::next(InputEvent& out) {
    if (events_.empty()) return false;
    out = events_.front();
    events_.pop_front();
    return true;
}

bool Decoder::waiting() const {
    return !buffer_.empty() || skip_ != Skip::None;
}

void Decoder::timeout() {
    if (skip_ != Skip::None) {
        // What is left belongs to the sequence being dropped.
        skip_ = Skip::None;
        dcs_.clear();
        buffer_.clear();
        return;
    }
    decode(true);
    buffer_.clear();
}

void Decoder::clear() {
    buffer_.clear();
    events_.clear();
    skip_ = Skip::None;
    dcs_.clear();
    buttons_ = 0;
    live_ = Mods{};
    sides_ = 0;
    caps_ = num_ = false;
}

void Decoder::decode(bool at_timeout) {
    std::size_t pos = 0;
    while (pos < buffer_.size()) {
        if (skip_ != Skip::None) {
            const std::size_t n = skip(pos);
            if (n == 0 && skip_ != Skip::None) break;
            pos += n;
            continue;
        }
        const std::size_t n = decode_one(pos, at_timeout);
        if (n == 0) break;
        pos += n;
    }
    buffer_.erase(0, pos);
}

// Dropping an overlong CSI/SS3 (up to its final byte) or a string sequence (up to ST or BEL).
std::size_t Decoder::skip(std::size_t pos) {
    std::size_t i = pos;
    if (skip_ == Skip::Csi) {
        for (; i < buffer_.size(); ++i) {
            const auto b = static_cast<unsigned char>(buffer_[i]);
            if (b >= 0x20 && b <= 0x3F) continue;
            skip_ = Skip::None;
            return i - pos + (b >= 0x40 && b <= 0x7E ? 1 : 0);
        }
        return i - pos;
    }
    const bool keep = skip_ == Skip::Dcs;
    for (; i < buffer_.size(); ++i) {
        const char b = buffer_[i];
        const bool st = b == kEsc && i + 1 < buffer_.size() && buffer_[i + 1] == '\\';
        if (b == 0x07 || st) {
            skip_ = Skip::None;
            if (keep && !dcs_long_) {
                InputEvent e;
                e.kind = InputEvent::StringReply;
                e.text = std::move(dcs_);
                events_.push_back(std::move(e));
            }
            dcs_.clear();
            return i + (st ? 2 : 1) - pos;
        }
        if (b == kEsc) {
            if (i + 1 == buffer_.size()) return i - pos;  // ST may be split
            skip_ = Skip::None;
            dcs_.clear();
            // Terminal replies hold no other ESC: a new sequence starts here (and the string
            // cut short is dropped).
            return i - pos;
        }
        if (keep) {
            if (dcs_.size() < kMaxSequence)
                dcs_ += b;
            else
                dcs_long_ = true;
        }
    }
    return i - pos;
}

std::size_t Decoder::decode_one(std::size_t pos, bool at_timeout) {
    const auto b = static_cast<unsigned char>(buffer_[pos]);
    if (b == kEsc) return escape(pos, at_timeout);
    if (b < 0x20 || b == 0x7F) {
        Mods mods;
        key(control_keystroke(b, Mods{}, mods), mods);
        return 1;
    }
    if (b < 0x80) {
        key(pc_char_keystroke(b, Mods{}), Mods{});
        return 1;
    }
    const std::size_t n = text(pos, false);
    if (n == 0 && at_timeout) return buffer_.size() - pos;
    return n;
}

std::size_t Decoder::escape(std::size_t pos, bool at_timeout) {
    const std::size_t size = buffer_.size();
    Mods alt;
    alt.alt = true;
    if (pos + 1 == size) {
        if (!at_timeout) return 0;
        key(pc_keystroke(PcKey::Escape, Mods{}), Mods{});
        return 1;
    }
    const auto c = static_cast<unsigned char>(buffer_[pos + 1]);
    switch (c) {
        case '[':
            return csi(pos + 2, pos, false, at_timeout);
        case 'O':
            return ss3(pos + 2, pos, false, at_timeout);
        case ']':
        case 'P': {
            // OSC and DCS replies start with a parameter; otherwise it is Alt+] / Alt+P.
            if (pos + 2 == size && !at_timeout) return 0;
            if (pos + 2 < size) {
                const auto d = static_cast<unsigned char>(buffer_[pos + 2]);
                if (c == ']' ? (d >= '0' && d <= '9') : (d >= 0x30 && d <= 0x3F)) {
                    skip_ = c == 'P' ? Skip::Dcs : Skip::String;
                    dcs_.clear();
                    dcs_long_ = false;
                    return 2;
                }
            }
            key(pc_char_keystroke(c, alt), alt);
            return 2;
        }
        case kEsc: {
            if (pos + 2 == size && !at_timeout) return 0;
            if (pos + 2 < size && (buffer_[pos + 2] == '[' || buffer_[pos + 2] == 'O')) {
                // The rxvt family sends Alt with a sequence key as ESC before the sequence;
                // elsewhere that is Esc and the key in one packet (typed quickly, over ssh).
                if (!rxvt_) {
                    key(pc_keystroke(PcKey::Escape, Mods{}), Mods{});
                    return 1;
                }
                if (buffer_[pos + 2] == '[') return csi(pos + 3, pos, true, at_timeout);
                return ss3(pos + 3, pos, true, at_timeout);
            }
            key(pc_keystroke(PcKey::Escape, alt), alt);
            return 2;
        }
        case 0x09: {
            // The Linux console's Shift+Tab.
            Mods shift;
            shift.shift = true;
            key(pc_keystroke(PcKey::Tab, shift), shift);
            return 2;
        }
        default:
            break;
    }
    if (c < 0x20 || c == 0x7F) {
        Mods mods;
        key(control_keystroke(c, alt, mods), mods);
        return 2;
    }
    if (c < 0x80) {
        key(pc_char_keystroke(c, alt), alt);
        return 2;
    }
    const std::size_t n = text(pos + 1, true);
    if (n == 0) return at_timeout ? size - pos : 0;
    return n + 1;
}

// ESC and an introducer alone, on the timeout: Alt with that character.
void Decoder::alt_key(char ch) {
    Mods a;
    a.alt = true;
    key(pc_char_keystroke(static_cast<uint8_t>(ch), a), a);
}

std::size_t Decoder::csi(std::size_t pos, std::size_t start, bool alt, bool at_timeout) {
    const std::size_t size = buffer_.size();
    if (pos == size) {
        if (!at_timeout) return 0;
        if (!alt) alt_key('[');
        return pos - start;
    }
    Mods extra;
    extra.alt = alt;
    const char first = buffer_[pos];
    if (first == '[') {
        // Linux console F1..F5: CSI [ A..E.
        if (pos + 1 == size) return at_timeout ? size - start : 0;
        const char f = buffer_[pos + 1];
        if (f >= 'A' && f <= 'E') {
            const auto fkey = static_cast<PcKey>(static_cast<int>(PcKey::F1) + (f - 'A'));
            key(pc_keystroke(fkey, extra), extra);
            return pos + 2 - start;
        }
        const auto fb = static_cast<unsigned char>(f);
        return pos - start + (fb >= 0x20 && fb <= 0x7E ? 2 : 1);
    }
    if (first == 'M') {
        // X10/normal mouse encoding: three raw bytes follow.
        if (pos + 4 > size) return at_timeout ? size - start : 0;
        const auto* p = reinterpret_cast<const unsigned char*>(buffer_.data() + pos + 1);
        if (p[0] >= 32) mouse(p[0] - 32, p[1] - 32, p[2] - 32, false);
        return pos + 4 - start;
    }
    const bool priv = first == '<' || first == '=' || first == '>' || first == '?';
    bool intermediates = false;
    std::size_t intermediate_at = 0;
    for (std::size_t i = pos; i < size; ++i) {
        if (i - start >= kMaxSequence) {
            skip_ = Skip::Csi;
            return i - start;
        }
        const auto b = static_cast<unsigned char>(buffer_[i]);
        if (b >= 0x30 && b <= 0x3F && !intermediates) continue;
        if (b == '$' && !priv && !intermediates) {
            // rxvt uses $ as a final byte (Shift with an editing or function key).
            finish_csi(std::string_view(buffer_).substr(pos, i - pos), '$', alt);
            return i + 1 - start;
        }
        if (b >= 0x20 && b <= 0x2F) {
            if (!intermediates) intermediate_at = i;
            intermediates = true;
            continue;
        }
        if (b >= 0x40 && b <= 0x7E) {
            // Keys and the replies we know have no intermediates, but for the DECRQM answer.
            if (!intermediates) {
                finish_csi(std::string_view(buffer_).substr(pos, i - pos), static_cast<char>(b),
                           alt);
            } else if (first == '?' && b == 'y' && buffer_[intermediate_at] == '$' &&
                       intermediate_at + 1 == i) {
                mode_reply(std::string_view(buffer_).substr(pos + 1, intermediate_at - pos - 1));
            }
            return i + 1 - start;
        }
        if (b >= 0x30 && b <= 0x3F) continue;  // parameter after an intermediate: dropped
        // A control byte or ESC cuts the sequence short: drop it, keep the byte.
        return i - start;
    }
    return at_timeout ? size - start : 0;
}

std::size_t Decoder::ss3(std::size_t pos, std::size_t start, bool alt, bool at_timeout) {
    const std::size_t size = buffer_.size();
    if (pos == size) {
        if (!at_timeout) return 0;
        if (!alt) alt_key('O');
        return pos - start;
    }
    for (std::size_t i = pos; i < size; ++i) {
        if (i - start >= kMaxSequence) {
            skip_ = Skip::Csi;
            return i - start;
        }
        const auto b = static_cast<unsigned char>(buffer_[i]);
        if (b >= 0x30 && b <= 0x3F) continue;
        if (b < 0x40 || b > 0x7E) return i - start;
        Fields f;
        if (parse_fields(std::string_view(buffer_).substr(pos, i - pos), f)) {
            // Konsole sends the modifier as the only parameter (SS3 2 P = Shift+F1).
            Mods mods = mods_of(f.size() >= 2 ? field(f, 1) : field(f, 0));
            mods.alt = mods.alt || alt;
            const char fb = static_cast<char>(b);
            PcKey k = letter_key(fb);
            if (fb == 'M') k = PcKey::Enter;
            if (k == PcKey::None) {
                k = rxvt_arrow(fb);
                if (k != PcKey::None) mods.ctrl = true;
            }
            if (k != PcKey::None) {
                key(pc_keystroke(k, mods), mods);
            } else if (const char ch = keypad_char(fb)) {
                Mods none;
                none.alt = alt;
                key(pc_char_keystroke(static_cast<uint8_t>(ch), none), none);
            }
        }
        return i + 1 - start;
    }
    return at_timeout ? size - start : 0;
}

std::size_t Decoder::text(std::size_t pos, bool alt) {
    const std::size_t size = buffer_.size();
    const auto b0 = static_cast<unsigned char>(buffer_[pos]);
    std::size_t need;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 3;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 4;
    } else {
        return 1;  // a stray continuation byte, an overlong lead or beyond U+10FFFF
    }
    char32_t cp = b0 & (0x7F >> need);
    for (std::size_t k = 1; k < need; ++k) {
        if (pos + k >= size) return 0;
        const auto b = static_cast<unsigned char>(buffer_[pos + k]);
        unsigned char lo = 0x80, hi = 0xBF;
        if (k == 1) {
            // No overlong forms, no surrogates, nothing beyond U+10FFFF.
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        }
        if (b < lo || b > hi) return k;  // drop what was read, decode this byte afresh
        cp = (cp << 6) | (b & 0x3F);
    }
    Mods mods;
    mods.alt = alt;
    key(char_keystroke(cp, mods), mods);
    return need;
}

void Decoder::finish_csi(std::string_view body, char final_byte, bool alt) {
    const char prefix = body.empty() ? 0 : body[0];
    const bool priv = prefix == '<' || prefix == '=' || prefix == '>' || prefix == '?';
    Fields f;
    if (!parse_fields(priv ? body.substr(1) : body, f)) return;

    if (priv) {
        if (prefix == '<' && (final_byte == 'M' || final_byte == 'm') && f.size() == 3 &&
            field(f, 0) >= 0 && field(f, 1) >= 0 && field(f, 2) >= 0) {
            mouse(field(f, 0), field(f, 1), field(f, 2), final_byte == 'm');
        } else if (prefix == '?' && final_byte == 'u') {
            InputEvent e;
            e.kind = InputEvent::KittyReply;
            e.value = field(f, 0, 0, 0);
            events_.push_back(e);
        } else if (prefix == '?' && final_byte == 'c') {
            InputEvent e;
            e.kind = InputEvent::DeviceAttributes;
            events_.push_back(e);
        }
        return;
    }

    Mods extra;
    extra.alt = alt;
    switch (final_byte) {
        case 't':
            if (field(f, 0) == 8 && f.size() == 3) {
                InputEvent e;
                e.kind = InputEvent::SizeReply;
                e.row = static_cast<uint16_t>(std::min(field(f, 1, 0, 0), 0xFFFF));
                e.col = static_cast<uint16_t>(std::min(field(f, 2, 0, 0), 0xFFFF));
                events_.push_back(e);
            }
            return;
        case 'M':
            // urxvt's decimal encoding (mode 1015): CSI b+32 ; x ; y M.
            if (f.size() == 3 && field(f, 0) >= 32 && field(f, 1) >= 0 && field(f, 2) >= 0) {
                mouse(field(f, 0) - 32, field(f, 1), field(f, 2), false);
            }
            return;
        case 'u':
            kitty_key(f, alt);
            return;
        case 'Z': {
            Mods mods = merged(mods_of(field(f, 1)), extra);
            mods.shift = true;
            key(pc_keystroke(PcKey::Tab, mods), mods);
            return;
        }
        case 'a':
        case 'b':
        case 'c':
        case 'd':
            if (no_params(f)) {
                Mods mods = extra;
                mods.shift = true;
                key(pc_keystroke(rxvt_arrow(final_byte), mods), mods);
            }
            return;
        case '~':
        case '^':
        case '$':
        case '@': {
            const int n = field(f, 0);
            if (n == 27 && f.size() >= 3) {
                // xterm's modifyOtherKeys and tmux's extended keys: CSI 27 ; m ; code ~.
                Fields k{{field(f, 2)}, {field(f, 1)}};
                kitty_key(k, alt);
                return;
            }
            Mods mods = extra;
            const PcKey k = tilde_key(n, mods);
            if (k == PcKey::None) return;
            if (final_byte == '~') {
                functional_key(k, mods, f);
                return;
            }
            if (final_byte == '^' || final_byte == '@') mods.ctrl = true;
            if (final_byte == '$' || final_byte == '@') mods.shift = true;
            key(pc_keystroke(k, mods), mods);
            return;
        }
        default:
            break;
    }
    const PcKey k = final_byte == 'G' ? PcKey::KeypadCentre : letter_key(final_byte);
    if (k == PcKey::None) return;
    // A cursor position report looks like F3 with modifiers; only row 1 can be a key.
    if (final_byte == 'R' && !no_params(f) && (field(f, 0) != 1 || field(f, 1, 0, 0) < 2)) {
        if (f.size() == 2 && field(f, 0) > 1 && field(f, 1) > 0) {
            InputEvent e;
            e.kind = InputEvent::PositionReply;
            e.row = static_cast<uint16_t>(std::min(field(f, 0), 0xFFFF));
            e.col = static_cast<uint16_t>(std::min(field(f, 1), 0xFFFF));
            events_.push_back(e);
        }
        return;
    }
    functional_key(k, extra, f);
}

// CSI ? mode ; state $ y.
void Decoder::mode_reply(std::string_view body) {
    Fields f;
    if (!parse_fields(body, f) || f.size() != 2 || field(f, 0) < 0) return;
    InputEvent e;
    e.kind = InputEvent::ModeReply;
    e.value = field(f, 0);
    e.mode_state = field(f, 1, 0, 0);
    events_.push_back(e);
}

// A key of the cursor block or an F-key in the xterm form: CSI [1|n] ; m[:event] final.
void Decoder::functional_key(PcKey k, Mods mods, const Fields& f) {
    const int m = field(f, 1, 0, 1);
    const int event = field(f, 1, 1, 1);
    if (kitty_) {
        kitty_report(k, 0, m, event);
        return;
    }
    if (event == 3) return;
    mods = merged(mods, mods_of(m));
    key(pc_keystroke(k, mods), mods);
}

void Decoder::kitty_key(const Fields& f, bool alt) {
    const int code = field(f, 0);
    // Control codes are never key codes (Ctrl+a is 97 with Ctrl), except the four kitty names.
    if (code < 0 || (code < 32 && code != 8 && code != 9 && code != 13 && code != 27)) return;
    const int m = field(f, 1, 0, 1);
    const int event = field(f, 1, 1, 1);

    if (code >= 57441 && code <= 57454) {
        if (kitty_) modifier_key(code, m, event);
        return;
    }

    PcKey k;
    char ch;
    if (kitty_functional(code, k, ch)) {
        if (k == PcKey::None && ch == 0) {
            if (kitty_) kitty_report(PcKey::None, 0, m, event);
            return;
        }
        if (k != PcKey::None) {
            if (kitty_) {
                kitty_report(k, 0, m, event);
            } else if (event != 3) {
                Mods mods = mods_of(m);
                mods.alt = mods.alt || alt;
                key(pc_keystroke(k, mods), mods);
            }
            return;
        }
    }

    // A text key: the code is the key without Shift; the text, where sent, is what it types.
    const bool caps = ((m > 0 ? m - 1 : 0) & 64) != 0;
    Mods mods = mods_of(m);
    mods.alt = mods.alt || alt;
    std::vector<char32_t> typed;
    if (ch != 0) {
        typed.push_back(static_cast<unsigned char>(ch));
    } else if (mods.ctrl || mods.alt) {
        typed.push_back(static_cast<char32_t>(code));
    } else if (f.size() >= 3 && field(f, 2) > 0) {
        for (int cp : f[2]) {
            if (cp > 0) typed.push_back(static_cast<char32_t>(cp));
        }
    } else {
        char32_t cp = static_cast<char32_t>(code);
        if (mods.shift)
            cp = field(f, 0, 1) > 0 ? static_cast<char32_t>(field(f, 0, 1)) : us_shifted(cp);
        if (caps && is_letter(cp)) cp = other_case(cp);
        typed.push_back(cp);
    }
    Mods char_mods;
    char_mods.ctrl = mods.ctrl;
    char_mods.alt = mods.alt;
    if (typed.empty()) typed.push_back(0);
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const char32_t cp = typed[i];
        const uint16_t ks = cp > 0 && cp <= 0x10FFFF ? char_keystroke(cp, char_mods) : 0;
        if (kitty_) {
            kitty_report(PcKey::None, ks, m, event);
        } else if (event != 3) {
            key(ks, mods);
        }
    }
}

// A kitty report of a key that is not a modifier: the modifiers it carries are the ones down.
void Decoder::kitty_report(PcKey k, uint16_t keystroke, int m, int event) {
    const bool changed = set_live(m, 0);
    if (k != PcKey::None) keystroke = pc_keystroke(k, live_);
    if (event != 3 && keystroke != 0) {
        live_key(keystroke);
    } else if (changed) {
        modifiers_changed();
    }
}

void Decoder::modifier_key(int code, int m, int event) {
    if (set_live(m, kitty_modifier_side(code), event != 3)) modifiers_changed();
}

// Takes the modifier state a kitty report carries. For the modifier key being reported (own),
// terminals differ in whether the bits show the state before or after the event, so its
// modifier follows the keys seen going down and up instead.
bool Decoder::set_live(int m, uint8_t own, bool own_down) {
    const int bits = m > 0 ? m - 1 : 0;
    const Mods before = live_;
    const uint8_t sides_before = sides_;
    const bool caps_before = caps_, num_before = num_;

    struct Pair {
        uint8_t left, right;
        int bit;
        bool Mods::*flag;
    };
    static constexpr Pair kPairs[] = {{kLeftShift, kRightShift, 1, &Mods::shift},
                                      {kLeftCtrl, kRightCtrl, 4, &Mods::ctrl},
                                      {kLeftAlt, kRightAlt, 2, &Mods::alt}};
    for (const Pair& p : kPairs) {
        const uint8_t both = p.left | p.right;
        if (own & both) {
            sides_ = own_down ? (sides_ | own) : (sides_ & ~own);
        } else if (!(bits & p.bit)) {
            sides_ &= ~both;
        } else if (!(sides_ & both)) {
            sides_ |= p.left;  // held since before we could see it: take the left key
        }
        live_.*p.flag = (sides_ & both) != 0;
    }
    caps_ = (bits & 64) != 0;
    num_ = (bits & 128) != 0;
    return !same(before, live_) || sides_ != sides_before || caps_ != caps_before ||
           num_ != num_before;
}

void Decoder::fill_live(InputEvent& e) const {
    e.mods = live_;
    e.mods_live = true;
    e.shift_keys =
        static_cast<uint8_t>(((sides_ & kRightShift) ? 1 : 0) | ((sides_ & kLeftShift) ? 2 : 0));
    e.caps_lock = caps_;
    e.num_lock = num_;
}

void Decoder::live_key(uint16_t keystroke) {
    InputEvent e;
    e.kind = InputEvent::Key;
    e.keystroke = keystroke;
    fill_live(e);
    events_.push_back(e);
}

void Decoder::modifiers_changed() {
    InputEvent e;
    e.kind = InputEvent::Modifiers;
    fill_live(e);
    events_.push_back(e);
}

void Decoder::key(uint16_t keystroke, Mods mods) {
    if (keystroke == 0) return;
    InputEvent e;
    e.kind = InputEvent::Key;
    e.keystroke = keystroke;
    e.mods = mods;
    events_.push_back(e);
}

// Mouse reports: b as the xterm button byte less 32's offset, x and y 1-based cells.
void Decoder::mouse(int b, int x, int y, bool release) {
    if (b & (64 | 128)) return;  // wheel and the extra buttons: the PC mouse has none
    const int button = b & 3;
    constexpr uint8_t kLeft = 1, kRight = 2;
    if (b & 32) {
        if (button == 3) buttons_ = 0;  // a move with nothing held: a release was missed
    } else if (button == 3) {
        buttons_ = 0;  // the older encodings' release, which names no button
    } else if (button != 1) {
        const uint8_t bit = button == 0 ? kLeft : kRight;
        buttons_ = release ? (buttons_ & ~bit) : (buttons_ | bit);
    }
    InputEvent e;
    e.kind = InputEvent::Mouse;
    e.col = static_cast<uint16_t>(std::clamp(x - 1, 0, 0xFFFF));
    e.row = static_cast<uint16_t>(std::clamp(y - 1, 0, 0xFFFF));
    e.buttons = buttons_;
    e.motion = (b & 32) != 0;
    e.mods = Mods{(b & 4) != 0, (b & 16) != 0, (b & 8) != 0};
    events_.push_back(e);
}

}  // namespace pc::term
