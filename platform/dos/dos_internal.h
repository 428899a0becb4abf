// Between the DOS files of the emulated PC, all of it: names, path resolution, drives, child
// programs. Each part has its own header; this one takes them together. Not for the library.
#pragma once

#include "platform/dos/dos_child_screen.h"
#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_drive_map.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_parts.h"
#include "platform/dos/dos_program.h"
#include "platform/dos/dos_resolve.h"
#include "platform/dos/fd.h"
