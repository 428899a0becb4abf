// The drive map: which host folder or diskette image each drive letter stands for, the current
// drive and directories, paths taken apart against them, and the one way in to a drive, through
// the critical-error handler (dos_drive_map.cpp). Not for the library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_drive.h"
#include "platform/pc/pc.h"

namespace pc::dos_impl {

// A path taken apart: its drive, the directory components normalised against the drive's
// current directory (DOS names to be looked up, upper case), and the last component.
struct SplitPath {
    uint16_t error = kDosOk;
    int drive = 0;
    std::vector<std::string> dirs;
    std::string name;  // only when a file part was asked for
};
// With file_part the last component is kept as name; with wildcards it may hold '*' and '?'.
SplitPath split_path(const char* path, bool file_part, bool wildcards);

// What the drive's host path holds now, with no medium read and no critical error raised: a
// folder, a diskette image (mount() reads it), or nullptr (the drive is not ready).
std::unique_ptr<Drive> find_drive(int drive);

// The outcome of touching a drive: the critical-error handler decides when it is not ready.
enum class Gate { Open, Ignored, Failed };
struct Access {
    Gate gate;
    uint16_t error;                // when failed
    std::unique_ptr<Drive> drive;  // when open, mounted
};
Access access_drive(int drive);
// Whether the next access to the drive is to meet "not ready" on purpose (dos_fault_not_ready).
bool fault_pending(int drive);

// The host path of a path taken apart without a file part, as dos_host_path() gives it: no
// critical error. The split's error, kDosWriteProtect on a diskette image, kDosPathNotFound
// when there is none.
uint16_t host_path(const SplitPath& path, bool may_be_missing, std::string& host);

// The state the services keep.
bool mapped(int drive);
int current_drive();
void set_current_drive(int drive);
const std::vector<std::string>& current_directory(int drive);
void set_current_directory(int drive, std::vector<std::string> names);
CritHandler crit_handler();
void set_crit_handler(CritHandler handler);

// The drives of the configuration, and the start drive and directory.
void drives_reset(const Config& config);

}  // namespace pc::dos_impl
