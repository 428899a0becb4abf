// The Linux command line of the program: how the emulated PC and the terminal are set up.
#pragma once

#include <string>

#include "platform/pc/pc.h"

namespace pc {

enum class ColorMode { Auto, Ansi16, Palette256, Truecolor };
enum class SoundMode { Bell, Tone, Off };

struct Options {
    Config machine;
    ColorMode colors = ColorMode::Auto;
    SoundMode sound = SoundMode::Bell;
    bool drives_given = false;  // at least one --drive: no default map
    bool help = false;
    bool version = false;
};

// Parses argv. Gives 0 when the program may go on (help and version included), 2 for a bad
// command line, with the reason in message.
int parse_options(int argc, char** argv, Options& options, std::string& message);

// The text of --help.
std::string usage_text(const char* program);

// Without --drive: A: = the sample diskette, C: = $XDG_DATA_HOME/kaldo-install/C (created).
// program is argv[0], used to find the installed diskette.
void apply_default_drives(Options& options, const char* program);

}  // namespace pc
