// DOS self-extractors: an MZ program that carries a ZIP or LHA archive after its stub. The
// interpreter cannot run the stub, so it unpacks the archive itself, as the program would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// An entry of a self-extractor as the unpacking would take it.
struct SfxListed {
    enum class Skip : uint8_t {
        kNone,     // written
        kOutside,  // its name leads out of the target (absolute, "..", a drive) or is unreadable
        kLink,     // a symbolic or hard link
        kSpecial,  // neither a file nor a folder (a device, a pipe)
    };
    std::string path;  // beneath the target, as DOS spells it: code page 437, backslashes
    bool folder = false;
    bool sized = false;  // whether the archive gives the size
    uint64_t size = 0;
    Skip skip = Skip::kNone;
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

// The entries of the archive the program carries, in the order they would be unpacked; writes
// nothing, not even to the console. kDone, kNoArchive, or kFailed when the unpacking would end
// with its message (a damaged or encrypted entry, an archive packed over 1:1000, a decoder that
// cannot be started): out then holds the entries up to there.
Unpack list_self_extractor(File& program, std::vector<SfxListed>& out);

// Test side: the free space the target's file system is taken to have (negative: what it
// says).
void set_free_space_for_tests(int64_t bytes);
// Test side: the decoder started instead of kaldo-unpack, and how long it may be silent (ms);
// "" and 0: kaldo-unpack and the usual bound.
void set_decoder_for_tests(const std::string& path, int quiet_ms);

}  // namespace pc::dos_impl
