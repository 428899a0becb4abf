// "Treiber kopieren": completes the four choices, shows the driver's documentation for the
// decision, and runs the driver archive of the source directory with the target directory.
#pragma once

#include <cstdint>

// item: the menu item (102), which owns the documentation while the decision is pending.
void CopyDriver(uint16_t item);

// The run of a driver archive, for the screen and the unattended install alike.
struct DriverRun {
    char archive[13];       // the archive's 8.3 name
    char commandLine[128];  // "SOURCE\ARCHIVE  TARGET", within DOS's 127 characters
};
enum class DriverRunResult : uint8_t {
    Ran,             // the command line was run (how the archive ended: pc::dos_last_program)
    NotStarted,      // the interpreter could not run it (no pseudo-terminal, no process)
    NoDriverFile,    // the source directory holds no archive, or is a root
    CommandTooLong,  // the command line would exceed 127 characters
    Held,            // beforeRun held it back
};
// Makes the source drive and directory current, finds the archive (*.EXE) and checks the
// command line; then calls beforeRun (when given), which may hold the run back by giving
// false; then makes the target drive current and runs the line. source and target are DOS
// paths with their drive letters.
using BeforeDriverRun = bool (*)(const DriverRun& run, void* context);
DriverRunResult RunDriverArchive(const char* source, const char* target, DriverRun& run,
                                 BeforeDriverRun beforeRun, void* context);
