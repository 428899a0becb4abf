// What the service files of DOS take from each other: their resets, the printer's sink and
// the run of a child program. Not for the library.
#pragma once

#include <cstddef>

#include "platform/pc/pc.h"

namespace pc::dos_impl {

void files_reset();                    // closes open files, forgets searches (dos_files.cpp)
void env_reset(const Config& config);  // dos_env.cpp
std::size_t printer_write(const char* data, std::size_t size);  // dos_printer.cpp
// dos_system for any line but the shell's (dos_child.cpp).
int run_program(const char* command_line);

}  // namespace pc::dos_impl
