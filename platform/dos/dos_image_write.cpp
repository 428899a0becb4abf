// The refusals of a writable image and the changes the uninstall makes to one: permissions,
// formats that are no raw image, the FAT reader's verdict, and other processes that hold the
// image (its locks, and the user's own processes with it open for writing).
#include "platform/dos/dos_image_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/dos/dos_image_write_parts.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_resolve.h"
#include "platform/dos/fat_image.h"
#include "platform/pc/cp437.h"

namespace pc {

namespace dos_impl {

namespace {

bool refuse(ImageError& error, ImageFault fault, std::string text) {
    error.fault = fault;
    error.text = std::move(text);
    return false;
}

// The container formats of emulators, by their first (or last) sector.
const char* container_format(int fd, const struct stat& st) {
    char head[512] = {};
    if (::pread(fd, head, sizeof head, 0) < 8) return nullptr;
    if (std::memcmp(head, "QFI\xfb", 4) == 0) return "a qcow2 image";
    if (std::memcmp(head, "conectix", 8) == 0) return "a VHD image";
    if (std::memcmp(head, "vhdxfile", 8) == 0) return "a VHDX image";
    if (std::memcmp(head, "KDMV", 4) == 0 || std::memcmp(head, "COWD", 4) == 0 ||
        std::memcmp(head, "# Disk DescriptorFile", 21) == 0)
        return "a VMDK image";
    if (std::memcmp(head, "<<< ", 4) == 0 && std::strstr(head + 4, "VirtualBox") != nullptr)
        return "a VirtualBox (VDI) image";
    // A fixed VHD is a raw disk with a footer in its last sector.
    char foot[8] = {};
    if (st.st_size >= 1024 && ::pread(fd, foot, sizeof foot, st.st_size - 512) == 8 &&
        std::memcmp(foot, "conectix", 8) == 0)
        return "a VHD image";
    return nullptr;
}

// Another process's lock on the image: flock, and POSIX or OFD record locks (QEMU takes OFD
// locks on its images). With hold the locks are ours until fd is closed.
bool locked_by_other(int fd, bool hold) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    bool other = false;
    if (hold) {
        other = ::fcntl(fd, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES);
    } else {
        other = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
        ::flock(fd, LOCK_UN);
    }
    return other;
}

// A process of the user's, other than this one, with the file open for writing: its pid and
// name. Best effort: what /proc lets us see.
bool other_writer(const struct stat& st, std::string& who) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return false;
    const pid_t self = ::getpid();
    const uid_t uid = ::getuid();
    bool found = false;
    while (const dirent* p = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(p->d_name, &end, 10);
        if (end == p->d_name || *end != 0 || pid == self) continue;
        const std::string base = std::string("/proc/") + p->d_name;
        struct stat owner {};
        if (::stat(base.c_str(), &owner) != 0 || owner.st_uid != uid) continue;
        DIR* fds = ::opendir((base + "/fd").c_str());
        if (fds == nullptr) continue;
        while (const dirent* f = ::readdir(fds)) {
            if (f->d_name[0] == '.') continue;
            struct stat target {};
            if (::stat((base + "/fd/" + f->d_name).c_str(), &target) != 0 ||
                target.st_dev != st.st_dev || target.st_ino != st.st_ino)
                continue;
            std::string info;
            Fd in(::open((base + "/fdinfo/" + f->d_name).c_str(), O_RDONLY | O_CLOEXEC));
            char buf[512];
            const ssize_t n = in ? ::read(in.get(), buf, sizeof buf - 1) : -1;
            if (n <= 0) continue;
            buf[n] = 0;
            const char* flags = std::strstr(buf, "flags:");
            if (flags == nullptr) continue;
            const long mode = std::strtol(flags + 6, nullptr, 8);
            if ((mode & O_ACCMODE) == O_RDONLY) continue;
            std::string name;
            Fd comm(::open((base + "/comm").c_str(), O_RDONLY | O_CLOEXEC));
            const ssize_t c = comm ? ::read(comm.get(), buf, sizeof buf - 1) : -1;
            if (c > 0) name.assign(buf, static_cast<std::size_t>(c));
            while (!name.empty() && name.back() == '\n')
                name.pop_back();
            who = "process " + std::to_string(pid) + (name.empty() ? "" : " (" + name + ")");
            found = true;
            break;
        }
        ::closedir(fds);
        if (found) break;
    }
    ::closedir(proc);
    return found;
}

}  // namespace

