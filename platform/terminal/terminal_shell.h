// The DOS shell as the user's own shell: which shell it is, the DOS prompt in its prompt
// language, and how it is started (arguments, environment, start-up files).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/host_path.h"

namespace pc::term {

enum class ShellKind : uint8_t {
    Bash,   // PS1 decoded with prompt expansion off (set in the start-up file)
    Posix,  // sh, dash, ash, ksh: PS1 expanded as a double-quoted string
    Zsh,    // PS1 with % escapes (its start-up file quotes $, ` and \ under PROMPT_SUBST)
    Fish,   // the arguments of printf %s in fish_prompt
    Other,  // the prompt left alone, no EXIT
};
ShellKind shell_kind(std::string_view shell_path);

// The DOS PROMPT (code page 437) in the shell's own prompt language: $_ new line, $p the
// current directory, $g >, $l <, $b |, $q =, $s blank, $$ $, $t the time, $d the date; other
// $ codes and control characters are dropped. Literal text stays literal: nothing in it is
// expanded by the shell. Empty for ShellKind::Other.
std::string translate_prompt(std::string_view dos_prompt, ShellKind kind);

// How the DOS shell starts the user's shell. The start-up files make EXIT, as the box and the
// prompt ask, end the shell as exit does, and set the DOS prompt, after the user's own
// start-up files have been read (bash: ~/.bashrc; sh, dash, ksh: the file ENV names, or ksh's
// own; zsh: .zshenv and .zshrc of the user's ZDOTDIR or home; fish: its config, then -C).
struct ShellLaunch {
    std::vector<std::string> argv;
    std::vector<std::string> env;  // the whole environment, NAME=VALUE
    // Start-up files to write into the folder first: name in it, content.
    std::vector<std::pair<std::string, std::string>> files;
};
// Whether a shell of this kind needs a folder for start-up files.
bool shell_needs_folder(ShellKind kind);
// path: the shell as it will be started; environ: the program's environment; folder: a
// private folder for the start-up files (when shell_needs_folder).
ShellLaunch shell_launch(const std::string& path, std::string_view dos_prompt,
                         const std::string& folder, const char* const* environ);

// Which program $SHELL names: DOS finds it (platform/dos/host_path.h) and hands it over with
// the shell request.
using pc::shell_program;

}  // namespace pc::term
