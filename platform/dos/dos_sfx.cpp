// Self-extractors are read by the decoder, kaldo-unpack (dos_sfx_decoder.cpp), and written
// here: every path is opened beneath the target without following a link, and every bound is
// checked on this side. The archive is read twice: once for the sizes its headers give, which
// must fit the bounds before anything is written, then to unpack. The unpacking runs in slices
// from the host's event pump, on this thread as the machine does, so that nothing of the
// machine is shared with another thread.
#include "platform/dos/dos_sfx.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
constexpr auto kNoDecoder = "Entpacker kann nicht gestartet werden"_cp;
constexpr char kUnknownName = '?';  // the decoder gave none

constexpr uint64_t kMaxRatio = 1000;       // unpacked bytes for each byte of the program
constexpr uint64_t kMinReserve = 1 << 20;  // left free on the disk, or 1 % of what is free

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
    SfxListed::Skip why = SfxListed::Skip::kNone;  // for kSkip
    std::string shown;                             // code page 437, as stored
    std::vector<std::string> parts;                // host names beneath the target
    bool sized = false, dated = false, encrypted = false, deflated = false;
    uint64_t size = 0;
    timespec stamp{};
};

// An entry as the decoder describes it; false for what is none.
bool read_entry(const DecoderFrame& f, Entry& out) {
    namespace un = kaldo_unpack;
    if (f.type != un::kEntry || f.body.size() < un::kEntryHead) return false;
    const auto type = static_cast<uint8_t>(f.body[0]), flags = static_cast<uint8_t>(f.body[1]),
               kind = static_cast<uint8_t>(f.body[2]);
    const std::string_view name = std::string_view(f.body).substr(un::kEntryHead);
    if (type > un::kOther || kind > un::kStoredName || (kind == un::kNoName && !name.empty()))
        return false;
    std::string host;
    if (kind == un::kUtf8Name) {
        host = name;
        out.shown = shown_name(host);
    } else if (kind == un::kStoredName) {
        // Not UTF-8 though flagged so: the bytes as a DOS self-extractor wrote them.
        out.shown = name;
        host = host_spelling(name);
    } else {
        out.shown.assign(1, kUnknownName);
    }
    for (char& c : host)
        if (c == '\\') c = '/';
    out.parts = components(host);
    out.sized = (flags & un::kSized) != 0;
    out.size = out.sized ? un::get(f.body, 3, 8) : 0;
    out.dated = (flags & un::kDated) != 0;
    out.stamp.tv_sec = static_cast<time_t>(un::get(f.body, 11, 8));
    out.stamp.tv_nsec = static_cast<long>(std::min<uint64_t>(un::get(f.body, 19, 4), 999'999'999));
    out.encrypted = (flags & un::kEncrypted) != 0;
    out.deflated = (flags & un::kDeflated) != 0;
    if (out.parts.empty()) {
        out.why = SfxListed::Skip::kOutside;
    } else if ((flags & un::kHardLink) != 0 || type == un::kLink) {
        out.why = SfxListed::Skip::kLink;
    } else if (type == un::kOther) {
        out.why = SfxListed::Skip::kSpecial;
    } else {
        out.kind = type == un::kFolder ? Entry::kFolder : Entry::kFile;
    }
    return true;
}

enum class Read { kOk, kNoArchive, kUnreadable };