void say_image_fault(int letter, ImageFault fault) {
    static constexpr auto kUnchanged = "Laufwerk X: nicht geändert - "_cp;
    static constexpr auto kFull = "Nicht genügend Speicherplatz auf dem Datenträger"_cp;
    static constexpr auto kInUse = "Abbild ist von einem anderen Programm geöffnet"_cp;
    static constexpr auto kReplaced = "Abbild wurde während des Schreibens ersetzt"_cp;
    static constexpr auto kRefused = "Abbild kann nicht beschrieben werden"_cp;
    static constexpr auto kFailed = "Schreibfehler"_cp;
    std::string line = kUnchanged.data();
    line[9] = static_cast<char>('A' + letter);
    switch (fault) {
        case ImageFault::kFull:
            line += kFull.data();
            break;
        case ImageFault::kInUse:
            line += kInUse.data();
            break;
        case ImageFault::kReplaced:
            line += kReplaced.data();
            break;
        case ImageFault::kRefused:
            line += kRefused.data();
            break;
        default:
            line += kFailed.data();
            break;
    }
    line += '\n';
    dos_write(kHandleConsole, line.data(), line.size());
}

bool image_refusal(const std::string& image, int fd, const struct stat& st, bool hold,
                   ImageError& error) {
    if (S_ISBLK(st.st_mode))
        return refuse(error, ImageFault::kRefused,
                      image + " is a block device, which stays read-only");
    if (S_ISDIR(st.st_mode))
        return refuse(error, ImageFault::kRefused, image + " is a folder: ,rw is for image files");
    if (!S_ISREG(st.st_mode))
        return refuse(error, ImageFault::kRefused, image + " is not an image file");
    if (::faccessat(AT_FDCWD, image.c_str(), W_OK, AT_EACCESS) != 0)
        return refuse(error, ImageFault::kRefused, image + " cannot be written by you");
    const std::string folder = folder_of(image);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return refuse(error, ImageFault::kRefused,
                      "the folder " + folder +
                          " cannot be written by you (the image is replaced by a copy beside it)");
    if (const char* format = container_format(fd, st))
        return refuse(error, ImageFault::kRefused,
                      image + " is " + format + ": only raw images can be written (convert it, " +
                          "e.g. with qemu-img convert -O raw)");
    FatImage fat;
    if (fat.open(Fd(::dup(fd))) != kDosOk) {
        const char* why = fat.problem() ? fat.problem() : "cannot be read";
        return refuse(error, ImageFault::kRefused, image + " " + why);
    }
    if (locked_by_other(fd, hold))
        return refuse(error, ImageFault::kInUse,
                      image + " is locked by another process, an emulator using it perhaps: " +
                          "close it first");
    if (std::string who; other_writer(st, who))
        return refuse(error, ImageFault::kInUse,
                      image + " is open for writing in " + who +
                          ", an emulator using it perhaps: close it first");
    return true;
}

