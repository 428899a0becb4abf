// One atomic change of a disk image: a copy beside it (a reflink where the file system has
// them), written by mtools with a private configuration, read back and compared with the
// program's own FAT reader, synced, and renamed over the image while it is still the file it
// was; the image's locks are held meanwhile. Any failure drops the copy.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos/dos_image_write_parts.h"
#include "platform/dos/dos_resolve.h"
#include "platform/dos/fat_image.h"
#include "platform/dos/host_path.h"
#include "platform/dos/spawn.h"
#include "platform/pc/cp437.h"

namespace pc::dos_impl {

namespace {

// Code page 437 for the short names, no long names, names never mangled or asked about.
constexpr const char* kMtoolsConfig =
    "MTOOLS_NO_VFAT=1\n"
    "MTOOLS_NAME_NUMERIC_TAIL=0\n"
    "DEFAULT_CODEPAGE=437\n";

bool fail(ImageError& error, ImageFault fault, std::string text) {
    error.fault = fault;
    error.text = std::move(text);
    return false;
}

// The bytes of a range of from into to at the same offset: copy_file_range, else read and
// write.
bool copy_range(int from, int to, off_t start, off_t end) {
    off_t in = start, out = start;
    while (in < end) {
        const ssize_t n =
            ::copy_file_range(from, &in, to, &out, static_cast<std::size_t>(end - in), 0);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 &&
            (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
            char buf[64 * 1024];
            while (in < end) {
                const ssize_t r = ::pread(from, buf, std::min<off_t>(sizeof buf, end - in), in);
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0 || ::pwrite(to, buf, static_cast<std::size_t>(r), in) != r) return false;
                in += r;
            }
            return true;
        }
        return false;
    }
    return true;
}

// The image's bytes into the new file as cp --reflink=auto makes them: a clone where the
// file system can, else its data, holes kept as holes.
bool copy_image(int from, int to, off_t size) {
    if (::ioctl(to, FICLONE, from) == 0) return true;
    if (::ftruncate(to, size) != 0) return false;
    for (off_t at = 0; at < size;) {
        off_t data = ::lseek(from, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) break;  // only a hole is left
            data = at;                  // no SEEK_DATA here: everything is data
        }
        off_t hole = ::lseek(from, data, SEEK_HOLE);
        if (hole < 0) hole = size;
        if (!copy_range(from, to, data, std::min(hole, size))) return false;
        at = hole;
    }
    return true;
}

// Mode, owner and extended attributes as the image has them, where the user may set them.
void copy_attributes(int from, int to, const struct stat& st) {
    if (::fchown(to, st.st_uid, st.st_gid) != 0 &&
        ::fchown(to, static_cast<uid_t>(-1), st.st_gid) != 0) {
        // Another owner or group is not ours to give: the copy stays ours.
    }
    ::fchmod(to, st.st_mode & 07777);
    char names[64 * 1024];
    const ssize_t n = ::flistxattr(from, names, sizeof names);
    for (ssize_t at = 0; at < n;) {
        const char* name = names + at;
        at += static_cast<ssize_t>(std::strlen(name)) + 1;
        char value[64 * 1024];
        const ssize_t v = ::fgetxattr(from, name, value, sizeof value);
        if (v >= 0) ::fsetxattr(to, name, value, static_cast<std::size_t>(v), 0);
    }
}

