// DOS self-extractors: an MZ program that carries a ZIP or LHA archive after its stub. The
// interpreter cannot run the stub, so it unpacks the archive itself, as the program would.
#pragma once

#include <cstdint>

namespace pc::dos_impl {

class File;
struct SplitPath;

enum class Unpack {
    kNoArchive,     // the program carries no archive: nothing written, nothing said
    kDone,          // every entry unpacked
    kFailed,        // ended with its message (damaged, encrypted, the disk full, a write error)
    kWriteProtect,  // the target lies on a diskette image
    kPathNotFound,  // the target cannot be made or entered
};

// Unpacks the archive the DOS program carries, read from its file as it is needed, into the
// folder the path names (made when missing, opened through its drive), writing a line per file
// as it begins and a last line with the count to the console; the host keeps the screen, the
// keys and the signals meanwhile. Entries that would leave the target (absolute, "..", links)
// are skipped with a line. An archive that would fill the disk or unpack to more than a
// thousand times its size is refused before anything is written. Each file is written beside
// its name and put in place of an existing one only when whole, dated as the archive dates it;
// a damaged or encrypted entry or a full disk ends the unpacking with a message naming the
// entry, the old file kept.
Unpack run_self_extractor(File& program, const SplitPath& target);

// Test side: the free space the target's file system is taken to have (negative: what it
// says).
void set_free_space_for_tests(int64_t bytes);

}  // namespace pc::dos_impl
