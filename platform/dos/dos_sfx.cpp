// Self-extractors are read with libarchive, from the program's file through callbacks: its
// seekable ZIP reader finds the archive from the end-of-central-directory record whatever stub
// comes first, and its LHA reader skips the stub to the first header. The files are written
// here, not by libarchive, so that every path is opened beneath the target without following a
// link. The archive is read twice: once for the sizes its headers give, which must fit the
// bounds before anything is written, then to unpack. The unpacking runs in slices from the
// host's event pump, on this thread as the machine does, so that nothing of the machine is
// shared with another thread.
#include "platform/dos/dos_sfx.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_drive_map.h"
#include "platform/dos/dos_sfx_parts.h"
#include "platform/dos/fd.h"
#include "platform/pc/cp437.h"
#include "platform/pc/host.h"
#include "platform/pc/pc.h"

namespace pc::dos_impl {

namespace {

constexpr auto kInflating = " Inflating: "_cp;
constexpr auto kExtracting = "Extracting: "_cp;
constexpr auto kSkipped = "Übersprungen: "_cp;
constexpr auto kLeavesTarget = " (außerhalb des Zielverzeichnisses)"_cp;
constexpr auto kUnpacked = " Datei(en) entpackt"_cp;
constexpr auto kDamaged = "Archiv ist beschädigt"_cp;
constexpr auto kEncryptedEntry = "Datei ist verschlüsselt"_cp;
constexpr auto kDiskFull = "Nicht genügend Speicherplatz auf dem Datenträger"_cp;
constexpr auto kTooPackedArchive = "Archiv zu stark gepackt (über 1:1000)"_cp;
constexpr auto kAborted = " - Entpacken abgebrochen"_cp;
constexpr auto kAbortedAt = " - Entpacken von "_cp;
constexpr auto kAbortedAtEnd = " abgebrochen"_cp;
constexpr auto kWriteError = "Schreibfehler - "_cp;
constexpr const char* kUnknownName = "?";  // libarchive gave none, and none could be read

constexpr std::size_t kScanLimit = 64 * 1024 * 1024;  // no self-extractor is larger
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr uint64_t kMaxRatio = 1000;        // unpacked bytes for each byte of the program
constexpr uint64_t kMinReserve = 1 << 20;   // left free on the disk, or 1 % of what is free
constexpr std::size_t kSlice = 256 * 1024;  // written between two turns of the host's pump
constexpr auto kSliceTime = std::chrono::milliseconds(20);  // the same for slow sources

int64_t g_free_space_for_tests = -1;

void text(std::string_view cp437) {
    dos_write(kHandleConsole, cp437.data(), cp437.size());
}

// A line of the listing; the name as its glyphs.
void line(std::string_view before, std::string_view name = {}, std::string_view after = {}) {
    text(before);
    write_glyphs(name);
    text(after);
    text("\n");
}

// The message that ends the unpacking, naming the entry it ended at, when there is one.
void stop(std::string_view why, const std::string* entry = nullptr) {
    if (entry == nullptr) {
        line(why, {}, kAborted.data());
        return;
    }
    text(why);
    line(kAbortedAt.data(), *entry, kAbortedAtEnd.data());
}

// The host's turn: the screen presented, typed keys into the keyboard buffer (they stay there,
// as on a PC), a resize, a suspend or an ending signal answered.
class Pump {
  public:
    using Clock = std::chrono::steady_clock;
    Pump() { host().child_started(); }
    void now() {
        // The host in the program's own locale, not the one for libarchive's names.
        const locale_t names = ::uselocale(LC_GLOBAL_LOCALE);
        host().pump_child(-1, 0);
        ::uselocale(names);
        since_ = 0;
        last_ = Clock::now();
    }
    void wrote(std::size_t n) {
        since_ += n;
        if (since_ >= kSlice || Clock::now() - last_ >= kSliceTime) now();
    }

  private:
    std::size_t since_ = 0;
    Clock::time_point last_ = Clock::now();
};

// libarchive's reads, seeks and skips on the program's file.
struct Source {
    File& file;
    std::vector<char> buf = std::vector<char>(kReadChunk);

