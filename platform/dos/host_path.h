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

// The same along the PATH of the process, from its working directory.
std::string find_program(std::string_view name);

}  // namespace pc
