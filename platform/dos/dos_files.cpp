// Find first/next, text files read line by line, and writing to the console and the printer.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>

#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_drive_map.h"
#include "platform/dos/dos_parts.h"
#include "platform/pc/host.h"

namespace pc {

namespace dos_impl {

namespace {

// ---------------------------------------------------------------------------------------------
// Searches

struct Search {
    int drive = 0;
    std::unique_ptr<Scan> scan;  // what the drive found when the search began
    std::size_t next = 0;        // the scan's next position
    uint64_t used = 0;           // for dropping the longest unused when too many are alive
    std::size_t end() const { return scan->size(); }
};

// A program may abandon searches; keep a bounded number alive, as DOS keeps one per DTA.
constexpr std::size_t kMaxSearches = 128;

std::map<uint32_t, Search> g_searches;
uint32_t g_next_id = 1;
uint64_t g_use_clock = 0;

void deliver(const Found& f, DosFind* find) {
    find->attrib = f.attrib;
    find->time = f.time;
    find->date = f.date;
    find->size = f.size;
    std::memset(find->name, 0, sizeof find->name);
    std::memcpy(find->name, f.name.data(), std::min(f.name.size(), sizeof find->name - 1));
}

// Moves the search on to its next position that could match.
void skip(Search& s) {
    while (s.next < s.end() && !s.scan->offered(s.next))
        ++s.next;
}

// ---------------------------------------------------------------------------------------------
// Files

constexpr int kFirstHandle = 5;
constexpr int kHandles = 20;  // as FILES=20: handles 5 to 19 for the program's files
constexpr std::size_t kBufferSize = 64 * 1024;
// Room before the bytes of a read for the start of a line that goes on in it, so that a line
// is always one run of the buffer; and after them, so that the scan may load a whole vector.
constexpr std::size_t kKeep = kDosLineMost;
constexpr std::size_t kSlack = 32;

struct OpenFile {
    std::unique_ptr<File> file;
    std::unique_ptr<char[]> buffer{new char[kKeep + kBufferSize + kSlack]()};
    std::size_t pos = kKeep, len = kKeep;  // the bytes not yet handed over: [pos, len)
    bool eof = false;
    bool ended = false;  // a Ctrl+Z came: the file ends there, whatever follows
};

std::array<std::unique_ptr<OpenFile>, kHandles> g_files;

OpenFile* file_of(int handle) {
    if (handle < kFirstHandle || handle >= kHandles) return nullptr;
    return g_files[handle].get();
}

// The next read of the file after the bytes from keep on, which move to just before it (at
// most kKeep of them): says by how much they moved. At the end (eof) nothing is read.
std::size_t refill(OpenFile& f, std::size_t keep) {
    if (f.eof) return 0;
    // A wait box opened before a long read must show: the host looks at the clock once a
    // buffer, not once a line.
    refresh();
    char* b = f.buffer.get();
    const std::size_t kept = f.len - keep, to = kKeep - kept;
    std::memmove(b + to, b + keep, kept);
    const std::size_t n = f.file->read(b + kKeep, kBufferSize);
    f.eof = n == 0;  // end of file, or a read error that ends it the same way
    f.len = kKeep + n;
    return keep - to;
}

constexpr char kCtrlZ = 0x1A;

// How many of the n bytes at from come before a line feed, a CR or a Ctrl+Z; sixteen at a
// time where the machine can (the loads may go up to 31 bytes past the n).
std::size_t plain_run(const char* from, std::size_t n) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), z = _mm_set1_epi8(kCtrlZ);
    const auto hits = [&](std::size_t at) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, lf), _mm_cmpeq_epi8(b, cr)),
                                         _mm_cmpeq_epi8(b, z));
        return static_cast<unsigned>(_mm_movemask_epi8(hit));
    };
    for (std::size_t i = 0; i < n; i += 32) {
        if (const unsigned mask = hits(i) | hits(i + 16) << 16; mask != 0)
            return std::min(n, i + static_cast<std::size_t>(__builtin_ctz(mask)));
    }
    return n;
