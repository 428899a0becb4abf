// What the service files of DOS take from each other: their resets, the printer's sink and
// its command, the run of a child program. Not for the library.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pc/pc.h"

namespace pc::dos_impl {

void files_reset();                    // closes open files, forgets searches (dos_files.cpp)
void env_reset(const Config& config);  // dos_env.cpp
std::size_t printer_write(const char* data, std::size_t size);  // dos_printer.cpp

// The printer command (dos_printer_command.cpp). A run: the process in a group of its own,
// the pipe on its input and the one from its error output, both not blocking; pid -1 (with
// why the exec failed, when it did) when it could not be started.
struct PrinterRun {
    pid_t pid = -1;
    int input = -1, errors = -1;
    int exec_error = 0;
};
PrinterRun start_printer_command(std::vector<std::string> command);
// What a command writes on its error output, kept up to a bound, for the reason of a failure.
class ErrorText {
  public:
    void take(int fd);         // what can be read now
    std::string line() const;  // on one line, as it can be shown; "" when it said nothing
  private:
    static constexpr std::size_t kLimit = 4096;
    std::string text_;
    bool cut_ = false;
};
// "NAME ended with exit status 3", "NAME was ended by signal 9 (Killed)".
std::string describe_end(const std::string& name, int status);
// Why lp, without -d, has nowhere to print to, as lpstat -d tells; "" when it has a
// destination or that cannot be told.
std::string lp_destination_problem();

// The words of a command line, split at blanks and tabs as DOS does; whether a word is a DOS
// path (a drive letter and colon, or a backslash); a word as the Linux program reads it
// (UTF-8). For the run and the dry run alike (dos_child.cpp).
std::vector<std::string> split_words(std::string_view line);
bool is_dos_path(std::string_view word);
std::string argument_utf8(std::string_view word);

// dos_system for any line but the shell's (dos_child.cpp).
int run_program(const char* command_line);
// What dos_last_program() gives next.
void set_last_program(const ProgramResult& result);

}  // namespace pc::dos_impl
