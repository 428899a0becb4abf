// The parts of the self-extractor (dos_sfx.cpp): files put in place whole
// (dos_sfx_write.cpp) and entry names as the archive stores them (dos_sfx_names.cpp). Not for
// the library.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/fd.h"

namespace pc::dos_impl {

class File;

// A new file for a name in the folder open as dir, written beside it: under no name at all
// (O_TMPFILE) or, where the file system has none of those, under a temporary name, and put in
// place of what holds the name only by commit(). Until then the old file stays; a failure, an
// exception or a signal leaves nothing of the new one under the name.
class Replacement {
  public:
    Replacement(int dir, std::string name);  // ok() tells whether it could be made (errno)
    ~Replacement();                          // what was not committed goes
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    bool ok() const { return bool(fd_); }
    int fd() const { return fd_.get(); }
    // Dates the file (stamp may be nullptr), puts it on the disk and renames it over the name;
    // false with errno when it cannot be.
    bool commit(const timespec* stamp);

  private:
    bool name_temporary();  // links the anonymous file under a temporary name

    int dir_;
    std::string name_, temp_;
    Fd fd_;
    bool anonymous_ = false;
};

// Removes from the folder the temporaries that runs of this program ended by a signal left
// (a file system without O_TMPFILE names them from the start).
void sweep_temporaries(int dir);
// Test side: temporaries are named even where the file system has O_TMPFILE.
void force_named_temporaries(bool on);

// Writes code page 437 bytes at the cursor as their glyphs, control bytes too (the teletype
// would act on them), moving the cursor on as the teletype does.
void write_glyphs(std::string_view bytes);
// A name libarchive gives as UTF-8 in code page 437: each character it has, the bytes of one it
// has not as their glyphs.
std::string shown_name(std::string_view utf8);
// Stored bytes read as code page 437, as the host spells them: UTF-8, control bytes as they are.
std::string host_spelling(std::string_view stored);
// The names as the central directory of the ZIP archive in the file stores them, in the order
// libarchive's seekable reader gives the entries (by the offset of their data); empty when the
// directory cannot be read.
std::vector<std::string> zip_stored_names(File& file);

}  // namespace pc::dos_impl
