// The directory browser: the subdirectories of the chosen drive's current directory with the
// application each known driver directory belongs to, walked down and up, the current
// directory chosen with F5 (never a root).
#pragma once

#include <cstdint>

#include "app/applications.h"

enum class BrowseMode : uint8_t { Source, Target };

// path: 65 bytes, the source or target path of installerState. 1 chosen (path holds the full
// path, that drive and directory are current); 0 cancelled or, in source mode, no
// subdirectories (the saved drive and directory are current again); 2 the browser did not run
// to its end (no window, no memory, a DOS error).
uint16_t DirectoryChooser(char* path, BrowseMode mode);

// Items 303 and 304: 1 when a directory was chosen (its item's marker set).
uint16_t ChooseSourceDir();
uint16_t ChooseTargetDir();
