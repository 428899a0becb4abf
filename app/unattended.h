// The installer without its screen: the driver folders of the floppy drive as a list, and the
// install of one of them into a target directory, as "Treiber kopieren" does it (the same
// archive, command line and checks), for scripts. Run on a host of its own (main.cpp).
#pragma once

#include <string>
#include <vector>

struct UnattendedRequest {
    enum class Command { List, Install };
    Command command = Command::List;
    char floppy = 'A';    // the floppy drive's letter
    std::string folder;   // Install: a folder of the floppy's root, or a DOS path on it
    std::string target;   // Install: a DOS path with its drive letter
    bool dryRun = false;  // Install: say what would run, run nothing
};

// The exit statuses.
constexpr int kUnattendedDone = 0;        // listed, installed (or shown, with dryRun)
constexpr int kUnattendedRefused = 2;     // refused before anything ran
constexpr int kUnattendedFailed = 3;      // the archive ran and failed
constexpr int kUnattendedUnreadable = 4;  // a drive that cannot be read

struct UnattendedResult {
    int status = kUnattendedDone;
    std::vector<std::string> lines;  // for standard output, code page 437
    std::string message;             // why it failed or was refused, code page 437; or ""
};

// The strings are code page 437. The archive's own output goes onto the screen as in the
// dialog; a host writes it out.
UnattendedResult RunUnattended(const UnattendedRequest& request);
