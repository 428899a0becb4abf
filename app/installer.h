// The installer's spine: its state record, start-up, one pass of the main loop, and the end.
#pragma once

#include <cstdint>

struct Window;

// Exists once for the whole run; every command of the installer reads and writes it.
struct InstallerState {
    char floppyLetters[26];     // floppy drives found, 'A' to 'Z'
    int16_t floppyCount;        // valid entries of floppyLetters
    uint16_t floppyIndex;       // the chosen floppy drive
    char hardDiskLetters[26];   // hard-disk drives found
    int16_t hardDiskCount;      // valid entries of hardDiskLetters
    uint16_t hardDiskIndex;     // the chosen hard disk
    char sourcePath[65];        // chosen source directory with drive, empty at start
    char targetPath[65];        // chosen target directory with drive
    char docPath[65];           // documentation file shown, also the window title
    uint16_t docOwner;          // 0 hidden, 101 or 102: the item that shows it
    Window* infoWindow;         // the documentation window, kept for the whole run
    uint16_t startDrive;        // current drive at start, 0 = A:
    char startDir[65];          // its current directory at start, "C:\PATH"
    uint16_t screenSave[2000];  // the whole screen while a driver archive runs
};

extern InstallerState installerState;

// The application's own beep (200 Hz for 2 ticks), whatever the warning settings say.
void FesterTon();

// Start-up up to the main loop, the two opening screens shown and closed (unless intro is
// false); programPath is the program's own path (argv[0]).
void InstallerStart(const char* programPath, bool intro = true);
// One pass of the main loop: status line, one event, its dispatch. False when the program
// ends; *exitCode then holds the code.
bool InstallerLoopPass(int* exitCode);
// Restores the machine as it was at start; gives the exit code: 0, or 255 when the start
// directory cannot be entered.
int ShutDown();

// The program entry: start-up, the main loop until the user ends; gives the exit code. Its
// arguments: the program's path, then any switches: /NOINTRO (any case) skips the opening
// screens.
int InstallerMain(int argc, char** argv);
