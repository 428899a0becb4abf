// A drive on a host folder. Every path is walked from the drive's open root, one directory
// opened relative to the one before it, so nothing reaches outside the folder: what a link
// leads to is resolved beneath the root (dos_resolve.h), and what is written is written in a
// directory held open that way, under a name that is no link.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_drive_map.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_program.h"
#include "platform/pc/cp437.h"

namespace pc::dos_impl {

namespace {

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

// A search goes through the listing taken when it began, in order; each entry is described
// when it is handed out, so that its size, time stamp and mode are those of that moment and
// a folder of many entries costs no stat for those never asked for. Positions 0 and 1 are "."
// and "..", then the listing's entries.
class FolderScan : public Scan {
  public:
    FolderScan(std::shared_ptr<const Root> root, Fd dir, std::string path,
               std::shared_ptr<const Listing> listing, Fcb want, uint8_t mask, bool dots)
        : root_(std::move(root)),
          dir_(std::move(dir)),
          path_(std::move(path)),
          listing_(std::move(listing)),
          want_(want),
          mask_(mask),
          dots_(dots) {}

    std::size_t size() const override { return 2 + listing_->entries.size(); }

    bool offered(std::size_t pos) const override {
        if (pos < 2) return dots_ && fcb_match(want_, fcb_name(pos == 0 ? "." : ".."));
        const DirEntry& e = listing_->entries[pos - 2];
        return attribute_fits(e.attrib, mask_) && fcb_match(want_, fcb_name(e.dos));
    }

    bool describe(std::size_t pos, Found& found) const override {
        if (pos < 2) return dot_entry(pos == 0 ? "." : "..", dir_.get(), found);
        const DirEntry& listed = listing_->entries[pos - 2];
        DirEntry e;
        e.host = listed.host;
        struct stat st {};
        bool link = false;
        if (!stat_entry(*root_, dir_.get(), path_, e.host, st, link) ||
            !dos_impl::describe(st, e) || !attribute_fits(e.attrib, mask_))
            return false;
        found = {listed.dos, e.attrib, e.size, e.time, e.date};
        return true;
    }

  private:
    std::shared_ptr<const Root> root_;  // the drive's folder when the search began
    Fd dir_;                            // the directory searched
    std::string path_;                  // its host path beneath the root
    std::shared_ptr<const Listing> listing_;
    Fcb want_;
    uint8_t mask_;
    bool dots_;  // "." and ".." are offered (not at the root, and the mask allows)
};

class FolderFile : public File {
  public:
    explicit FolderFile(Fd fd) : fd_(std::move(fd)) {}

    std::size_t read(char* out, std::size_t size) override {
        for (;;) {
            const ssize_t n = ::read(fd_.get(), out, size);
            if (n > 0) return static_cast<std::size_t>(n);
            if (n < 0 && errno == EINTR) continue;
            return 0;
        }
    }

    uint16_t write(const char* data, std::size_t size, std::size_t& written) override;

    int64_t seek(int64_t offset, int whence) override { return ::lseek(fd_.get(), offset, whence); }

    uint64_t size() const override {
        struct stat st {};
        return ::fstat(fd_.get(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }

  private:
    Fd fd_;
};

std::function<void(const std::string&)> g_make_path_hook;

// A host error as DOS answers a change on the disk; missing: the answer for ENOENT.
uint16_t change_error(int error, uint16_t missing) {
    switch (error) {
        case ENOENT:
            return missing;
        case ENOTDIR:
            return kDosPathNotFound;
        case EMFILE:
        case ENFILE:
            return kDosTooManyFiles;
        case EROFS:
            return kDosWriteProtect;  // a file system mounted read-only is a protected disk
        default:
            return kDosAccessDenied;
    }
}

uint16_t FolderFile::write(const char* data, std::size_t size, std::size_t& written) {
    written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd_.get(), data + written, size - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A full disk is told by the count, as DOS does.
        if (n == 0 || errno == ENOSPC || errno == EDQUOT) return kDosOk;
        return change_error(errno, kDosAccessDenied);
    }
    return kDosOk;
}

// The host name of a new entry: the DOS name itself, which must then be a valid 8.3 name.
bool new_host_name(const std::string& dos, std::string& host) {
    if (!is_83_name(dos)) return false;
    host = cp437_to_utf8(dos);
    return true;
}

class FolderDrive : public Drive {
  public:
    FolderDrive(int letter, Root root)
        : Drive(letter), root_(std::make_shared<const Root>(std::move(root))) {}

