// What the decoder reads of a self-extractor without libarchive, from the program's bytes on a
// descriptor (read with pread, so that libarchive's position is not moved).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kaldo_unpack {

// Whether the bytes hold a ZIP or LHA header: one that does but cannot be opened is a damaged
// self-extractor, not some other DOS program.
bool carries_archive(int fd);

// The names as the central directory of the ZIP archive stores them, in the order libarchive's
// seekable reader gives the entries (by the offset of their data); empty when the directory
// cannot be read.
std::vector<std::string> zip_stored_names(int fd, uint64_t size);

}  // namespace kaldo_unpack
