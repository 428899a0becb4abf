// Between the DOS files of the emulated PC: drives, names, path resolution, critical errors.
// Not for the library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pc/pc.h"

namespace pc::dos_impl {

// ---------------------------------------------------------------------------------------------
// Names (dos_names.cpp)

uint8_t cp437_upper(uint8_t c);
std::string cp437_upper(std::string_view s);

// The host name in code page 437 when every character has a code there, else false.
bool host_name_to_cp437(std::string_view host, std::string& out);

// A valid 8.3 name (code page 437, any case): one to eight characters, an optional dot and one
// to three more, no character that DOS rejects.
bool is_83_name(std::string_view name);

// One directory entry as DOS sees it.
struct DirEntry {
    std::string host;  // the host's name
    std::string real;  // host path of the entry (a followed link: its target)
    std::string dos;   // 8.3 name, upper case, code page 437
    uint8_t attrib = 0;
    uint32_t size = 0;
    uint16_t time = 0, date = 0;
    bool directory() const { return (attrib & kAttrDirectory) != 0; }
};

// The entries of a host directory in the host's order, with their DOS names; "." and ".."
// are not among them. Links leading outside root, broken links and anything that is neither
// a file nor a directory are left out. False when the directory cannot be read.
bool list_directory(const std::string& dir, const std::string& root, std::vector<DirEntry>& out);

// The entry a path component (code page 437, upper case) names: its DOS name first, else the
// host name compared without case. nullptr when none does.
const DirEntry* find_entry(const std::vector<DirEntry>& entries, const std::string& component);

// DOS date and time words of a host time stamp (local time, clamped to 1980-2107).
void dos_stamp(long long seconds, uint16_t& time, uint16_t& date);

// File name matching as DOS does it on the blank-padded 11-character form.
using Fcb = std::array<char, 11>;
Fcb fcb_pattern(std::string_view pattern);  // '*' fills its field with '?'
Fcb fcb_name(std::string_view name);        // "." and ".." stay as they are
bool fcb_match(const Fcb& pattern, const Fcb& name);

// The path with every link resolved, or empty when it does not exist.
std::string real_path(const std::string& path);
// Whether real lies inside root (or is root).
bool path_within(const std::string& real, const std::string& root);

// ---------------------------------------------------------------------------------------------
// Drives and paths (dos.cpp)

// The longest current directory, drive letter, colon and backslash included, so that it fits
// the program's 65-byte path fields.
constexpr std::size_t kMaxDirectory = 64;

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

// The host folder of a drive as a real path when it exists and can be read, else empty.
std::string drive_root(int drive);

// Walks the components from root: the host path of the directory reached and its DOS names.
// kDosPathNotFound when a component is missing, not a directory, or too deep for DOS.
uint16_t walk(int drive, const std::string& root, const std::vector<std::string>& dirs,
              std::string& host, std::vector<std::string>* names = nullptr);

// The outcome of touching a drive: the critical-error handler decides when it is not ready.
enum class Gate { Open, Ignored, Failed };
struct Access {
    Gate gate;
    uint16_t error;    // when failed
    std::string root;  // when open: the drive's real host folder
};
Access access_drive(int drive);

// ---------------------------------------------------------------------------------------------
// Between the files

void files_reset();                    // closes open files, forgets searches (dos_files.cpp)
void env_reset(const Config& config);  // dos_env.cpp
std::size_t printer_write(const char* data, std::size_t size);  // dos_printer.cpp

}  // namespace pc::dos_impl