    uint16_t mount() override { return kDosOk; }

    uint16_t enter(const std::vector<std::string>& dirs, std::vector<std::string>& names,
                   bool* too_deep) const override {
        Place place;
        if (const uint16_t e = walk(dirs, place, too_deep); e != kDosOk) return e;
        names = std::move(place.names);
        return kDosOk;
    }

    uint16_t find(const std::vector<std::string>& dirs, const std::string& pattern, uint8_t mask,
                  std::unique_ptr<Scan>& scan) const override {
        Place place;
        std::shared_ptr<const Listing> listing;
        if (const uint16_t e = listed(dirs, place, listing); e != kDosOk) return e;
        // Mask 08h alone asks for the volume label, which folders do not have.
        if (mask == kAttrVolume || pattern.empty()) return kDosFileNotFound;
        const bool dots = !dirs.empty() && attribute_fits(kAttrDirectory, mask);
        scan = std::make_unique<FolderScan>(root_, std::move(place.dir), std::move(place.path),
                                            std::move(listing), fcb_pattern(pattern), mask, dots);
        return kDosOk;
    }

    uint16_t open(const std::vector<std::string>& dirs, const std::string& name,
                  std::unique_ptr<File>& file) const override;

    uint16_t host_path(const std::vector<std::string>& path, bool may_be_missing,
                       std::string& host) const override;

    std::string folder() const override { return root_->real; }

    bool dos_names(const std::string& rel, std::vector<std::string>& names) const override;

    std::unique_ptr<Program> program(const std::string& dos_path) const override {
        // Looked up by the host, as a child's paths are: no critical error.
        const SplitPath split = split_path(dos_path.c_str(), false, false);
        std::string host;
        if (split.error != kDosOk || host_path(split.dirs, false, host) != kDosOk) return nullptr;
        return host_program(host);
    }

    uint16_t create(const std::vector<std::string>& dirs, const std::string& name,
                    std::unique_ptr<File>& file) override;
    uint16_t rename(const std::vector<std::string>& dirs, const std::string& name,
                    const std::vector<std::string>& to_dirs, const std::string& to) override;
    uint16_t remove(const std::vector<std::string>& dirs, const std::string& name) override;
    uint16_t make_folder(const std::vector<std::string>& dirs, const std::string& name) override;

    uint16_t make_path(const std::vector<std::string>& dirs, Fd& folder,
                       std::size_t& made) override {
        made = 0;
        Place place;
        if (const uint16_t e = walk(dirs, place, nullptr, &made); e != kDosOk) return e;
        folder = std::move(place.dir);
        return kDosOk;
    }

    uint64_t free_space(int folder) const override {
        struct statvfs fs {};
        if (::fstatvfs(folder, &fs) != 0) return UINT64_MAX;
        return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    }

  private:
    // A directory reached from the root.
    struct Place {
        Fd dir;                          // open for reading
        std::string path;                // host names from the root, '/'-separated
        std::vector<std::string> names;  // its DOS names from the root
    };

