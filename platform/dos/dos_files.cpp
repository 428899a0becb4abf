// Find first/next, text files read line by line, and writing to the console and the printer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "platform/dos/dos_internal.h"
#include "platform/pc/internal.h"

namespace pc {

namespace dos_impl {

namespace {

// ---------------------------------------------------------------------------------------------
// Searches

struct Found {
    std::string name;
    uint8_t attrib;
    uint32_t size;
    uint16_t time, date;
};

struct Search {
    int drive;
    std::vector<Found> found;  // what matched, taken when the search began
    std::size_t next = 0;
    uint64_t used = 0;  // for dropping the longest unused when too many are alive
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

// Hidden, system and directory entries show only when the mask asks for them; read-only and
// archive never keep an entry out.
bool attribute_fits(uint8_t attrib, uint8_t mask) {
    const uint8_t special = kAttrHidden | kAttrSystem | kAttrDirectory;
    return (attrib & special & ~mask) == 0;
}

// "." and "..": the directory open as dir and its parent.
Found dot_entry(const char* name, int dir) {
    Found f{name, kAttrDirectory, 0, 0, 0};
    struct stat st {};
    if (::fstatat(dir, name, &st, 0) == 0) dos_stamp(st.st_mtime, f.time, f.date);
    return f;
}

// ---------------------------------------------------------------------------------------------
// Files

constexpr int kFirstHandle = 5;
constexpr int kHandles = 20;  // as FILES=20: handles 5 to 19 for the program's files
constexpr std::size_t kBufferSize = 64 * 1024;

struct OpenFile {
    int fd = -1;
    std::unique_ptr<char[]> buffer{new char[kBufferSize]};
    std::size_t pos = 0, len = 0;
    bool eof = false;
};

std::array<std::unique_ptr<OpenFile>, kHandles> g_files;

OpenFile* file_of(int handle) {
    if (handle < kFirstHandle || handle >= kHandles) return nullptr;
    return g_files[handle].get();
}

bool refill(OpenFile& f) {
    f.pos = f.len = 0;
    while (!f.eof) {
        const ssize_t n = ::read(f.fd, f.buffer.get(), kBufferSize);
        if (n > 0) {
            f.len = static_cast<std::size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        f.eof = true;  // end of file, or a read error that ends it the same way
    }
    return false;
}

}  // namespace

void files_reset() {
    for (auto& f : g_files) {
        if (f) ::close(f->fd);
        f.reset();
    }
    g_searches.clear();  // ids go on counting: a stale record finds nothing
}

}  // namespace dos_impl

using namespace dos_impl;

uint16_t dos_find_first(const char* pattern, uint8_t attr_mask, DosFind* find) {
    internal::speaker_flush();
    if (find == nullptr) return kDosInvalidData;
    uint32_t id = 0;
    if (const auto old = g_searches.find(find->search_id); old != g_searches.end()) {
        id = old->first;  // a new search on the same record takes the old one's place
        g_searches.erase(old);
    }
    find->search_id = 0;
    const SplitPath s = split_path(pattern, true, true);
    if (s.error != kDosOk) return s.error;
    const Access a = access_drive(s.drive);
    if (a.gate == Gate::Failed) return a.error;
    if (a.gate == Gate::Ignored) return kDosNoMoreFiles;
    Place place;
    if (const uint16_t e = walk(s.drive, a.root, s.dirs, place); e != kDosOk) return e;
    const auto listing = list_directory(a.root, place.dir.get(), place.path);
    if (listing == nullptr) return kDosPathNotFound;

    Search search{s.drive, {}, 0, 0};
    // Mask 08h alone asks for the volume label, which these drives do not have.
    if (attr_mask != kAttrVolume && !s.name.empty()) {
        const Fcb want = fcb_pattern(s.name);
        const int dir = place.dir.get();
        if (!s.dirs.empty() && attribute_fits(kAttrDirectory, attr_mask)) {
            if (fcb_match(want, fcb_name("."))) search.found.push_back(dot_entry(".", dir));
            if (fcb_match(want, fcb_name(".."))) search.found.push_back(dot_entry("..", dir));
        }
        for (const DirEntry& cached : listing->entries) {
            if (!fcb_match(want, fcb_name(cached.dos))) continue;
            // The listing may be older than the entry's size, time and mode.
            DirEntry e;
            e.host = cached.host;
            struct stat st {};
            bool link = false;
            if (!stat_entry(a.root, dir, place.path, e.host, st, link) || !describe(st, e))
                continue;
            if (attribute_fits(e.attrib, attr_mask))
                search.found.push_back({cached.dos, e.attrib, e.size, e.time, e.date});
        }
    }
    if (search.found.empty()) return kDosFileNotFound;
    deliver(search.found[0], find);
    if (search.found.size() == 1) return kDosOk;  // nothing left to keep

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
    search.next = 1;
    search.used = ++g_use_clock;
    g_searches[id] = std::move(search);
    find->search_id = id;
    return kDosOk;
}

uint16_t dos_find_next(DosFind* find) {
    internal::speaker_flush();
    if (find == nullptr) return kDosInvalidData;
    auto it = g_searches.find(find->search_id);
    if (it == g_searches.end()) return kDosNoMoreFiles;
    const int drive = it->second.drive;
    // The handler may run DOS calls of its own: look the search up again afterwards.
    const Access a = access_drive(drive);
    if (a.gate == Gate::Failed) return a.error;
    if (a.gate == Gate::Ignored) return kDosNoMoreFiles;
    it = g_searches.find(find->search_id);
    if (it == g_searches.end()) return kDosNoMoreFiles;
    Search& search = it->second;
    deliver(search.found[search.next++], find);
    search.used = ++g_use_clock;
    if (search.next == search.found.size()) g_searches.erase(it);
    return kDosOk;
}

int dos_open(const char* path, uint16_t* error) {
    internal::speaker_flush();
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
    Place place;
    if (const uint16_t e = walk(s.drive, a.root, s.dirs, place); e != kDosOk) {
        err = e;
        return -1;
    }
    const auto listing = list_directory(a.root, place.dir.get(), place.path);
    if (listing == nullptr) {
        err = kDosPathNotFound;
        return -1;
    }
    const DirEntry* e = s.name == "." || s.name == ".." ? nullptr : listing->find(s.name);
    if (s.name == "." || s.name == ".." || (e && e->directory())) {
        err = kDosAccessDenied;  // a directory is no file
        return -1;
    }
    if (e == nullptr) {
        err = kDosFileNotFound;
        return -1;
    }
    // Opened from the folder just listed; without waiting, should a pipe have taken the
    // file's place meanwhile.
    const int fd =
        open_entry(a.root, place.dir.get(), place.path, e->host, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        if (fd >= 0) ::close(fd);
        err = fd < 0 && errno == ENOENT                        ? kDosFileNotFound
              : fd < 0 && (errno == EMFILE || errno == ENFILE) ? kDosTooManyFiles
                                                               : kDosAccessDenied;
        return -1;
    }
    auto f = std::make_unique<OpenFile>();
    f->fd = fd;
    g_files[handle] = std::move(f);
    return handle;
}

std::size_t dos_read_line(int handle, char* buffer, std::size_t size) {
    internal::refresh();  // a wait box opened before a long read must show
    OpenFile* f = file_of(handle);
    if (f == nullptr || buffer == nullptr || size == 0) return 0;
    std::size_t n = 0;
    while (n + 1 < size) {
        if (f->pos == f->len && !refill(*f)) break;
        const char* from = f->buffer.get() + f->pos;
        const std::size_t avail = std::min(f->len - f->pos, size - 1 - n);
        const void* lf = std::memchr(from, '\n', avail);
        const std::size_t take = lf ? static_cast<const char*>(lf) - from + 1 : avail;
        std::memcpy(buffer + n, from, take);
        n += take;
        f->pos += take;
        if (lf) break;
    }
    buffer[n] = 0;
    return n;
}

void dos_close(int handle) {
    internal::speaker_flush();
    if (OpenFile* f = file_of(handle)) {
        ::close(f->fd);
        g_files[handle].reset();
    }
}

std::size_t dos_write(int handle, const char* data, std::size_t size) {
    internal::speaker_flush();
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