// The first reading: each entry to `each`, until the decoder says it is through.
template <typename Each>
Read survey(Decoder& decoder, Each each) {
    namespace un = kaldo_unpack;
    DecoderFrame f;
    for (bool first = true;; first = false) {
        if (!decoder.next(f)) return Read::kUnreadable;
        if (f.type == un::kNoArchive && first && f.body.empty()) return Read::kNoArchive;
        if (f.type == un::kSurveyed && f.body.empty()) return Read::kOk;
        Entry entry;
        if (!read_entry(f, entry)) return Read::kUnreadable;
        each(std::move(entry));
    }
}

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
Outcome write_file(Decoder& decoder, const Entry& entry, int dir, Budget& budget, Pump& pump) {
    namespace un = kaldo_unpack;
    if (entry.encrypted) return Outcome::kEncrypted;
    Replacement out(dir, entry.parts.back());
    if (!out.ok()) return write_error();
    decoder.reply(un::kWrite);
    uint64_t end = 0;  // the file's length so far
    for (DecoderFrame f;;) {
        if (!decoder.next(f)) return Outcome::kBroken;
        if (f.type == un::kDataEnd && f.body.empty()) break;
        if (f.type != un::kData || f.body.size() < 8) return Outcome::kBroken;
        const uint64_t offset = un::get(f.body, 0, 8);
        const std::size_t size = f.body.size() - 8;
        if (offset > static_cast<uint64_t>(INT64_MAX) - size) return Outcome::kBroken;
        const uint64_t to = offset + size;
        // More than the header said is a damaged entry, however the data goes on.
        if (entry.sized && to > entry.size) return Outcome::kBroken;
        if (to > end) {
            if (to - end > budget.ratio) return Outcome::kTooPacked;
            if (to - end > budget.disk) return Outcome::kNoSpace;
            budget.ratio -= to - end;
            budget.disk -= to - end;
        }
        const char* p = f.body.data() + 8;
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
    return out.commit(entry.dated ? &entry.stamp : nullptr) ? Outcome::kOk : write_error();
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
bool unpack(Decoder& decoder, int root, Budget budget, Pump& pump) {
    namespace un = kaldo_unpack;
    std::set<std::pair<dev_t, ino_t>> swept;
    int count = 0;
    decoder.reply(un::kGo);
    for (DecoderFrame f;;) {
        if (!decoder.next(f)) {
            stop(kDamaged.data());
            return false;
        }
        if (f.type == un::kEnd && f.body.empty()) break;
        Entry entry;
        if (!read_entry(f, entry)) {
            stop(kDamaged.data());
            return false;
        }
        if (entry.kind == Entry::kSkip) {
            line(kSkipped.data(), entry.shown, kLeavesTarget.data());
            decoder.reply(un::kSkip);
            continue;
        }
        if (entry.kind == Entry::kFolder) {
            if (!open_parent(root, entry.parts, entry.parts.size())) {
                line(kWriteError.data(), entry.shown);
                return false;
            }
            decoder.reply(un::kSkip);
            continue;
        }
        line(entry.deflated ? kInflating.data() : kExtracting.data(), entry.shown);
        pump.now();  // the line shows before the entry's data is read
        Fd dir = open_parent(root, entry.parts, entry.parts.size() - 1);
        struct stat st {};
        if (dir && ::fstat(dir.get(), &st) == 0 && swept.insert({st.st_dev, st.st_ino}).second)
            sweep_temporaries(dir.get());
        const Outcome o =
            dir ? write_file(decoder, entry, dir.get(), budget, pump) : Outcome::kFailed;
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

// What the headers say the files to be written come to.
uint64_t add(uint64_t bytes, const Entry& e) {
    if (e.kind != Entry::kFile) return bytes;
    return bytes > UINT64_MAX - e.size ? UINT64_MAX : bytes + e.size;
}

SfxListed listed(const Entry& e) {
    SfxListed out;
    if (e.parts.empty()) {
        out.path = e.shown;
        std::replace(out.path.begin(), out.path.end(), '/', '\\');
    }
    for (std::size_t i = 0; i < e.parts.size(); ++i) {
        if (i > 0) out.path += '\\';
        out.path += shown_name(e.parts[i]);
    }
    out.folder = e.kind == Entry::kFolder;
    out.sized = e.sized;
    out.size = e.size;
    out.skip = e.kind == Entry::kSkip ? e.why : SfxListed::Skip::kNone;
    return out;
}

}  // namespace

Unpack run_self_extractor(File& program, const SplitPath& target) {
    Pump pump;
    Decoder decoder(program, pump);
    if (!decoder.started()) {
        stop(kNoDecoder.data());
        return Unpack::kFailed;
    }
    uint64_t bytes = 0;
    const Read read = survey(decoder, [&](Entry&& e) { bytes = add(bytes, e); });
    if (read == Read::kNoArchive) return Unpack::kNoArchive;
    if (read == Read::kUnreadable) {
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
    return unpack(decoder, root.get(), budget, pump) ? Unpack::kDone : Unpack::kFailed;
}

Unpack list_self_extractor(File& program, std::vector<SfxListed>& out) {
    namespace un = kaldo_unpack;
    out.clear();
    Pump pump;
    Decoder decoder(program, pump);
    if (!decoder.started()) return Unpack::kFailed;
    uint64_t bytes = 0;
    const Read read = survey(decoder, [&](Entry&& e) { bytes = add(bytes, e); });
    if (read != Read::kOk) return read == Read::kNoArchive ? Unpack::kNoArchive : Unpack::kFailed;
    // The second reading, without the data: a damaged header further on ends it as it would
    // end the unpacking.
    decoder.reply(un::kGo);
    for (DecoderFrame f;;) {
        if (!decoder.next(f)) return Unpack::kFailed;
        if (f.type == un::kEnd && f.body.empty()) break;
        Entry entry;
        if (!read_entry(f, entry)) return Unpack::kFailed;
        out.push_back(listed(entry));
        if (entry.kind == Entry::kFile && entry.encrypted) return Unpack::kFailed;
        decoder.reply(un::kSkip);
    }
    return bytes > kMaxRatio * program.size() ? Unpack::kFailed : Unpack::kDone;
}

void set_free_space_for_tests(int64_t bytes) {
    g_free_space_for_tests = bytes;
}

}  // namespace pc::dos_impl