    // Walks the components from the root, opening each directory relative to its parent.
    // kDosPathNotFound when a component is missing, not a directory, cannot be read, or is too
    // deep for DOS (then too_deep is set, when given). With made, a missing one is made first
    // and counted.
    uint16_t walk(const std::vector<std::string>& dirs, Place& place, bool* too_deep = nullptr,
                  std::size_t* made = nullptr) const;
    // The same, and the directory's listing.
    uint16_t listed(const std::vector<std::string>& dirs, Place& place,
                    std::shared_ptr<const Listing>& listing) const {
        if (const uint16_t e = walk(dirs, place); e != kDosOk) return e;
        listing = list_directory(*root_, place.dir.get(), place.path);
        return listing ? kDosOk : kDosPathNotFound;
    }
    // A name in a directory: the directory listed, and the entry of the name (nullptr when
    // there is none). "." and ".." are no entry to open or change: kDosAccessDenied.
    struct Spot {
        Place place;
        std::shared_ptr<const Listing> listing;
        const DirEntry* entry = nullptr;
    };
    uint16_t locate(const std::vector<std::string>& dirs, const std::string& name,
                    Spot& spot) const {
        if (const uint16_t e = listed(dirs, spot.place, spot.listing); e != kDosOk) return e;
        if (name == "." || name == "..") return kDosAccessDenied;
        spot.entry = spot.listing->find(name);
        return kDosOk;
    }

