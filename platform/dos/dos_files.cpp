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

struct OpenFile {
    std::unique_ptr<File> file;
    std::unique_ptr<char[]> buffer{new char[kBufferSize]};
    std::size_t pos = 0, len = 0;
    bool eof = false;
    bool ended = false;  // a Ctrl+Z came: the file ends there, whatever follows
};

std::array<std::unique_ptr<OpenFile>, kHandles> g_files;

OpenFile* file_of(int handle) {
    if (handle < kFirstHandle || handle >= kHandles) return nullptr;
    return g_files[handle].get();
}

bool refill(OpenFile& f) {
    f.pos = f.len = 0;
    if (f.eof) return false;
    // A wait box opened before a long read must show: the host looks at the clock once a
    // buffer, not once a line.
    refresh();
    f.len = f.file->read(f.buffer.get(), kBufferSize);
    f.eof = f.len == 0;  // end of file, or a read error that ends it the same way
    return !f.eof;
}

constexpr char kCtrlZ = 0x1A;

// The next byte of the file as DOS's text mode hands it over: CR LF as LF (a lone CR stays
// a CR), and a Ctrl+Z ends the file. -1 at its end.
int text_byte(OpenFile& f) {
    if (f.ended || (f.pos == f.len && !refill(f))) return -1;
    const char c = f.buffer[f.pos++];
    if (c == kCtrlZ) {
        f.ended = true;
        return -1;
    }
    if (c == '\r' && (f.pos < f.len || refill(f)) && f.buffer[f.pos] == '\n') {
        ++f.pos;
        return '\n';
    }
    return static_cast<unsigned char>(c);
}

// Copies the bytes of the n at from that come before a line feed, a CR or a Ctrl+Z, and
// says how many; sixteen at a time where the machine can (the copy may go on past them,
// within the n).
std::size_t copy_plain(char* to, const char* from, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), z = _mm_set1_epi8(kCtrlZ);
    for (; i + 16 <= n; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), b);
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, lf), _mm_cmpeq_epi8(b, cr)),
                                         _mm_cmpeq_epi8(b, z));
        if (const int mask = _mm_movemask_epi8(hit); mask != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i < n && from[i] != '\n' && from[i] != '\r' && from[i] != kCtrlZ; ++i)
        to[i] = from[i];
    return i;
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

std::size_t dos_read_line(int handle, char* buffer, std::size_t size) {
    speaker_flush();
    OpenFile* f = file_of(handle);
    if (f == nullptr || buffer == nullptr || size == 0) return 0;
    std::size_t n = 0;
    while (n + 1 < size) {
        if (f->ended || (f->pos == f->len && !refill(*f))) break;
        // The bytes up to the next one that text mode looks at are taken as they are.
        const std::size_t run =
            copy_plain(buffer + n, &f->buffer[f->pos], std::min(size - 1 - n, f->len - f->pos));
        n += run;
        f->pos += run;
        if (n + 1 == size || f->pos == f->len) continue;
        const int c = text_byte(*f);
        if (c < 0) break;
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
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
