// Undoing an installation from the record, and listing the record. A file is removed only
// while it is what the installation wrote; every path is walked from the drive's folder one
// component at a time and no link is ever followed, so nothing outside is touched.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "platform/dos/dos_install.h"
#include "platform/dos/dos_install_parts.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_resolve.h"
#include "platform/dos/sha256.h"
#include "platform/pc/cp437.h"

namespace pc {

using namespace dos_impl;

namespace {

constexpr int kOpenFlags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

// The entry of one DOS path: the folder that holds it, open, and its host name there.
struct Place {
    Fd dir;
    std::string dir_path;  // beneath the root
    std::string host;
};

class FolderPlace : public RemovalPlace {
  public:
    explicit FolderPlace(Root root) : root_(std::move(root)) {}

    bool read_file(const std::string& dos_path, std::string& bytes, std::string& why) override {
        Place p;
        if (!walk(dos_path, p, why)) return false;
        Fd fd(::openat(p.dir.get(), p.host.c_str(), O_RDONLY | O_NONBLOCK | kOpenFlags));
        struct stat st {};
        if (!fd) return failed(why);
        if (::fstat(fd.get(), &st) != 0) return failed(why);
        if (!S_ISREG(st.st_mode)) {
            why = "is not a file";
            return false;
        }
        bytes.clear();
        char buf[65536];
        for (ssize_t n; (n = ::read(fd.get(), buf, sizeof buf)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return failed(why);
            bytes.append(buf, static_cast<std::size_t>(n));
        }
        read_[dos_path] = st;
        return true;
    }

    bool remove(const std::vector<std::string>& files, const std::vector<std::string>& folders,
                std::vector<KeptFile>& kept, std::vector<std::string>& folders_removed,
                std::string&) override {
        for (const std::string& f : files) {
            Place p;
            std::string why;
            struct stat st {};
            const auto it = read_.find(f);
            if (!walk(f, p, why)) {
                kept.push_back({f, why});
            } else if (it == read_.end() ||
                       ::fstatat(p.dir.get(), p.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                       !S_ISREG(st.st_mode) || st.st_dev != it->second.st_dev ||
                       st.st_ino != it->second.st_ino || st.st_size != it->second.st_size ||
                       st.st_mtim.tv_sec != it->second.st_mtim.tv_sec ||
                       st.st_mtim.tv_nsec != it->second.st_mtim.tv_nsec) {
                kept.push_back({f, "changed while it was being removed"});
            } else if (::unlinkat(p.dir.get(), p.host.c_str(), 0) != 0) {
                failed(why);
                kept.push_back({f, why});
            }
        }
        for (const std::string& d : folders) {
            Place p;
            std::string why;
            struct stat st {};
            if (walk(d, p, why) &&
                ::fstatat(p.dir.get(), p.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(st.st_mode) && ::unlinkat(p.dir.get(), p.host.c_str(), AT_REMOVEDIR) == 0)
                folders_removed.push_back(d);
        }
        return true;
    }

  private:
    static bool failed(std::string& why) {
        why = errno == ELOOP    ? "is a link, not followed"
              : errno == ENOENT ? "is gone"
                                : std::strerror(errno);
        return false;
    }

    // The host name of a DOS name in the folder, as DOS lists it; what DOS leaves out under
    // that name (a link off the drive) is named, never gone through.
    bool entry(const Fd& dir, const std::string& dir_path, const std::string& name,
               std::string& host, std::string& why) {
        const auto listing = list_directory(root_, dir.get(), dir_path);
        if (listing != nullptr) {
            if (const DirEntry* e = listing->find(cp437_upper(name))) {
                host = e->host;
                return true;
            }
        }
        struct stat st {};
        const std::string plain = cp437_to_utf8(name);
        errno = ::fstatat(dir.get(), plain.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISLNK(st.st_mode)
                    ? ELOOP
                    : ENOENT;
        return failed(why);
    }

    // "\DIR\NAME" taken apart from the root, each folder opened without following a link.
    bool walk(const std::string& dos_path, Place& p, std::string& why) {
        std::vector<std::string> parts;
        for (std::size_t i = 0; i <= dos_path.size();) {
            const auto bs = dos_path.find('\\', i);
            const std::size_t end = bs == dos_path.npos ? dos_path.size() : bs;
            parts.push_back(dos_path.substr(i, end - i));
            i = end + 1;
        }
        if (!parts.empty() && parts.front().empty()) parts.erase(parts.begin());
        for (const std::string& part : parts) {
            if (part.empty() || part == "." || part == ".." || part.find('/') != part.npos) {
                why = "is not a path of the drive";
                return false;
            }
        }
        if (parts.empty()) {
            why = "is not a path of the drive";
            return false;
        }
        p.dir = Fd(::openat(root_.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        p.dir_path.clear();
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            std::string host;
            if (!p.dir) return failed(why);
            Fd next;
            if (entry(p.dir, p.dir_path, parts[i], host, why)) {
                next = Fd(::openat(p.dir.get(), host.c_str(), O_RDONLY | O_DIRECTORY | kOpenFlags));
                if (!next) failed(why);
            }
            if (!next) {
                why = "lies in " + cp437_to_utf8(parts[i]) + ", which " + why;
                return false;
            }
            p.dir = std::move(next);
            p.dir_path = join_path(p.dir_path, host);
        }
        return p.dir && entry(p.dir, p.dir_path, parts.back(), p.host, why);
    }

    Root root_;
    std::map<std::string, struct stat> read_;
};

// "C:\TREIBER" as "\TREIBER", the form a place takes.
std::string from_root(const std::string& dos) {
    return dos.size() >= 2 && dos[1] == ':' ? dos.substr(2) : dos;
}

int depth(const std::string& dos) {
    return static_cast<int>(std::count(dos.begin(), dos.end(), '\\'));
}

void say(std::FILE* out, const std::string& what, const std::string& dos, const std::string& why) {
    std::fprintf(out, "%s %s%s%s\n", what.c_str(), cp437_to_utf8(dos).c_str(),
                 why.empty() ? "" : ": ", why.c_str());
}

const RecordEntry* removal_of(const Record& record, int number) {
    for (const RecordEntry& e : record.entries)
        if (e.kind == RecordEntry::Kind::Removal && e.undoes == number) return &e;
    return nullptr;
}

}  // namespace

namespace dos_impl {

std::unique_ptr<RemovalPlace> folder_place(const std::string& drive_folder, std::string& message) {
    Root root;
    if (!open_root(drive_folder, root)) {
        message = "cannot open the drive's folder " + drive_folder + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<FolderPlace>(std::move(root));
}

}  // namespace dos_impl

int list_installed(const std::string& record_file, std::FILE* out) {
    Record record;
    std::string message;
    if (!read_record(record_file, record, message)) {
        std::fprintf(stderr, "kaldo-install: cannot read the record: %s\n", message.c_str());
        return 1;
    }
    warn_damaged(record_file, record);
    for (const RecordEntry& e : record.entries) {
        if (e.kind == RecordEntry::Kind::Removal) {
            std::fprintf(out, "-\t%s\tremoval of %d\t%zu removed, %zu kept\n", e.time.c_str(),
                         e.undoes, e.removed.size(), e.kept.size());
            continue;
        }
        const std::string where = e.image.empty() ? e.host : e.image + " (image)";
        std::fprintf(out, "%d\t%s\t%s\t%s → %s\t%s\t%zu file%s%s\n", e.number, e.time.c_str(),
                     e.application.empty() ? "-" : cp437_to_utf8(e.application).c_str(),
                     cp437_to_utf8(e.folder).c_str(), cp437_to_utf8(e.target).c_str(),
                     where.c_str(), e.files.size(), e.files.size() == 1 ? "" : "s",
                     removal_of(record, e.number) ? "\tundone" : "");
    }
    return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}

int uninstall(const std::string& record_file, int number, std::FILE* out) {
    RecordLock lock;
    Record record;
    std::string message;
    if (!lock.take(record_file, message) || !read_record(record_file, record, message)) {
        std::fprintf(stderr, "kaldo-install: cannot read the record: %s\n", message.c_str());
        return kUninstallFailed;
    }
    warn_damaged(record_file, record);
    const auto found = std::find_if(
        record.entries.begin(), record.entries.end(),
        [&](const auto& e) { return e.kind == RecordEntry::Kind::Install && e.number == number; });
    if (found == record.entries.end()) {
        std::fprintf(stderr,
                     "kaldo-install: the record has no installation %d (--installed lists them)\n",
                     number);
        return kUninstallRefused;
    }
    const RecordEntry install = *found;
    if (const RecordEntry* done = removal_of(record, number)) {
        std::fprintf(stderr, "kaldo-install: installation %d was undone already (%s)\n", number,
                     done->time.c_str());
        return kUninstallRefused;
    }
    auto place = install.image.empty() ? folder_place(install.drive_folder, message)
                                       : image_place(install.image, message);
    if (place == nullptr) {
        std::fprintf(stderr, "kaldo-install: %s\n", message.c_str());
        return kUninstallFailed;
    }

    RecordEntry removal;
    removal.kind = RecordEntry::Kind::Removal;
    removal.undoes = number;
    removal.target = install.target;
    std::string base = from_root(install.target);
    if (base.empty() || base.back() != '\\') base += '\\';
    std::vector<std::string> files;
    for (const RecordedFile& f : install.files) {
        std::string bytes, why;
        if (!place->read_file(base + f.path, bytes, why))
            removal.kept.push_back({f.path, why});
        else if (bytes.size() != f.size || sha256_hex(bytes) != f.sha256)
            removal.kept.push_back({f.path, "was changed since the installation"});
        else
            files.push_back(base + f.path);
    }
    std::vector<std::string> folders;
    for (const std::string& d : install.folders)
        if (d.size() > 2 && d.compare(0, 2, install.target, 0, 2) == 0)
            folders.push_back(from_root(d));
    std::stable_sort(
        folders.begin(), folders.end(),
        [](const std::string& a, const std::string& b) { return depth(a) > depth(b); });
    std::vector<KeptFile> not_removed;
    std::vector<std::string> folders_removed;
    if (!place->remove(files, folders, not_removed, folders_removed, message)) {
        std::fprintf(stderr, "kaldo-install: %s\n", message.c_str());
        return kUninstallFailed;
    }
    std::set<std::string> failed;
    for (KeptFile& k : not_removed) {
        failed.insert(k.path);
        removal.kept.push_back({k.path.substr(base.size()), k.why});
    }
    for (const std::string& f : files)
        if (!failed.count(f)) removal.removed.push_back(f.substr(base.size()));
    const std::string drive = install.target.substr(0, 2);
    for (const std::string& d : folders_removed)
        removal.folders_removed.push_back(drive + d);
    removal.time = utc_now();

    const std::string target = install.target.substr(0, 2) + base;
    for (const std::string& f : removal.removed)
        say(out, "removed", target + f, "");
    for (const KeptFile& k : removal.kept)
        say(out, "kept", target + k.path, k.why);
    for (const std::string& d : removal.folders_removed)
        say(out, "removed folder", d, "");
    std::fflush(out);
    if (!write_record(record_file, record, removal, message)) {
        std::fprintf(stderr, "kaldo-install: the removal could not be recorded: %s\n",
                     message.c_str());
        return kUninstallFailed;
    }
    return removal.kept.empty() ? kUninstallDone : kUninstallKeptSome;
}

}  // namespace pc