    std::shared_ptr<const Root> root_;
};

uint16_t FolderDrive::walk(const std::vector<std::string>& dirs, Place& place, bool* too_deep,
                           std::size_t* made) const {
    const Root& root = *root_;
    place.path.clear();
    place.names.clear();
    // Nothing is made for a path DOS could not enter.
    if (made != nullptr && dos_directory(letter(), dirs).size() > kMaxDirectory)
        return kDosPathNotFound;
    place.dir = Fd(::openat(root.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!place.dir) return kDosPathNotFound;
    for (const std::string& component : dirs) {
        const auto listing = list_directory(root, place.dir.get(), place.path);
        if (listing == nullptr) return kDosPathNotFound;
        const DirEntry* e = listing->find(component);
        std::string host;
        if (e != nullptr) {
            if (!e->directory()) return kDosPathNotFound;
            host = e->host;
            place.names.push_back(e->dos);
        } else {
            if (made == nullptr || !new_host_name(component, host)) return kDosPathNotFound;
            // One that has appeared meanwhile is opened as any other, beneath the root.
            if (::mkdirat(place.dir.get(), host.c_str(), 0777) == 0) {
                ++*made;
            } else if (errno != EEXIST) {
                return kDosPathNotFound;
            }
            place.names.push_back(component);
        }
        if (made != nullptr && g_make_path_hook) g_make_path_hook(join_path(place.path, host));
        // Open for reading, and searched ("." looked up in it): a directory whose entries
        // cannot be seen cannot be entered either.
        Fd next(open_entry(root, place.dir.get(), place.path, host, O_RDONLY | O_DIRECTORY));
        struct stat st {};
        if (!next || ::fstatat(next.get(), ".", &st, 0) != 0) return kDosPathNotFound;
        place.dir = std::move(next);
        place.path = join_path(place.path, host);
    }
    if (dos_directory(letter(), place.names).size() > kMaxDirectory) {
        if (too_deep) *too_deep = true;
        return kDosPathNotFound;
    }
    return kDosOk;
}

uint16_t FolderDrive::open(const std::vector<std::string>& dirs, const std::string& name,
                           std::unique_ptr<File>& file) const {
    Spot at;
    if (const uint16_t error = locate(dirs, name, at); error != kDosOk) return error;
    const DirEntry* e = at.entry;
    if (e && e->directory()) return kDosAccessDenied;  // a directory is no file
    if (e == nullptr) return kDosFileNotFound;
    const Place& place = at.place;
    // Opened from the folder just listed; without waiting, should a pipe have taken the
    // file's place meanwhile.
    Fd fd(
        open_entry(*root_, place.dir.get(), place.path, e->host, O_RDONLY | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0) {
        return !fd && errno == ENOENT                        ? kDosFileNotFound
               : !fd && (errno == EMFILE || errno == ENFILE) ? kDosTooManyFiles
                                                             : kDosAccessDenied;
    }
    file = std::make_unique<FolderFile>(std::move(fd));
    return kDosOk;
}

uint16_t FolderDrive::host_path(const std::vector<std::string>& path, bool may_be_missing,
                                std::string& host) const {
    // The path is handed to a child, which opens it itself: it must lie on the drive now.
    const Root& root = *root_;
    host.clear();
    Fd dir(::openat(root.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string rel;
    std::size_t i = 0;
    for (; dir && i < path.size(); ++i) {
        const auto listing = list_directory(root, dir.get(), rel);
        if (listing == nullptr) return kDosPathNotFound;
        const DirEntry* e = listing->find(path[i]);
        if (e == nullptr) break;
        if (!e->directory()) {
            if (i + 1 != path.size()) return kDosPathNotFound;  // a file on the way
            rel = join_path(rel, e->host);
            dir = Fd();
            ++i;
            break;
        }
        Fd next(open_entry(root, dir.get(), rel, e->host, O_RDONLY | O_DIRECTORY));
        if (!next) return kDosPathNotFound;
        dir = std::move(next);
        rel = join_path(rel, e->host);
    }
    std::string out = rel.empty() ? root.real : real_path(root.real + "/" + rel);
    if (out.empty() || !path_within(out, root.real)) return kDosPathNotFound;
    if (i < path.size()) {
        if (!may_be_missing || !dir) return kDosPathNotFound;
        for (std::size_t k = i; k < path.size(); ++k) {
            if (!is_83_name(path[k])) return kDosPathNotFound;
        }
        // Nothing of that name at all, not even what DOS leaves out of its listing.
        const std::string first = cp437_to_utf8(path[i]);
        struct stat st {};
        if (::fstatat(dir.get(), first.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
            return kDosPathNotFound;
        for (; i < path.size(); ++i) {
            out += '/';
            out += cp437_to_utf8(path[i]);
        }
    }
    host = std::move(out);
    return kDosOk;
}

bool FolderDrive::dos_names(const std::string& rel, std::vector<std::string>& names) const {
    const Root& root = *root_;
    names.clear();
    Fd dir(::openat(root.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string path;
    std::size_t i = 0;
    while (dir && i < rel.size()) {
        const auto slash = rel.find('/', i);
        const std::string part = rel.substr(i, slash == rel.npos ? rel.npos : slash - i);
        i = slash == rel.npos ? rel.size() : slash + 1;
        if (part.empty()) continue;
        const auto listing = list_directory(root, dir.get(), path);
        if (listing == nullptr) return false;
        const auto found =
            std::find_if(listing->entries.begin(), listing->entries.end(),
                         [&](const DirEntry& e) { return e.host == part && e.directory(); });
        if (found == listing->entries.end()) return false;
        names.push_back(found->dos);
        dir = Fd(open_entry(root, dir.get(), path, part, O_RDONLY | O_DIRECTORY));
        path = join_path(path, part);
    }
    return bool(dir);
}

uint16_t FolderDrive::create(const std::vector<std::string>& dirs, const std::string& name,
                             std::unique_ptr<File>& file) {
    Spot at;
    if (const uint16_t error = locate(dirs, name, at); error != kDosOk) return error;
    const DirEntry* e = at.entry;
    if (e && e->directory()) return kDosAccessDenied;
    const Place& place = at.place;
    Fd fd;
    if (e != nullptr) {
        // The file there, a link to one on the drive included; emptied once it is known to be
        // a file that may be written, without waiting for a pipe put in its place.
        fd = Fd(open_entry(*root_, place.dir.get(), place.path, e->host,
                           O_WRONLY | O_NOCTTY | O_NONBLOCK));
    } else {
        std::string host;
        if (!new_host_name(name, host)) return kDosPathNotFound;
        // O_EXCL: whatever holds the name, a link leading off the drive too, stays as it is.
        fd = Fd(::openat(place.dir.get(), host.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
    }
    if (!fd) return change_error(errno, kDosPathNotFound);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0 ||
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0)
        return kDosAccessDenied;
    if (e != nullptr && ::ftruncate(fd.get(), 0) != 0) return change_error(errno, kDosAccessDenied);
    file = std::make_unique<FolderFile>(std::move(fd));
    return kDosOk;
}

uint16_t FolderDrive::rename(const std::vector<std::string>& dirs, const std::string& name,
                             const std::vector<std::string>& to_dirs, const std::string& to) {
    Spot from, into;
    if (const uint16_t e = locate(dirs, name, from); e != kDosOk) return e;
    if (from.entry == nullptr) return kDosFileNotFound;
    if (const uint16_t e = locate(to_dirs, to, into); e != kDosOk) return e;
    if (into.entry != nullptr) return kDosAccessDenied;
    std::string host;
    if (!new_host_name(to, host)) return kDosPathNotFound;
    // The entry itself moves, a link as a link; a name taken on the host is never replaced.
    const int from_dir = from.place.dir.get(), to_dir = into.place.dir.get();
    const char* old_name = from.entry->host.c_str();
    if (::renameat2(from_dir, old_name, to_dir, host.c_str(), RENAME_NOREPLACE) == 0) return kDosOk;
    int error = errno;
    // A file system that cannot refuse to replace: the name is looked at first.
    struct stat st {};
    if (error == EINVAL && ::fstatat(to_dir, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
        errno == ENOENT) {
        if (::renameat(from_dir, old_name, to_dir, host.c_str()) == 0) return kDosOk;
        error = errno;
    }
    return change_error(error, kDosFileNotFound);
}

uint16_t FolderDrive::remove(const std::vector<std::string>& dirs, const std::string& name) {
    Spot at;
    if (const uint16_t error = locate(dirs, name, at); error != kDosOk) return error;
    if (at.entry && at.entry->directory()) return kDosAccessDenied;
    if (at.entry == nullptr) return kDosFileNotFound;
    const Place& place = at.place;
    DirEntry e;
    e.host = at.entry->host;
    struct stat st {};
    bool link = false;
    if (!stat_entry(*root_, place.dir.get(), place.path, e.host, st, link) ||
        !dos_impl::describe(st, e))
        return kDosFileNotFound;
    if (e.directory() || (e.attrib & kAttrReadOnly) != 0) return kDosAccessDenied;
    // A link goes, not what it leads to.
    if (::unlinkat(place.dir.get(), e.host.c_str(), 0) != 0)
        return change_error(errno, kDosFileNotFound);
    return kDosOk;
}

uint16_t FolderDrive::make_folder(const std::vector<std::string>& dirs, const std::string& name) {
    Spot at;
    if (const uint16_t e = locate(dirs, name, at); e != kDosOk) return e;
    if (at.entry != nullptr) return kDosAccessDenied;
    std::string host;
    if (!new_host_name(name, host)) return kDosPathNotFound;
    // One DOS could not enter is not made.
    const Place& place = at.place;
    std::vector<std::string> names = place.names;
    names.push_back(name);
    if (dos_directory(letter(), names).size() > kMaxDirectory) return kDosPathNotFound;
    if (::mkdirat(place.dir.get(), host.c_str(), 0777) != 0)
        return change_error(errno, kDosPathNotFound);
    return kDosOk;
}

}  // namespace

std::unique_ptr<Drive> folder_drive(int letter, Root root) {
    return std::make_unique<FolderDrive>(letter, std::move(root));
}

std::unique_ptr<File> folder_file(Fd fd) {
    return std::make_unique<FolderFile>(std::move(fd));
}

void set_make_path_hook(std::function<void(const std::string&)> hook) {
    g_make_path_hook = std::move(hook);
}

}  // namespace pc::dos_impl
