// Resolving host paths beneath a drive's folder, never leaving it (dos_resolve.cpp). Not for
// the library.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/dos/fd.h"

namespace pc::dos_impl {

// The folder a host path's last name lies in: "." for a bare name, "/" for one in the root.
inline std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A drive's folder, open: every path of the drive is resolved from this descriptor.
struct Root {
    std::string real;  // its real host path
    Fd fd;
    dev_t dev = 0;
    ino_t ino = 0;
};
// Opens a host folder as a drive's root; false when it does not exist or cannot be read.
bool open_root(const std::string& folder, Root& root);

// Opens path (host names separated by '/', relative to the root; empty: the root itself)
// with the open flags, never leaving the root: a link is followed only when its target is
// relative and stays beneath the root, as the kernel's RESOLVE_BENEATH does. -1 with errno
// (EXDEV for a way out) when it cannot.
int open_beneath(const Root& root, const std::string& path, int flags);
// Opens the entry name of the folder open as dir, which lies at dir_path beneath the root;
// an entry that is a link is resolved by open_beneath.
int open_entry(const Root& root, int dir, const std::string& dir_path, const std::string& name,
               int flags);
// dir_path + '/' + name, or name alone at the root.
std::string join_path(const std::string& dir_path, const std::string& name);

// Test side: resolves component by component even where the kernel has openat2.
void force_component_walk(bool on);
// Whether paths are resolved by openat2 with RESOLVE_BENEATH: the kernel has it, and the
// component walk is not forced.
bool kernel_beneath();

// The stat of a folder entry, a link's target for a link (false when it leads nowhere on the
// drive or the entry is gone); link tells which it was.
bool stat_entry(const Root& root, int dir, const std::string& dir_path, const std::string& name,
                struct stat& st, bool& link);

// The path with every link resolved, or empty when it does not exist.
std::string real_path(const std::string& path);
// Whether real lies inside root (or is root).
bool path_within(const std::string& real, const std::string& root);

}  // namespace pc::dos_impl
