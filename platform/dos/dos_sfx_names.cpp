// Entry names as the archive stores them. A name is shown byte for byte as code page 437, as a
// DOS self-extractor would have written it: a control byte in a name shows as its glyph and
// never moves the cursor, so that no name can hide or forge a line. libarchive gives no name
// it cannot convert (a ZIP name flagged UTF-8 that is not); such names are read from the
// archive's central directory.
#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_sfx_parts.h"
#include "platform/pc/cp437.h"
#include "platform/pc/pc.h"

namespace pc::dos_impl {

namespace {

constexpr std::size_t kEndRecord = 22;  // without its comment
constexpr std::size_t kMaxComment = 65535;
constexpr std::size_t kMaxDirectorySize = 64 << 20;  // no self-extractor has more
constexpr std::size_t kDirectoryRecord = 46;         // without name, extra field, comment

uint32_t le(const std::string& s, std::size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

bool read_at(File& file, uint64_t at, std::size_t size, std::string& out) {
    out.assign(size, '\0');
    if (file.seek(static_cast<int64_t>(at), SEEK_SET) != static_cast<int64_t>(at)) return false;
    for (std::size_t done = 0; done < size;) {
        const std::size_t n = file.read(out.data() + done, size - done);
        if (n == 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

void write_glyphs(std::string_view bytes) {
    for (const char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        if (b >= 0x20) {
            bios_teletype(b);
            continue;
        }
        // A blank through the teletype moves the cursor (wrapping, scrolling); the glyph then
        // goes into the cell it wrote, one row up when the page scrolled.
        const uint8_t page = display_page();
        const Cursor at = cursor(page);
        const int row = std::min<int>(at.row, kRows - 1), col = std::min<int>(at.col, kCols - 1);
        bios_teletype(' ');
        const bool scrolled = row == kRows - 1 && col == kCols - 1;
        uint16_t& cell = video_memory(
            display_segment())[page * kPageCells + (scrolled ? row - 1 : row) * kCols + col];
        cell = static_cast<uint16_t>((cell & 0xFF00) | b);
    }
}

std::string shown_name(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t from = i;
        const char32_t cp = utf8_next(utf8, i);
        const int b = cp == 0xFFFD ? -1 : unicode_to_cp437(cp);
        if (b > 0) {
            out += static_cast<char>(b);
        } else {
            out.append(utf8.substr(from, i - from));
        }
    }
    return out;
}

std::string host_spelling(std::string_view stored) {
    std::string out;
    for (const char c : stored) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x80) {
            out += c;
        } else {
            utf8_append(out, kCp437ToUnicode[b]);
        }
    }
    return out;
}

std::vector<std::string> zip_stored_names(File& file) {
    const uint64_t size = file.size();
    const std::size_t tail =
        static_cast<std::size_t>(std::min<uint64_t>(size, kEndRecord + kMaxComment));
    std::string end;
    if (tail < kEndRecord || !read_at(file, size - tail, tail, end)) return {};
    const std::size_t record = end.rfind("PK\x05\x06");
    if (record == std::string::npos || record + kEndRecord > end.size()) return {};
    // The directory lies just before the end record, whatever its offset says: a stub put in
    // front of an archive shifts every offset alike.
    const uint64_t length = le(end, record + 12, 4);
    const uint64_t record_at = size - tail + record;
    if (length > record_at || length > kMaxDirectorySize) return {};
    std::string dir;
    if (!read_at(file, record_at - length, static_cast<std::size_t>(length), dir)) return {};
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

}  // namespace pc::dos_impl