    static la_ssize_t read(archive*, void* p, const void** out) {
        auto* s = static_cast<Source*>(p);
        *out = s->buf.data();
        return static_cast<la_ssize_t>(s->file.read(s->buf.data(), s->buf.size()));
    }
    static la_int64_t seek(archive*, void* p, la_int64_t offset, int whence) {
        const int64_t at = static_cast<Source*>(p)->file.seek(offset, whence);
        return at < 0 ? ARCHIVE_FATAL : at;
    }
    static la_int64_t skip(archive*, void* p, la_int64_t request) {
        File& f = static_cast<Source*>(p)->file;
        const int64_t at = f.seek(0, SEEK_CUR);
        const auto end = static_cast<int64_t>(f.size());
        if (at < 0 || request <= 0 || at >= end) return 0;
        const int64_t step = std::min<int64_t>(request, end - at);
        return f.seek(step, SEEK_CUR) < 0 ? 0 : step;
    }
};

// libarchive turns the names into the locale's character set before it gives them as UTF-8:
// while it reads, the thread's locale is a UTF-8 one, so that no name of code page 437 is lost
// under a locale that cannot spell it (the C locale, Latin-1).
class Utf8Names {
  public:
    Utf8Names() : utf8_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {
        if (utf8_ != nullptr) old_ = ::uselocale(utf8_);
    }
    ~Utf8Names() {
        if (utf8_ == nullptr) return;
        ::uselocale(old_);
        ::freelocale(utf8_);
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

  private:
    locale_t utf8_;
    locale_t old_ = nullptr;
};

// The archive in the program, open from its start.
class Reader {
  public:
    explicit Reader(File& file) : source_{file} {
        if (a == nullptr) return;
        archive_read_support_format_zip_seekable(a);
        archive_read_support_format_lha(a);
        archive_read_set_options(a, "zip:hdrcharset=CP437,lha:hdrcharset=CP437");
        archive_read_set_callback_data(a, &source_);
        archive_read_set_read_callback(a, &Source::read);
        archive_read_set_seek_callback(a, &Source::seek);
        archive_read_set_skip_callback(a, &Source::skip);
        opened_ = file.seek(0, SEEK_SET) == 0 && archive_read_open1(a) == ARCHIVE_OK;
    }
    ~Reader() { archive_read_free(a); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    bool opened() const { return opened_; }

    archive* a = archive_read_new();

  private:
    Source source_;
    bool opened_ = false;
};

// Whether the file holds a ZIP or LHA header: one that does but cannot be opened is a damaged
// self-extractor, not some other DOS program.
bool carries_archive(File& file) {
    if (file.seek(0, SEEK_SET) != 0) return false;
    std::string window;  // the last bytes of the chunk before, for a header across two
    std::vector<char> chunk(kReadChunk);
    std::size_t total = 0;
    while (total < kScanLimit) {
        const std::size_t n = file.read(chunk.data(), chunk.size());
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

// The components of a name that stays inside the target, or empty for one that would leave it.
std::vector<std::string> components(const std::string& name) {
    std::vector<std::string> parts;
    if (name.empty() || name[0] == '/') return {};
    if (name.size() >= 2 && name[1] == ':') return {};  // a drive letter
    std::size_t i = 0;
    while (i <= name.size()) {
        const std::size_t end = std::min(name.find('/', i), name.size());
        const std::string part = name.substr(i, end - i);
        if (part == "..") return {};
        if (!part.empty() && part != ".") parts.push_back(part);
        i = end + 1;
    }
    return parts;
}

// What an entry is to the unpacking: its name as shown and its place beneath the target.
struct Entry {
    enum Kind { kSkip, kFolder, kFile } kind = kSkip;
    std::string shown;               // code page 437, as stored
    std::vector<std::string> parts;  // host names beneath the target
    bool sized = false;
    uint64_t size = 0;
};

// The names of the archive's entries as libarchive reads them, and as they are stored for
// those it cannot give (read once, when the first is met).
class Names {
  public:
    explicit Names(File& file) : file_(file) {}
    Entry entry(archive* a, archive_entry* e, std::size_t index) {
        Entry out;
        std::string host;
        if (const char* u = archive_entry_pathname_utf8(e)) {
            host = u;
            out.shown = shown_name(host);
        } else if (archive_format(a) == ARCHIVE_FORMAT_ZIP) {
            if (!stored_read_) stored_ = zip_stored_names(file_);
            stored_read_ = true;
            // Not UTF-8 though flagged so: the bytes as a DOS self-extractor wrote them.
            out.shown = index < stored_.size() ? stored_[index] : kUnknownName;
            host = index < stored_.size() ? host_spelling(stored_[index]) : "";
        } else {
            out.shown = kUnknownName;
        }
        for (char& c : host)
            if (c == '\\') c = '/';
        out.parts = components(host);
        const auto type = archive_entry_filetype(e);
        const bool link = archive_entry_hardlink(e) != nullptr || type == AE_IFLNK;
        if (out.parts.empty() || link || (type != AE_IFREG && type != AE_IFDIR)) return out;
        out.kind = type == AE_IFDIR ? Entry::kFolder : Entry::kFile;
        out.sized = archive_entry_size_is_set(e) != 0;
        out.size =
            out.sized ? static_cast<uint64_t>(std::max<la_int64_t>(0, archive_entry_size(e))) : 0;
        return out;
    }

  private:
    File& file_;
    std::vector<std::string> stored_;
    bool stored_read_ = false;
};

// What may still be written: the free space of the target's file system less a reserve, and a
// thousand times the program's size.
struct Budget {
    uint64_t disk = 0, ratio = 0;
};

enum class Outcome { kOk, kBroken, kEncrypted, kNoSpace, kTooPacked, kFailed };

Outcome write_error() {
    return errno == ENOSPC || errno == EDQUOT ? Outcome::kNoSpace : Outcome::kFailed;
}

// Writes the entry's data beside its name and puts it in place once whole, dated as the
// archive dates it; on any failure the old file stays as it was.
Outcome write_file(archive* a, archive_entry* e, const Entry& entry, int dir, Budget& budget,
                   Pump& pump) {
    if (archive_entry_is_encrypted(e)) return Outcome::kEncrypted;
    Replacement out(dir, entry.parts.back());
    if (!out.ok()) return write_error();
    const void* block;
    size_t size;
    la_int64_t offset;
    uint64_t end = 0;  // the file's length so far
    for (;;) {
        const int r = archive_read_data_block(a, &block, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        // A warning here is a wrong checksum or length: the data is not what was packed.
        if (r != ARCHIVE_OK || offset < 0) return Outcome::kBroken;
        const uint64_t to = static_cast<uint64_t>(offset) + size;
        // More than the header said is a damaged entry, however the data goes on.
        if (entry.sized && to > entry.size) return Outcome::kBroken;
        if (to > end) {
            if (to - end > budget.ratio) return Outcome::kTooPacked;
            if (to - end > budget.disk) return Outcome::kNoSpace;
            budget.ratio -= to - end;
            budget.disk -= to - end;
        }
        const char* p = static_cast<const char*>(block);
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::pwrite(out.fd(), p + done, size - done,
                                       static_cast<off_t>(offset) + static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n == 0 ? Outcome::kNoSpace : write_error();
            done += static_cast<std::size_t>(n);
        }
        end = std::max(end, to);
        pump.wrote(size);
    }
    if (::ftruncate(out.fd(), static_cast<off_t>(end)) != 0) return write_error();
    timespec stamp{};
    const bool dated = archive_entry_mtime_is_set(e) != 0;
    if (dated) stamp = {archive_entry_mtime(e), archive_entry_mtime_nsec(e)};
    return out.commit(dated ? &stamp : nullptr) ? Outcome::kOk : write_error();
}

// Opens (creating) the folders of `parts` but the last beneath `target`, never through a link.
Fd open_parent(int target, const std::vector<std::string>& parts, std::size_t count) {
    Fd dir(::fcntl(target, F_DUPFD_CLOEXEC, 0));
    for (std::size_t i = 0; dir && i < count; ++i) {
        ::mkdirat(dir.get(), parts[i].c_str(), 0755);
        dir = Fd(
            ::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return dir;
}

// The first reading: what the entries to be written come to by their headers. False for a
// program without an archive; damaged is set for one whose archive cannot be read at all.
bool survey(File& file, uint64_t& bytes, bool& damaged) {
    bytes = 0;
    damaged = false;
    Reader r(file);
    if (r.a == nullptr) return false;
    archive_entry* e;
    int h = r.opened() ? archive_read_next_header(r.a, &e) : ARCHIVE_FATAL;
    if (h < ARCHIVE_WARN) {
        damaged = carries_archive(file);
        return damaged;
    }
    Names names(file);
    std::size_t index = 0;
    // A damaged header further on ends the second reading there, after what comes before it.
    for (; h >= ARCHIVE_WARN && h != ARCHIVE_EOF; h = archive_read_next_header(r.a, &e)) {
        const Entry entry = names.entry(r.a, e, index++);
        if (entry.kind == Entry::kFile) bytes += entry.size;
    }
    return true;
}

// The made folders of the target taken away again (the last `made` of the path), when it has
// been refused before anything was written into it.
void remove_made(Fd dir, std::size_t made) {
    for (; made > 0 && dir; --made) {
        struct stat st {};
        if (::fstat(dir.get(), &st) != 0) return;
        Fd parent(::openat(dir.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!parent) return;
        // The one entry of the parent that is this folder.
        Fd listing(::openat(parent.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        DIR* d = listing ? ::fdopendir(listing.release()) : nullptr;
        if (d == nullptr) return;
        while (const dirent* ent = ::readdir(d)) {
            struct stat s {};
            if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
            if (::fstatat(parent.get(), ent->d_name, &s, AT_SYMLINK_NOFOLLOW) == 0 &&
                s.st_dev == st.st_dev && s.st_ino == st.st_ino) {
                ::unlinkat(parent.get(), ent->d_name, AT_REMOVEDIR);
                break;
            }
        }
        ::closedir(d);
        dir = std::move(parent);
    }
}

// The second reading: the entries written into the folder open as root; false when it ended
// with a message before every entry was written.
bool unpack(File& file, int root, Budget budget) {
    Reader r(file);
    archive_entry* e;
    Names names(file);
    Pump pump;
    std::set<std::pair<dev_t, ino_t>> swept;
    std::size_t index = 0;
    int count = 0;
    int h = r.opened() ? archive_read_next_header(r.a, &e) : ARCHIVE_FATAL;
    for (; h != ARCHIVE_EOF; h = archive_read_next_header(r.a, &e)) {
        if (h < ARCHIVE_WARN) {
            stop(kDamaged.data());
            return false;
        }
        const Entry entry = names.entry(r.a, e, index++);
        if (entry.kind == Entry::kSkip) {
            line(kSkipped.data(), entry.shown, kLeavesTarget.data());
            continue;
        }
        if (entry.kind == Entry::kFolder) {
            if (!open_parent(root, entry.parts, entry.parts.size())) {
                line(kWriteError.data(), entry.shown);
                return false;
            }
            continue;
        }
        const bool deflated = archive_format(r.a) == ARCHIVE_FORMAT_ZIP &&
                              std::strstr(archive_format_name(r.a), "deflat") != nullptr;
        line(deflated ? kInflating.data() : kExtracting.data(), entry.shown);
        pump.now();  // the line shows before the entry's data is read
        Fd dir = open_parent(root, entry.parts, entry.parts.size() - 1);
        struct stat st {};
        if (dir && ::fstat(dir.get(), &st) == 0 && swept.insert({st.st_dev, st.st_ino}).second)
            sweep_temporaries(dir.get());
        const Outcome o =
            dir ? write_file(r.a, e, entry, dir.get(), budget, pump) : Outcome::kFailed;
        switch (o) {
            case Outcome::kOk:
                ++count;
                break;
            case Outcome::kBroken:
                stop(kDamaged.data(), &entry.shown);
                return false;
            case Outcome::kEncrypted:
                stop(kEncryptedEntry.data(), &entry.shown);
                return false;
            case Outcome::kNoSpace:
                stop(kDiskFull.data(), &entry.shown);
                return false;
            case Outcome::kTooPacked:
                stop(kTooPackedArchive.data(), &entry.shown);
                return false;
            case Outcome::kFailed:
                line(kWriteError.data(), entry.shown);
                return false;
        }
    }
    char number[16];
    std::snprintf(number, sizeof number, "%9d", count);
    line(number, {}, kUnpacked.data());
    return true;
}

// What the target drive has free; as good as unbounded when it cannot say.
uint64_t free_space(const Drive& drive, int root) {
    if (g_free_space_for_tests >= 0) return static_cast<uint64_t>(g_free_space_for_tests);
    return drive.free_space(root);
}

}  // namespace

Unpack run_self_extractor(File& program, const SplitPath& target) {
    const Utf8Names utf8;
    uint64_t bytes = 0;
    bool damaged = false;
    if (!survey(program, bytes, damaged)) return Unpack::kNoArchive;
    if (damaged) {
        stop(kDamaged.data());
        return Unpack::kFailed;
    }
    Budget budget;
    budget.ratio = kMaxRatio * program.size();
    if (bytes > budget.ratio) {
        stop(kTooPackedArchive.data());
        return Unpack::kFailed;
    }
    if (target.error != kDosOk) return Unpack::kPathNotFound;
    const auto drive = find_drive(target.drive);
    if (drive == nullptr) return Unpack::kPathNotFound;
    Fd root;
    std::size_t made = 0;
    if (const uint16_t e = drive->make_path(target.dirs, root, made); e != kDosOk)
        return e == kDosWriteProtect ? Unpack::kWriteProtect : Unpack::kPathNotFound;
    const uint64_t free = free_space(*drive, root.get());
    const uint64_t reserve = std::max(kMinReserve, free / 100);
    budget.disk = free > reserve ? free - reserve : 0;
    if (bytes > budget.disk) {
        remove_made(std::move(root), made);
        stop(kDiskFull.data());
        return Unpack::kFailed;
    }
    return unpack(program, root.get(), budget) ? Unpack::kDone : Unpack::kFailed;
}

void set_free_space_for_tests(int64_t bytes) {
    g_free_space_for_tests = bytes;
}

}  // namespace pc::dos_impl