// The private configuration and home of mtools, so that no ~/.mtoolsrc of the user's counts.
bool mtools_setup(std::string& config, std::string& home) {
    const std::string folder = private_folder();
    if (folder.empty()) return false;
    config = folder + "/mtoolsrc";
    home = folder + "/home";
    if (::mkdir(home.c_str(), 0700) != 0 && errno != EEXIST) return false;
    Fd fd(::open(config.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    return fd && write_all(fd.get(), kMtoolsConfig, std::strlen(kMtoolsConfig));
}

// A DOS path from the root as mtools takes it: "::/WP51/X.PRS". Names beyond ASCII cannot be
// given to mtools in the C locale: false.
bool mtools_path(const std::string& dos_path, std::string& out) {
    out = "::";
    for (const char c : dos_path) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
        out += c == '\\' ? '/' : c;
    }
    if (out == "::") out += '/';
    return true;
}

// Runs one mtools command on the image file at offset; false with what it said.
bool run_mtools(const std::string& tool, std::vector<std::string> args, const std::string& image,
                uint64_t offset, std::string& said) {
    std::string config, home;
    if (!mtools_setup(config, home)) {
        said = "no private folder for mtools";
        return false;
    }
    const std::string path = find_program(tool);
    if (path.empty()) {
        said = tool + " is not installed (the Debian package mtools)";
        return false;
    }
    args.insert(args.begin(), {tool, "-i", image + "@@" + std::to_string(offset)});
    const std::string errors = private_folder() + "/mtools.err";
    Fd err(::open(errors.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!err) {
        said = "no file for mtools' messages";
        return false;
    }
    const char* path_var = std::getenv("PATH");
    std::vector<std::string> env{"MTOOLSRC=" + config, "HOME=" + home, "LC_ALL=C",
                                 std::string("PATH=") + (path_var ? path_var : "/usr/bin:/bin")};
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    SpawnRequest r;
    r.mode = SpawnMode::Detached;
    r.path = path;
    r.argv = argv.data();
    r.envp = envp.data();
    r.err = err.get();
    const SpawnResult started = spawn(r);
    if (started.pid < 0) {
        said = tool + " could not be started: " +
               std::strerror(started.exec_error ? started.exec_error : EAGAIN);
        return false;
    }
    int status = 0;
    while (::waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    char text[512] = {};
    const ssize_t n = ::pread(err.get(), text, sizeof text - 1, 0);
    said.assign(text, n > 0 ? static_cast<std::size_t>(n) : 0);
    if (const auto nl = said.find('\n'); nl != std::string::npos) said.resize(nl);
    if (said.empty()) said = tool + " failed";
    return false;
}

bool same_bytes(const std::string& host, const std::string& bytes) {
    Fd fd(::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return false;
    std::string got;
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got.append(buf, static_cast<std::size_t>(n));
        if (got.size() > bytes.size()) return false;
    }
    return got == bytes;
}

// The copy as the steps should have left it, read with our own reader.
bool verify(int fd, const std::vector<ImageStep>& steps, std::string& why) {
    FatImage fat;
    if (fat.open(Fd(::dup(fd))) != kDosOk) {
        why = "the written copy cannot be read back";
        return false;
    }
    for (const ImageStep& s : steps) {
        std::vector<FatEntry> entries;
        std::string bytes;
        bool ok = true;
        switch (s.kind) {
            case ImageStep::kMakeFolder:
                ok = fat.list(s.dos_path, entries) == kDosOk;
                break;
            case ImageStep::kCopy:
                ok = fat.read(s.dos_path, bytes) == kDosOk && same_bytes(s.host, bytes);
                break;
            case ImageStep::kRemove:
                ok = fat.read(s.dos_path, bytes) == kDosFileNotFound ||
                     fat.list(s.dos_path.substr(0, s.dos_path.rfind('\\')), entries) ==
                         kDosPathNotFound;
                break;
            case ImageStep::kRemoveFolder:
            case ImageStep::kRemoveTree:
                ok = fat.list(s.dos_path, entries) == kDosPathNotFound;
                break;
        }
        if (!ok) {
            why = "read back, " + cp437_to_utf8(s.dos_path) + " is not as written";
            return false;
        }
    }
    return true;
}

bool apply(const std::vector<ImageStep>& steps, const std::string& copy, uint64_t offset,
           ImageError& error) {
    for (const ImageStep& s : steps) {
        std::string target, said;
        if (!mtools_path(s.dos_path, target))
            return fail(error, ImageFault::kFailed,
                        cp437_to_utf8(s.dos_path) + ": mtools cannot write names beyond ASCII");
        bool ok = false;
        switch (s.kind) {
            case ImageStep::kMakeFolder:
                ok = run_mtools("mmd", {"-D", "o", target}, copy, offset, said);
                break;
            case ImageStep::kCopy:
                ok = run_mtools("mcopy", {"-m", "-D", "o", s.host, target}, copy, offset, said);
                break;
            case ImageStep::kRemove:
                ok = run_mtools("mdel", {target}, copy, offset, said);
                break;
            case ImageStep::kRemoveFolder:
                ok = run_mtools("mrd", {target}, copy, offset, said);
                break;
            case ImageStep::kRemoveTree:
                ok = run_mtools("mdeltree", {target}, copy, offset, said);
                break;
        }
        if (ok) continue;
        const bool full =
            said.find("full") != std::string::npos || said.find("No space") != std::string::npos;
        return fail(error, full ? ImageFault::kFull : ImageFault::kFailed,
                    full ? "the image is full" : said);
    }
    return true;
}

void (*g_change_hook)() = nullptr;

// Copies of the image that a killed run left beside it: the copy being written is locked.
void sweep_copies(const std::string& folder, const std::string& name) {
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr) return;
    const std::string prefix = "." + name + ".kaldo-";
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        const std::string path = folder + "/" + e->d_name;
        Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) stale.push_back(path);
    }
    ::closedir(d);
    for (const std::string& path : stale)
        ::unlink(path.c_str());
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

bool change_image(const std::string& image, const std::vector<ImageStep>& steps,
                  ImageError& error) {
    if (steps.empty()) return true;
    Fd fd;
    struct stat before {};
    if (!check_image(image, fd, before, true, error)) return false;
    uint64_t offset = 0;
    {
        FatImage fat;
        if (fat.open(Fd(::dup(fd.get()))) != kDosOk)
            return fail(error, ImageFault::kRefused, image + " cannot be read");
        offset = fat.base();
    }
    const std::string folder = folder_of(image);
    const std::string name = image.substr(image.rfind('/') + 1);
    std::string copy = folder + "/." + name + ".kaldo-XXXXXX";
    sweep_copies(folder, name);
    Fd out(::mkostemp(copy.data(), O_CLOEXEC));
    if (!out)
        return fail(error, ImageFault::kFailed,
                    "no copy beside " + image + ": " + std::strerror(errno));
    ::flock(out.get(), LOCK_EX);  // ours while it is written: no sweep takes it
    struct Drop {
        std::string path;
        ~Drop() {
            if (!path.empty()) ::unlink(path.c_str());
        }
    } drop{copy};
    if (!copy_image(fd.get(), out.get(), before.st_size)) {
        const bool full = errno == ENOSPC || errno == EDQUOT;
        return fail(error, full ? ImageFault::kFull : ImageFault::kFailed,
                    "no copy of " + image + ": " + std::strerror(errno));
    }
    copy_attributes(fd.get(), out.get(), before);
    if (!apply(steps, copy, offset, error)) {
        error.text = image + ": " + error.text + "; the image is unchanged";
        return false;
    }
    std::string why;
    if (!verify(out.get(), steps, why))
        return fail(error, ImageFault::kFailed, image + ": " + why + "; the image is unchanged");
    if (::fsync(out.get()) != 0)
        return fail(error, ImageFault::kFailed,
                    image + ": the copy could not be synced; the image is unchanged");
    if (g_change_hook) g_change_hook();
    struct stat now {
    }, named{};
    if (::fstat(fd.get(), &now) != 0 || ::stat(image.c_str(), &named) != 0 ||
        !same_file(before, now) || !same_file(before, named))
        return fail(
            error, ImageFault::kReplaced,
            image + " was replaced or changed while it was written; it is left as it is now");
    if (::rename(copy.c_str(), image.c_str()) != 0)
        return fail(error, ImageFault::kFailed,
                    image + ": " + std::strerror(errno) + "; the image is unchanged");
    drop.path.clear();
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
    return true;
}

void set_change_hook(void (*hook)()) {
    g_change_hook = hook;
}

}  // namespace pc::dos_impl
