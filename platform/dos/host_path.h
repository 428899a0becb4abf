#pragma once
// Finding a program of the host as execvp would, so that what is checked is what later runs.
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// The path of the program: a name with a slash is taken as it is (relative to cwd), any other
// is looked up along path_var (the host's default "/bin:/usr/bin" when it is null), where an
// empty or relative entry is taken from cwd. Only an executable regular file counts; "" when
// there is none.
std::string find_program(std::string_view name, const char* path_var, const std::string& cwd);

// The program $SHELL names ("/bin/sh" when it is not set or empty), as an absolute path: a
// name without a slash is looked up along PATH, a relative path is taken from the working
// directory cwd. Empty when it does not exist or cannot be run: then the interpreter cannot
// be started, and no other shell stands in for it.
std::string shell_program(const char* shell, const char* path_var, const std::string& cwd);

// The same along the PATH of the process, from its working directory.
std::string find_program(std::string_view name);

// A host command line split into words as a POSIX shell splits them, with nothing expanded and
// no operators: unquoted blanks (space, tab, newline) separate words; '...' keeps what it
// holds; "..." too, but a backslash in it takes the $ ` " \ after it as it is and removes a
// newline after it (any other backslash stays); a backslash outside quotes takes the next
// character as it is, removing a newline, and stays at the very end. False when a quote is
// not closed.
bool split_command_line(std::string_view line, std::vector<std::string>& words);

}  // namespace pc