#else
    std::size_t i = 0;
    while (i < n && from[i] != '\n' && from[i] != '\r' && from[i] != kCtrlZ)
        ++i;
    return i;
#endif
}

// The next at most most bytes of a line in text mode, where they lie in the buffer: CR LF as
// LF (the CR is overwritten), a lone CR kept, a Ctrl+Z the end of the file.
std::size_t next_line(OpenFile& f, std::size_t most, const char** line) {
    std::size_t start = f.pos, at = f.pos;  // [start, at) is the line so far
    char* b = f.buffer.get();
    while (!f.ended) {
        at += plain_run(b + at, std::min(f.len, start + most) - at);
        if (at == start + most) break;
        if (at == f.len) {
            const std::size_t moved = refill(f, start);
            start -= moved;
            at -= moved;
            if (f.eof) break;
            continue;
        }
        const char c = b[at];
        if (c == kCtrlZ) {
            f.ended = true;
            break;
        }
        if (c == '\n') {
            ++at;
            break;
        }
        // A CR: the end of the line when a line feed follows, in this read or the next.
        if (at + 1 == f.len) {
            const std::size_t moved = refill(f, start);
            start -= moved;
            at -= moved;
        }
        if (at + 1 < f.len && b[at + 1] == '\n') {
            b[at++] = '\n';
            f.pos = at + 1;
            *line = b + start;
            return at - start;
        }
        ++at;
    }
    f.pos = at;
    *line = b + start;
    return at - start;
}

}  // namespace

void files_reset() {
    for (auto& f : g_files)
        f.reset();
    g_searches.clear();  // ids go on counting: a stale record finds nothing
}

}  // namespace dos_impl

using namespace dos_impl;

uint16_t dos_find_first(const char* pattern, uint8_t attr_mask, DosFind* find) {
    speaker_flush();
    if (find == nullptr) return kDosInvalidData;
    uint32_t id = 0;
    if (const auto old = g_searches.find(find->search_id); old != g_searches.end()) {
        id = old->first;  // a new search on the same record takes the old one's place
        g_searches.erase(old);
    }
    find->search_id = 0;
    const SplitPath split = split_path(pattern, true, true);
    if (split.error != kDosOk) return split.error;
    const Access a = access_drive(split.drive);
    if (a.gate == Gate::Failed) return a.error;
    if (a.gate == Gate::Ignored) return kDosNoMoreFiles;
    Search s;
    s.drive = split.drive;
    if (const uint16_t e = a.drive->find(split.dirs, split.name, attr_mask, s.scan); e != kDosOk)
        return e;
    Found found;
    for (skip(s); s.next < s.end(); ++s.next, skip(s)) {
        if (s.scan->describe(s.next, found)) break;
    }
    if (s.next == s.end()) return kDosFileNotFound;
    deliver(found, find);
    ++s.next;
    skip(s);
    if (s.next == s.end()) return kDosOk;  // nothing left to keep

    if (id == 0) {
        id = g_next_id++;
        if (g_next_id == 0) g_next_id = 1;
    }
    if (g_searches.size() >= kMaxSearches) {
        auto oldest = g_searches.begin();
        for (auto it = g_searches.begin(); it != g_searches.end(); ++it) {
            if (it->second.used < oldest->second.used) oldest = it;
        }
        g_searches.erase(oldest);
    }
    s.used = ++g_use_clock;
    g_searches[id] = std::move(s);
    find->search_id = id;
    return kDosOk;
}

