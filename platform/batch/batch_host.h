// The headless host: the emulated PC without a terminal, for the unattended commands. Standard
// input and output may be files or pipes and TERM may be unset. What the program and its child
// programs write on the screen comes out on standard output as lines of text in the user's
// locale: each row as it scrolls off the top of the screen, the rest at the end, each once and
// in order, without escape sequences. Nothing is typed: a child program reading its input
// finds its end. It uses the machine (platform/pc) and DOS (platform/dos), never the library
// above them or another host.
#pragma once

#include <string>
#include <string_view>

#include "platform/pc/pc.h"

namespace pc {

// Builds the machine on the headless host (pc::reset with config), runs entry(argc, argv),
// writes out what is left on the screen and closes the machine; the result is the entry's exit
// code (or that of exit_program, which ends the process itself). A signal that ends the
// program (SIGINT, SIGTERM, SIGHUP, ...) ends a running child program and what it left first.
int run_batch(const Config& config, int (*entry)(int, char**), int argc, char** argv);

// Text of code page 437 as the headless host writes it: in the code set of the user's locale
// (UTF-8, else each glyph as its byte there or the nearest ASCII); a tab stays a tab.
std::string batch_text(std::string_view cp437);

// Whether everything written to standard output so far went out (a full disk, a closed pipe).
bool batch_output_ok();

}  // namespace pc
