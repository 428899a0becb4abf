// The DOS shell's run on the real terminal: a private folder for its start-up files, and the
// shell as a job of its own in the terminal's foreground (job control as a shell does it).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pc::term {

// Start-up files: name in the folder, content.
using StartupFiles = std::vector<std::pair<std::string, std::string>>;

// A private folder (0700) for the start-up files, under TMPDIR or /tmp; empty when none can be
// made.
std::string make_startup_folder();
// Writes the files into the folder (each created afresh, 0600); false when one fails or there
// is no folder.
bool write_startup_files(const std::string& folder, const StartupFiles& files);
// Removes the files and the folder (nothing for an empty folder name).
void remove_startup_folder(const std::string& folder, const StartupFiles& files);

// Runs path with argv and envp in dir (where the program is when dir is empty or gone) as a job
// of its own in the foreground of the terminal tty, its standard error real_stderr when that is
// a terminal (else tty); a stop is answered by letting it go on. Then the terminal back to this
// process group. The exit status (128 + the signal when one ended it); -1 when it cannot be
// started.
int run_foreground_job(int tty, int real_stderr, const std::string& path, char** argv, char** envp,
                       const std::string& dir);

}  // namespace pc::term