bool check_image(const std::string& image, Fd& fd, struct stat& st, bool hold, ImageError& error) {
    if (::stat(image.c_str(), &st) != 0)
        return refuse(error, ImageFault::kRefused, image + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return image_refusal(image, -1, st, hold, error);
    fd = Fd(::open(image.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (!fd) {
        // Not writable, or not openable: the refusals say which.
        Fd read(::open(image.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (read && ::fstat(read.get(), &st) == 0 &&
            !image_refusal(image, read.get(), st, false, error))
            return false;
        return refuse(error, ImageFault::kRefused, image + ": " + std::strerror(errno));
    }
    if (::fstat(fd.get(), &st) != 0)
        return refuse(error, ImageFault::kRefused, image + ": " + std::strerror(errno));
    return image_refusal(image, fd.get(), st, hold, error);
}

namespace {

std::string g_private;
Fd g_private_lock;

// Private folders of runs that ended without removing theirs (killed): no lock on them.
void sweep_private_folders(const std::string& tmp) {
    DIR* d = ::opendir(tmp.c_str());
    if (d == nullptr) return;
    const std::string prefix = "kaldo-install-images-" + std::to_string(::getuid()) + ".";
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        const std::string path = tmp + "/" + e->d_name;
        Fd lock(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (lock && ::fstat(lock.get(), &st) == 0 && st.st_uid == ::getuid() &&
            ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0)
            stale.push_back(path);
    }
    ::closedir(d);
    for (const std::string& path : stale)
        remove_tree(path);
}

}  // namespace

std::string private_folder() {
    if (!g_private.empty()) return g_private;
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    sweep_private_folders(base);
    std::string folder = base + "/kaldo-install-images-" + std::to_string(::getuid()) + ".XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) return {};
    Fd lock(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!lock || ::flock(lock.get(), LOCK_EX) != 0) {
        ::rmdir(folder.c_str());
        return {};
    }
    g_private = std::move(folder);
    g_private_lock = std::move(lock);
    static const bool registered = std::atexit(remove_private_folder) == 0;
    (void)registered;
    return g_private;
}

void remove_private_folder() {
    if (g_private.empty()) return;
    remove_tree(g_private);
    g_private.clear();
    g_private_lock = Fd();
}

namespace {

void remove_beneath(int dir) {
    DIR* d = ::fdopendir(dir);
    if (d == nullptr) {
        ::close(dir);
        return;
    }
    std::vector<std::string> folders;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (::unlinkat(dir, name.c_str(), 0) != 0 && (errno == EISDIR || errno == EPERM))
            folders.push_back(name);
    }
    for (const std::string& name : folders) {
        const int sub =
            ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) remove_beneath(sub);
        ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
    }
    ::closedir(d);
}

}  // namespace

void remove_tree(const std::string& path) {
    const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0) remove_beneath(dir);
    ::rmdir(path.c_str());
}

}  // namespace dos_impl

using namespace dos_impl;

bool image_writable(const std::string& image, std::string& message) {
    Fd fd;
    struct stat st {};
    ImageError error;
    if (check_image(image, fd, st, false, error)) return true;
    message = error.text;
    return false;
}

namespace {

bool open_fat(const std::string& image, FatImage& fat, std::string& message) {
    Fd fd(::open(image.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) {
        message = image + ": " + std::strerror(errno);
        return false;
    }
    if (fat.open(std::move(fd)) == kDosOk) return true;
    message = image + " " + (fat.problem() ? fat.problem() : "cannot be read");
    return false;
}

// "\\WP51\\X.PRS" as the reader's path, upper case.
std::string reader_path(const std::string& dos_path) {
    return cp437_upper(dos_path);
}

}  // namespace

bool image_read_file(const std::string& image, const std::string& dos_path, std::string& bytes,
                     std::string& message) {
    FatImage fat;
    if (!open_fat(image, fat, message)) return false;
    const uint16_t e = fat.read(reader_path(dos_path), bytes);
    if (e == kDosOk) return true;
    message =
        image + ": " + dos_path +
        (e == kDosFileNotFound || e == kDosPathNotFound ? ": no such file" : ": cannot be read");
    return false;
}

bool image_remove(const std::string& image, const std::vector<std::string>& files,
                  const std::vector<std::string>& folders, std::string& message,
                  std::vector<std::string>* folders_removed) {
    FatImage fat;
    if (!open_fat(image, fat, message)) return false;
    std::vector<ImageStep> steps;
    std::set<std::string> removed;
    for (const std::string& file : files) {
        std::string bytes;
        const std::string path = reader_path(file);
        if (fat.read(path, bytes) != kDosOk) continue;  // gone already, or no file
        steps.push_back({ImageStep::kRemove, path, {}});
        removed.insert(path);
    }
    // Deepest first: a folder is empty once what it held is gone.
    std::vector<std::string> order;
    for (const std::string& folder : folders)
        order.push_back(reader_path(folder));
    std::sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
        return std::count(a.begin(), a.end(), '\\') > std::count(b.begin(), b.end(), '\\');
    });
    for (const std::string& folder : order) {
        std::vector<FatEntry> entries;
        if (folder.empty() || folder == "\\" || fat.list(folder, entries) != kDosOk) continue;
        bool empty = true;
        for (const FatEntry& e : entries) {
            if (e.name == "." || e.name == "..") continue;
            if (!removed.contains(folder + "\\" + e.name)) empty = false;
        }
        if (!empty) continue;
        steps.push_back({ImageStep::kRemoveFolder, folder, {}});
        removed.insert(folder);
    }
    ImageError error;
    if (!change_image(image, steps, error)) {
        message = error.text;
        return false;
    }
    if (folders_removed != nullptr)
        for (const std::string& folder : folders)
            if (removed.contains(reader_path(folder))) folders_removed->push_back(folder);
    return true;
}

bool dos_check_writable(const Config& config, std::string& message) {
    for (int d = 0; d < kDriveCount; ++d) {
        if (!config.writable[d]) continue;
        std::string why;
        if (image_writable(config.drives[d], why)) continue;
        message = std::string("--drive ") + static_cast<char>('A' + d) + "=" + config.drives[d] +
                  ",rw: " + why;
        return false;
    }
    return true;
}

}  // namespace pc