uint16_t dos_find_next(DosFind* find) {
    speaker_flush();
    if (find == nullptr) return kDosInvalidData;
    auto it = g_searches.find(find->search_id);
    if (it == g_searches.end()) return kDosNoMoreFiles;
    const int drive = it->second.drive;
    // The search reads from the directory it holds open. The drive is looked at again when
    // an entry cannot be read, as a folder that has gone with the drive's (a diskette taken
    // out) is "not ready", unlike one entry removed; and when a fault is due.
    bool drive_checked = false;
    const auto check_drive = [&]() -> uint16_t {
        drive_checked = true;
        const Access a = access_drive(drive);
        if (a.gate == Gate::Failed) return a.error;
        if (a.gate == Gate::Ignored) return kDosNoMoreFiles;
        // The handler may run DOS calls of its own: look the search up again afterwards.
        it = g_searches.find(find->search_id);
        return it == g_searches.end() ? kDosNoMoreFiles : kDosOk;
    };
    if (fault_pending(drive)) {
        if (const uint16_t e = check_drive(); e != kDosOk) return e;
    }
    Found found;
    for (;;) {
        Search& s = it->second;
        if (s.next >= s.end()) {
            g_searches.erase(it);
            return kDosNoMoreFiles;
        }
        if (s.scan->describe(s.next, found)) break;
        if (!drive_checked) {
            if (const uint16_t e = check_drive(); e != kDosOk) return e;
            continue;  // the drive is there: this entry alone has gone
        }
        ++s.next;
        skip(s);
    }
    Search& s = it->second;
    deliver(found, find);
    ++s.next;
    skip(s);
    s.used = ++g_use_clock;
    if (s.next == s.end()) g_searches.erase(it);
    return kDosOk;
}

int dos_open(const char* path, uint16_t* error) {
    speaker_flush();
    uint16_t dummy;
    uint16_t& err = error ? *error : dummy;
    err = kDosOk;
    int handle = kFirstHandle;
    while (handle < kHandles && g_files[handle])
        ++handle;
    if (handle == kHandles) {
        err = kDosTooManyFiles;
        return -1;
    }
    const SplitPath s = split_path(path, true, false);
    if (s.error != kDosOk) {
        err = s.error;
        return -1;
    }
    const Access a = access_drive(s.drive);
    if (a.gate != Gate::Open) {
        // Ignored: nothing was read, so there is no file to hand out.
        err = a.gate == Gate::Failed ? a.error : uint16_t{kDosFileNotFound};
        return -1;
    }
    std::unique_ptr<File> file;
    if (const uint16_t e = a.drive->open(s.dirs, s.name, file); e != kDosOk) {
        err = e;
        return -1;
    }
    auto f = std::make_unique<OpenFile>();
    f->file = std::move(file);
    g_files[handle] = std::move(f);
    return handle;
}

std::size_t dos_read_line_in_place(int handle, std::size_t most, const char** line) {
    speaker_flush();
    OpenFile* f = file_of(handle);
    if (f == nullptr || line == nullptr || most == 0) return 0;
    return next_line(*f, std::min(most, kDosLineMost), line);
}

std::size_t dos_read_line(int handle, char* buffer, std::size_t size) {
    speaker_flush();
    OpenFile* f = file_of(handle);
    if (f == nullptr || buffer == nullptr || size == 0) return 0;
    // A line longer than the buffer keeps comes in runs of it.
    std::size_t n = 0;
    while (n + 1 < size) {
        const std::size_t most = std::min(size - 1 - n, kDosLineMost);
        const char* run = nullptr;
        const std::size_t got = next_line(*f, most, &run);
        std::memcpy(buffer + n, run, got);
        n += got;
        if (got < most || buffer[n - 1] == '\n') break;
    }
    buffer[n] = 0;
    return n;
}

void dos_close(int handle) {
    speaker_flush();
    if (file_of(handle)) g_files[handle].reset();
}

std::size_t dos_write(int handle, const char* data, std::size_t size) {
    speaker_flush();
    if (data == nullptr) return 0;
    if (handle == kHandlePrinter) return printer_write(data, size);
    if (handle != kHandleConsole && handle != 2) return 0;  // the program's files are read-only
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<uint8_t>(data[i]);
        if (c == '\t') {
            const int col = cursor(display_page()).col;
            for (int k = col % 8; k < 8; ++k)
                bios_teletype(' ');
        } else {
            // The run time writes text: a line feed starts a new line at its left end.
            if (c == '\n') bios_teletype('\r');
            bios_teletype(c);
        }
    }
    return size;
}

}  // namespace pc
