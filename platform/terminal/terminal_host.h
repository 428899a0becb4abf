// The terminal host: the emulated PC on a real terminal. The session (raw mode, alternate
// screen, restore on every way out), the renderer, the input decoder, the clock and the
// speaker behind pc::Host, and the Linux command line that sets them up. It uses the machine
// (platform/pc) and DOS (platform/dos), never the library above them.
#pragma once

#include "platform/terminal/options.h"
#include "platform/terminal/terminal_clock.h"
#include "platform/terminal/terminal_job.h"
#include "platform/terminal/terminal_sequencer.h"
#include "platform/terminal/terminal_shell.h"

namespace pc {

// Takes over the terminal, builds the machine on it (pc::reset with options.machine), runs
// entry(argc, argv), and gives the terminal back as it was found; the result is the entry's
// exit code (or that of exit_program, which ends the process itself). 2, with a message on
// stderr, when there is no terminal.
int run_on_terminal(const Options& options, int (*entry)(int, char**), int argc, char** argv);

}  // namespace pc
