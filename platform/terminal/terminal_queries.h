// What the session asks the terminal at start, and what the answers say. The answers come back
// through the decoder (terminal_input.h) as replies among the input.
#pragma once

#include <cstdint>
#include <string_view>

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

// What the terminal said of bracketed paste at start, so that it is put back so.
enum class PasteMode : uint8_t { Unknown, On, Off };
// The state of a DECRQM answer (1 or 3 set, 2 or 4 reset, anything else unknown).
PasteMode paste_mode(int mode_state);

// What an answer to the start-up queries (the text of a DCS reply) says of 24-bit colour: 1
// yes (XTGETTCAP knows RGB, or DECRQSS gives back the 24-bit background that was set), 0 no
// (the capability unknown, the request refused, or the colour given back as another),
// -1 when it answers something else.
int direct_colour_answer(std::string_view dcs);

}  // namespace pc::term
