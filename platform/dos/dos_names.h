// How host directories look to DOS: 8.3 names in code page 437, aliases for the others,
// attributes, the folder cache, and the file name matching of find first/next
// (dos_names.cpp). Not for the library.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_resolve.h"

namespace pc::dos_impl {

uint8_t cp437_upper(uint8_t c);
std::string cp437_upper(std::string_view s);

// The host name in code page 437 when every character has a code there, else false.
bool host_name_to_cp437(std::string_view host, std::string& out);

// A valid 8.3 name (code page 437, any case): one to eight characters, an optional dot and one
// to three more, no character that DOS rejects.
bool is_83_name(std::string_view name);

// One directory entry as DOS sees it. In a listing only its names, whether it is a directory,
// hidden and archive are known; describe() adds the size, the time stamp and the read-only bit.
struct DirEntry {
    std::string host;  // the host's name
    std::string dos;   // 8.3 name, upper case, code page 437
    uint8_t attrib = 0;
    uint32_t size = 0;
    uint16_t time = 0, date = 0;
    bool directory() const { return (attrib & kAttrDirectory) != 0; }
};

// A host folder as DOS sees it: its entries in the host's order, with their DOS names; "."
// and ".." are not among them. Links leading outside the drive, broken links and anything
// that is neither a file nor a directory are left out. The kind of an entry comes from the
// folder itself where the file system gives it, so reading a folder costs no stat per entry.
struct Listing {
    std::vector<DirEntry> entries;
    std::vector<std::string> folded;  // each host name in code page 437, upper case, or ""
    // Entry of each DOS name, and the first entry of each folded host name; the keys lie in
    // the entries and folded, so a listing is never copied.
    std::unordered_map<std::string_view, std::size_t> by_dos, by_host;

    Listing() = default;
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    // The entry a path component (code page 437, upper case) names: its DOS name first, else
    // the host name compared without case. nullptr when none does.
    const DirEntry* find(const std::string& component) const;
};

// DOS date and time words of a host time stamp (local time, clamped to 1980-2107).
void dos_stamp(long long seconds, uint16_t& time, uint16_t& date);

// File name matching as DOS does it on the blank-padded 11-character form.
using Fcb = std::array<char, 11>;
Fcb fcb_pattern(std::string_view pattern);  // '*' fills its field with '?'
Fcb fcb_name(std::string_view name);        // "." and ".." stay as they are
bool fcb_match(const Fcb& pattern, const Fcb& name);

// The attributes, size and time stamp of an entry from its stat; false when it is neither a
// file nor a directory.
bool describe(const struct stat& st, DirEntry& entry);

// The listing of the folder open as dir (at dir_path beneath the root). It comes from the
// folder cache while the folder is the same folder, unchanged since a read made more than two
// seconds after its last change, and its links still lead where they did; else the folder is
// read again. It has no sizes, times or read-only bits: describe an entry where they count.
// nullptr when the folder cannot be read.
std::shared_ptr<const Listing> list_directory(const Root& root, int dir,
                                              const std::string& dir_path);
// Forgets every cached listing.
void listings_reset();
// Test side: how many times a folder has been read rather than taken from the cache.
std::size_t folder_reads();
// Test side: reads folders as a file system that gives no entry types, with a stat each.
void ignore_entry_types(bool on);

}  // namespace pc::dos_impl
