// What the session asks the terminal at start, and what the answers say. The answers come back
// through the decoder (terminal_input.h) as replies among the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/terminal/terminal_input.h"

namespace pc::term {

// Bracketed paste as the terminal has it (DECRQM), asked before the session switches it off.
inline constexpr std::string_view kAskPaste = "\x1b[?2004$p";
// Whether the terminal takes 24-bit colour: its terminfo capability RGB (XTGETTCAP), and a
// 24-bit background set and asked back (DECRQSS), the colours reset after.
inline constexpr std::string_view kAskDirectColour =
    "\x1bP+q524742\x1b\\\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m";
// The kitty keyboard flags, then the device attributes every terminal answers: a kitty answer
// before that one says the protocol is there, and that answer ends the waiting.
inline constexpr std::string_view kAskKittyThenAttributes = "\x1b[?u\x1b[c";
// The cursor style (DECRQSS of DECSCUSR), so that the way out puts back exactly that one.
inline constexpr std::string_view kAskCursorStyle = "\x1bP$q q\x1b\\";
// The size of the text area in characters (XTWINOPS 18), asked before the window is made to grow.
inline constexpr std::string_view kAskWindowSize = "\x1b[18t";
// How wide a two-byte UTF-8 character comes out (ä at the start of row 2), by the cursor
// position after it: one column on a UTF-8 terminal, two on an 8-bit one. Row 2, because a
// position report of row 1 reads like F3 with modifiers.
inline constexpr std::string_view kProbeCharset = "\x1b[2;1H\xC3\xA4\x1b[6n";

// What the terminal said of bracketed paste at start, so that it is put back so.
enum class PasteMode : uint8_t { Unknown, On, Off };
// The state of a DECRQM answer (1 or 3 set, 2 or 4 reset, anything else unknown).
PasteMode paste_mode(int mode_state);

// What an answer to the start-up queries (the text of a DCS reply) says of 24-bit colour: 1
// yes (XTGETTCAP knows RGB, or DECRQSS gives back the 24-bit background that was set), 0 no
// (the capability unknown, the request refused, or the colour given back as another),
// -1 when it answers something else.
int direct_colour_answer(std::string_view dcs);

// The cursor style a DECRQSS answer gives (the DECSCUSR number, 0 to 6: "1$r2 q"); -1 for a
// request refused ("0$r", also "1$r" with nothing else), -2 for any other answer.
int cursor_style_answer(std::string_view dcs);

// The answer to the device attributes (ESC [ ? digits and semicolons c) found in a stream a
// byte at a time, async-signal-safe: state starts at 0; true at the byte that ends it. Rest:
// the fewest bytes that can still end it.
bool attributes_answer_ends(int& state, char c);
inline std::size_t attributes_answer_rest(int state) {
    return static_cast<std::size_t>(4 - state);
}

// What is asked at start, after the modes are set.
struct StartQuestions {
    bool cursor_style = false;   // DECRQSS of the cursor style
    bool window_size = false;    // CSI 18 t, before `resize`
    std::string resize;          // the request that makes the window grow, or empty
    bool charset_probe = false;  // kProbeCharset
    bool direct_colour = false;  // kAskDirectColour
};

// The questions as one batch, ending with kAskKittyThenAttributes: the device attributes'
// answer comes after every other one.
std::string start_questions(const StartQuestions& q);

// What came back before the device attributes' answer.
struct StartAnswers {
    bool attributes = false;  // the device attributes were answered in time
    bool kitty = false;
    PasteMode paste = PasteMode::Unknown;
    bool direct_colour = false;
    int cursor_style = -1;   // the DECSCUSR number the terminal had; -1 not known
    int probe_columns = 0;   // the probe's width: 1 or 2; 0 no answer
    int rows = 0, cols = 0;  // the size CSI 18 t gave; 0 no answer
};

// Reads fd until the device attributes' answer, for at most timeout_ms, and gives what the
// answers said; input that came with them is decoded into `early`.
StartAnswers await_answers(int fd, int timeout_ms, const StartQuestions& q, Decoder& decoder,
                           std::deque<InputEvent>& early);

}  // namespace pc::term
