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
#include "platform/dos/fat_image.h"
#include "platform/pc/host.h"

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

// A search goes through the listing taken when it began, in order; each entry is described
// when it is handed out, so that its size, time stamp and mode are those of that moment and
// a folder of many entries costs no stat for those never asked for.
struct Search {
    int drive = 0;
    Root root;         // the drive's folder when the search began
    Fd dir;            // the directory searched
    std::string path;  // its host path beneath the root
    std::shared_ptr<const Listing> listing;
    // On an image the directory's entries as stored, "." and ".." among them, are all read
    // when the search begins: a diskette's directory is small.
    bool image = false;
    std::vector<FatEntry> stored;
    Fcb want{};
    uint8_t mask = 0;
    bool dots = false;     // "." and ".." are offered (not at the root, and the mask allows)
    std::size_t next = 0;  // 0 ".", 1 "..", then the listing's entries from 2; on an image
                           // the stored entries from 0
    uint64_t used = 0;     // for dropping the longest unused when too many are alive
    std::size_t end() const { return image ? stored.size() : 2 + listing->entries.size(); }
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

// "." and "..": the directory open as dir and its parent; false when the directory has been
// removed meanwhile.
bool dot_entry(const char* name, int dir, Found& f) {
    // A removed directory can still be looked at through its descriptor, with no links left.
    struct stat st {};
    if (::fstat(dir, &st) != 0 || st.st_nlink == 0 || ::fstatat(dir, name, &st, 0) != 0)
        return false;
    f = {name, kAttrDirectory, 0, 0, 0};
    dos_stamp(st.st_mtime, f.time, f.date);
    return true;
}

// Whether the search's position could match, by what the listing knows (names, directory,
// hidden); nothing is read.
bool offered(const Search& s, std::size_t pos) {
    if (s.image) {
        // Mask 08h alone asks for the volume label, and a label is found by nothing else.
        const FatEntry& e = s.stored[pos];
        const bool label = (e.attrib & kAttrVolume) != 0;
        if (label != (s.mask == kAttrVolume)) return false;
        return (label || attribute_fits(e.attrib, s.mask)) && fcb_match(s.want, fcb_name(e.name));
    }
    if (pos < 2) return s.dots && fcb_match(s.want, fcb_name(pos == 0 ? "." : ".."));
    const DirEntry& e = s.listing->entries[pos - 2];
    return attribute_fits(e.attrib, s.mask) && fcb_match(s.want, fcb_name(e.dos));
}

// Moves the search on to its next position that could match.
void skip(Search& s) {
    while (s.next < s.end() && !offered(s, s.next))
        ++s.next;
}

// The entry at the search's position as it is now; false when it has gone or no longer
// fits the mask.
bool describe_at(const Search& s, Found& found) {
    if (s.image) {
        const FatEntry& e = s.stored[s.next];
        found = {e.name, e.attrib, e.size, e.time, e.date};
        return true;
    }
    if (s.next < 2) return dot_entry(s.next == 0 ? "." : "..", s.dir.get(), found);
    const DirEntry& listed = s.listing->entries[s.next - 2];
    DirEntry e;
    e.host = listed.host;
    struct stat st {};
    bool link = false;
    if (!stat_entry(s.root, s.dir.get(), s.path, e.host, st, link) || !describe(st, e) ||
        !attribute_fits(e.attrib, s.mask))
        return false;
    found = {listed.dos, e.attrib, e.size, e.time, e.date};
    return true;
}

// ---------------------------------------------------------------------------------------------
// Files

constexpr int kFirstHandle = 5;
constexpr int kHandles = 20;  // as FILES=20: handles 5 to 19 for the program's files
constexpr std::size_t kBufferSize = 64 * 1024;

struct OpenFile {
    int fd = -1;  // -1: a file of an image, read whole into bytes
    std::unique_ptr<char[]> buffer{new char[kBufferSize]};
    std::size_t pos = 0, len = 0;
    bool eof = false;
    std::string bytes;
    std::size_t taken = 0;  // of bytes, into the buffer
};

std::array<std::unique_ptr<OpenFile>, kHandles> g_files;

OpenFile* file_of(int handle) {
    if (handle < kFirstHandle || handle >= kHandles) return nullptr;
    return g_files[handle].get();
}

bool refill(OpenFile& f) {
    f.pos = f.len = 0;
    if (f.fd < 0) {
        f.len = std::min(kBufferSize, f.bytes.size() - f.taken);
        std::memcpy(f.buffer.get(), f.bytes.data() + f.taken, f.len);
        f.taken += f.len;
        return f.len > 0;
    }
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
        if (f && f->fd >= 0) ::close(f->fd);
        f.reset();
    }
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
    Access a = access_drive(split.drive);
    if (a.gate == Gate::Failed) return a.error;
    if (a.gate == Gate::Ignored) return kDosNoMoreFiles;
    Search s;
    s.drive = split.drive;
    if (a.image) {
        if (const uint16_t e = image_walk(split.drive, *a.image, split.dirs, s.stored); e != kDosOk)
            return e;
        if (split.name.empty()) return kDosFileNotFound;
        s.image = true;
    } else {
        Place place;
        if (const uint16_t e = walk(split.drive, a.root, split.dirs, place); e != kDosOk) return e;
        auto listing = list_directory(a.root, place.dir.get(), place.path);
        if (listing == nullptr) return kDosPathNotFound;
        // Mask 08h alone asks for the volume label, which folders do not have.
        if (attr_mask == kAttrVolume || split.name.empty()) return kDosFileNotFound;
        s.root = std::move(a.root);
        s.dir = std::move(place.dir);
        s.path = std::move(place.path);
        s.listing = std::move(listing);
        s.dots = !split.dirs.empty() && attribute_fits(kAttrDirectory, attr_mask);
    }
    s.want = fcb_pattern(split.name);
    s.mask = attr_mask;
    Found found;
    for (skip(s); s.next < s.end(); ++s.next, skip(s)) {
        if (describe_at(s, found)) break;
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
        if (describe_at(s, found)) break;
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
    if (a.image) {
        std::vector<FatEntry> entries;
        if (const uint16_t e = image_walk(s.drive, *a.image, s.dirs, entries); e != kDosOk) {
            err = e;
            return -1;
        }
        if (s.name == "." || s.name == "..") {
            err = kDosAccessDenied;
            return -1;
        }
        const FatEntry* found = find_entry(entries, s.name);
        if (found == nullptr) {
            err = kDosFileNotFound;
            return -1;
        }
        auto f = std::make_unique<OpenFile>();
        // A directory is no file: the reader says so.
        if (const uint16_t e = a.image->read(*found, f->bytes); e != kDosOk) {
            err = e;
            return -1;
        }
        g_files[handle] = std::move(f);
        return handle;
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
    refresh();  // a wait box opened before a long read must show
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
    speaker_flush();
    if (OpenFile* f = file_of(handle)) {
        if (f->fd >= 0) ::close(f->fd);
        g_files[handle].reset();
    }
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
