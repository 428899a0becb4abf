// Self-extractors are read with libarchive: its seekable ZIP reader finds the archive from the
// end-of-central-directory record whatever stub comes first, and its LHA reader skips the stub
// to the first header. The files are written here, not by libarchive, so that every path is
// opened beneath the target without following a link.
#include "platform/dos/dos_sfx.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/fd.h"
#include "platform/pc/cp437.h"

namespace pc::dos_impl {

namespace {

constexpr auto kInflating = " Inflating: "_cp;
constexpr auto kExtracting = "Extracting: "_cp;
constexpr auto kSkipped = "Übersprungen: "_cp;
constexpr auto kLeavesTarget = " (außerhalb des Zielverzeichnisses)"_cp;
constexpr auto kUnpacked = " Datei(en) entpackt"_cp;
constexpr auto kDamaged = "Archiv ist beschädigt - Entpacken abgebrochen"_cp;
constexpr auto kDiskFull = "Nicht genügend Speicherplatz auf dem Datenträger"_cp;
constexpr auto kWriteError = "Schreibfehler - "_cp;
constexpr auto kNoTarget = "Zielverzeichnis kann nicht angelegt werden"_cp;
constexpr std::size_t kScanLimit = 64 * 1024 * 1024;  // no self-extractor is larger

void line(std::string_view text, std::string_view name = {}, std::string_view tail = {}) {
    std::string s(text);
    s += name;
    s += tail;
    s += '\n';
    dos_write(kHandleConsole, s.data(), s.size());
}

struct Reader {
    archive* a = archive_read_new();
    ~Reader() { archive_read_free(a); }
};

// Whether the bytes hold a ZIP or LHA header: a file that does but cannot be opened is a
// damaged self-extractor, not some other DOS program.
bool carries_archive(const std::string& bytes) {
    if (bytes.find("PK\x03\x04", 2) != std::string::npos) return true;
    if (bytes.find("PK\x05\x06", 2) != std::string::npos) return true;
    for (std::size_t i = bytes.find("-l", 2); i != std::string::npos; i = bytes.find("-l", i + 1)) {
        if (i + 5 <= bytes.size() && (bytes[i + 2] == 'h' || bytes[i + 2] == 'z') &&
            bytes[i + 4] == '-')
            return true;
    }
    return false;
}

std::string program_bytes(const std::string& program) {
    Fd fd(::open(program.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    std::string bytes;
    if (!fd) return bytes;
    char buf[64 * 1024];
    ssize_t n;
    while (bytes.size() < kScanLimit && (n = ::read(fd.get(), buf, sizeof buf)) > 0)
        bytes.append(buf, static_cast<std::size_t>(n));
    return bytes;
}

// The entry's name as the host spells it (UTF-8), with DOS's backslashes as slashes.
std::string host_name(archive_entry* e) {
    std::string name;
    if (const char* u = archive_entry_pathname_utf8(e)) {
        name = u;
    } else if (const char* raw = archive_entry_pathname(e)) {
        name = cp437_to_utf8(raw);
    }
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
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

enum class Outcome { kOk, kBroken, kNoSpace, kFailed };

// Writes the entry's data as a new file in place of whatever had its name, dated as the
// archive dates it.
Outcome write_file(archive* a, archive_entry* entry, int dir, const std::string& name) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
        ::unlinkat(dir, name.c_str(), 0);
    Fd out(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out) return errno == ENOSPC ? Outcome::kNoSpace : Outcome::kFailed;
    Outcome result = Outcome::kOk;
    const void* block;
    size_t size;
    la_int64_t offset;
    la_int64_t written = 0;
    for (;;) {
        const int r = archive_read_data_block(a, &block, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) {
            result = Outcome::kBroken;
            break;
        }
        if (offset != written && ::lseek(out.get(), offset, SEEK_SET) < 0) {
            result = Outcome::kFailed;
            break;
        }
        const char* p = static_cast<const char*>(block);
        while (size > 0) {
            const ssize_t n = ::write(out.get(), p, size);
            if (n < 0) {
                if (errno == EINTR) continue;
                result = errno == ENOSPC ? Outcome::kNoSpace : Outcome::kFailed;
                break;
            }
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        if (result != Outcome::kOk) break;
        written = offset + static_cast<la_int64_t>(p - static_cast<const char*>(block));
    }
    if (result == Outcome::kOk && ::ftruncate(out.get(), written) != 0) result = Outcome::kNoSpace;
    if (result == Outcome::kOk && archive_entry_mtime_is_set(entry)) {
        const timespec stamp{archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)};
        const timespec times[2] = {stamp, stamp};
        ::futimens(out.get(), times);  // a file system without times keeps the file undated
    }
    // As unzip and DOS, no flush to the disk per file; a file system that tells of a full
    // disk only at the close is heard.
    if (const int fd = out.release(); ::close(fd) != 0 && result == Outcome::kOk && errno != EINTR)
        result = errno == ENOSPC || errno == EDQUOT ? Outcome::kNoSpace : Outcome::kFailed;
    if (result != Outcome::kOk) ::unlinkat(dir, name.c_str(), 0);  // no half a driver
    return result;
}

// Unpacks what the reader, opened with the result `opened`, holds; `bytes` gives the program's
// bytes to tell a damaged self-extractor from another program.
bool extract(archive* a, int opened, const std::function<std::string()>& bytes,
             const std::string& target) {
    if (opened != ARCHIVE_OK) {
        if (!carries_archive(bytes())) return false;
        line(kDamaged.data());
        return true;
    }
    archive_entry* entry;
    int r0 = archive_read_next_header(a, &entry);
    if (r0 < ARCHIVE_WARN) {
        if (!carries_archive(bytes())) return false;
        line(kDamaged.data());
        return true;
    }
    std::error_code ignored;
    std::filesystem::create_directories(target, ignored);
    Fd root(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) {
        line(kNoTarget.data());
        return true;
    }
    int count = 0;
    for (; r0 != ARCHIVE_EOF; r0 = archive_read_next_header(a, &entry)) {
        if (r0 < ARCHIVE_WARN) {
            line(kDamaged.data());
            return true;
        }
        const std::string name = host_name(entry);
        const std::string shown = utf8_to_cp437(name);
        const std::vector<std::string> parts = components(name);
        const auto type = archive_entry_filetype(entry);
        const bool link = archive_entry_hardlink(entry) != nullptr || type == AE_IFLNK;
        if (parts.empty() || link || (type != AE_IFREG && type != AE_IFDIR)) {
            line(kSkipped.data(), shown, kLeavesTarget.data());
            continue;
        }
        if (type == AE_IFDIR) {
            Fd dir = open_parent(root.get(), parts, parts.size());
            if (!dir) {
                line(kWriteError.data(), shown);
                return true;
            }
            continue;
        }
        const bool deflated = archive_format(a) == ARCHIVE_FORMAT_ZIP &&
                              std::strstr(archive_format_name(a), "deflat") != nullptr;
        line(deflated ? kInflating.data() : kExtracting.data(), shown);
        Fd dir = open_parent(root.get(), parts, parts.size() - 1);
        const Outcome o = dir ? write_file(a, entry, dir.get(), parts.back()) : Outcome::kFailed;
        switch (o) {
            case Outcome::kOk:
                ++count;
                break;
            case Outcome::kBroken:
                line(kDamaged.data());
                return true;
            case Outcome::kNoSpace:
                line(kDiskFull.data());
                return true;
            case Outcome::kFailed:
                line(kWriteError.data(), shown);
                return true;
        }
    }
    char number[16];
    std::snprintf(number, sizeof number, "%9d", count);
    line(number, kUnpacked.data());
    return true;
}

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

bool prepare(archive* a) {
    if (a == nullptr) return false;
    archive_read_support_format_zip_seekable(a);
    archive_read_support_format_lha(a);
    archive_read_set_options(a, "zip:hdrcharset=CP437,lha:hdrcharset=CP437");
    return true;
}

}  // namespace

bool run_self_extractor(const std::string& program, const std::string& target) {
    const Utf8Names names;
    Reader r;
    if (!prepare(r.a)) return false;
    const int opened = archive_read_open_filename(r.a, program.c_str(), 64 * 1024);
    return extract(
        r.a, opened, [&] { return program_bytes(program); }, target);
}

bool run_self_extractor_bytes(const std::string& program, const std::string& target) {
    const Utf8Names names;
    Reader r;
    if (!prepare(r.a)) return false;
    const int opened = archive_read_open_memory(r.a, program.data(), program.size());
    return extract(
        r.a, opened, [&] { return program; }, target);
}

}  // namespace pc::dos_impl
