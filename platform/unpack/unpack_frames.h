// What kaldo-unpack, the decoder of DOS self-extractors, and the program say to each other on
// the socket between them. The decoder sends frames: a type byte, the length of what follows
// (four bytes, little-endian) and that much. It reads the archive twice: first the entries
// alone (the survey, ended by kSurveyed), then, once told kGo, each entry again, after which it
// waits for kWrite (its data follows, ended by kDataEnd) or kSkip. Both sides are in this
// project; the program still takes nothing it reads for granted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kaldo_unpack {

enum Frame : char {
    kEntry = 'E',      // an entry's header: EntryHead, then its name
    kData = 'D',       // eight bytes of offset into the entry, then its bytes there
    kDataEnd = 'F',    // the entry's data is whole
    kSurveyed = 'S',   // the first reading is over
    kEnd = 'Z',        // the second reading is over: every entry has come
    kNoArchive = 'N',  // the program carries no archive
    kDamaged = 'B',    // a header or the data cannot be read (or fail their checks)
};

enum Reply : char {
    kGo = 'g',     // after kSurveyed: read the archive again, with the data
    kWrite = 'w',  // after a kEntry of the second reading: send its data
    kSkip = 's',   // after a kEntry of the second reading: go on to the next entry
};

enum Type : uint8_t { kRegular, kFolder, kLink, kOther };

enum Flag : uint8_t {
    kHardLink = 1,
    kSized = 2,      // the header gives the size
    kDated = 4,      // the header gives the time
    kEncrypted = 8,  // no data is sent for it
    kDeflated = 16,  // a deflated ZIP entry (the line says "Inflating")
};

enum Name : uint8_t {
    kNoName,      // none could be read
    kUtf8Name,    // as libarchive gives it, from code page 437 or a UTF-8 flagged name
    kStoredName,  // the bytes the ZIP directory stores, for a name flagged UTF-8 that is not
};

// Type, flags, name kind; size; seconds; nanoseconds.
constexpr std::size_t kEntryHead = 3 + 8 + 8 + 4;
constexpr std::size_t kFrameHead = 1 + 4;
constexpr std::size_t kMaxData = 64 * 1024;              // of one kData frame
constexpr std::size_t kMaxName = 4 * 64 * 1024;          // a 16-bit length, each byte as UTF-8
constexpr std::size_t kMaxBody = kEntryHead + kMaxName;  // no frame holds more

inline void put(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(v >> (8 * i) & 0xFF);
}

inline uint64_t get(std::string_view in, std::size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(in[at + static_cast<std::size_t>(i)]);
    return v;
}

}  // namespace kaldo_unpack
