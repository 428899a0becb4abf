// libarchive gives no name it cannot convert (a ZIP name flagged UTF-8 that is not): such
// names are read from the archive's central directory, as stored.
#include "platform/unpack/unpack_names.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/unpack/unpack_frames.h"

namespace kaldo_unpack {

namespace {

constexpr std::size_t kScanLimit = 64 * 1024 * 1024;  // no self-extractor is larger
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kEndRecord = 22;  // without its comment
constexpr std::size_t kMaxComment = 65535;
constexpr std::size_t kMaxDirectorySize = 64 << 20;  // no self-extractor has more
constexpr std::size_t kDirectoryRecord = 46;         // without name, extra field, comment

// Up to size bytes at the offset; fewer at the end or on an error.
std::size_t read_at(int fd, uint64_t at, char* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool read_exactly(int fd, uint64_t at, std::size_t size, std::string& out) {
    out.assign(size, '\0');
    return read_at(fd, at, out.data(), size) == size;
}

uint32_t le(const std::string& s, std::size_t at, int bytes) {
    return static_cast<uint32_t>(get(s, at, bytes));
}

}  // namespace

bool carries_archive(int fd) {
    std::string window;  // the last bytes of the chunk before, for a header across two
    std::vector<char> chunk(kReadChunk);
    std::size_t total = 0;
    while (total < kScanLimit) {
        const std::size_t n = read_at(fd, total, chunk.data(), chunk.size());
        if (n == 0) break;
        const std::size_t first = total == 0 ? 2 : 0;  // past the MZ
        window.append(chunk.data(), n);
        for (const std::string_view sig : {"PK\x03\x04", "PK\x05\x06"})
            if (window.find(sig, first) != std::string::npos) return true;
        for (std::size_t i = window.find("-l", first); i != std::string::npos;
             i = window.find("-l", i + 1)) {
            if (i + 5 <= window.size() && (window[i + 2] == 'h' || window[i + 2] == 'z') &&
                window[i + 4] == '-')
                return true;
        }
        total += n;
        window.erase(0, window.size() - std::min<std::size_t>(window.size(), 4));
    }
    return false;
}

std::vector<std::string> zip_stored_names(int fd, uint64_t size) {
    const std::size_t tail =
        static_cast<std::size_t>(std::min<uint64_t>(size, kEndRecord + kMaxComment));
    std::string end;
    if (tail < kEndRecord || !read_exactly(fd, size - tail, tail, end)) return {};
    const std::size_t record = end.rfind("PK\x05\x06");
    if (record == std::string::npos || record + kEndRecord > end.size()) return {};
    // The directory lies just before the end record, whatever its offset says: a stub put in
    // front of an archive shifts every offset alike.
    const uint64_t length = le(end, record + 12, 4);
    const uint64_t record_at = size - tail + record;
    if (length > record_at || length > kMaxDirectorySize) return {};
    std::string dir;
    if (!read_exactly(fd, record_at - length, static_cast<std::size_t>(length), dir)) return {};
    std::vector<std::pair<uint32_t, std::string>> entries;
    for (std::size_t p = 0; p + kDirectoryRecord <= dir.size() && le(dir, p, 4) == 0x02014B50;) {
        const std::size_t name = le(dir, p + 28, 2), extra = le(dir, p + 30, 2),
                          comment = le(dir, p + 32, 2);
        if (p + kDirectoryRecord + name > dir.size()) break;
        entries.emplace_back(le(dir, p + 42, 4), dir.substr(p + kDirectoryRecord, name));
        p += kDirectoryRecord + name + extra + comment;
    }
    // libarchive keeps one entry for each offset, the first, in the order of the offsets.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i == 0 || entries[i].first != entries[i - 1].first)
            names.push_back(std::move(entries[i].second));
    }
    return names;
}

}  // namespace kaldo_unpack
