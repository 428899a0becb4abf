// What the terminal's terminfo entry says beyond the characters (terminal_charset.h): its
// colours, its alternate screen and its mouse.
#pragma once

#include "platform/terminal/terminal_charset.h"

namespace pc::term {

struct TermFeatures {
    bool found = false;            // the entry exists; without one all below is assumed
    int colors = 256;              // colors, -1 where the entry has none
    bool direct_colour = false;    // the flag RGB (or tmux's Tc)
    bool alternate_screen = true;  // smcup
    bool mouse = true;             // kmous or XM: the terminal reports the mouse
};

// The entry of TERM (null or empty: none).
TermFeatures terminfo_features(const char* term);

// Both halves of the entry, read once (the characters' half is terminal_charset.h's TermCaps).
struct TerminalEntry {
    TermCaps caps;
    TermFeatures features;
};
TerminalEntry terminfo_entry(const char* term);

}  // namespace pc::term
