#pragma once
// Finding a program of the host as execvp would, so that what is checked is what later runs.
#include <string>
#include <string_view>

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

}  // namespace pc
