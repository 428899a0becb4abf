// DOS on the host filesystem: drives, current directories, path resolution, critical errors,
// and the small services (version, command line, exit).
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_internal.h"
#include "platform/dos/fat_image.h"
#include "platform/dos/host_path.h"
#include "platform/pc/cp437.h"
#include "platform/pc/host.h"

namespace pc {

namespace dos_impl {

// ---------------------------------------------------------------------------------------------
// Resolving beneath a drive's folder

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

int Fd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

namespace {

// As the kernel's limit of links followed in one resolution.
constexpr int kMaxLinks = 40;

bool g_force_components = false;
enum class Openat2 { Untried, Available, Unavailable } g_openat2 = Openat2::Untried;

// Appends the components of a '/'-separated path, the first to be taken last.
void push_components(std::vector<std::string>& todo, std::string_view path) {
    std::vector<std::string> parts;
    for (std::size_t i = 0; i <= path.size();) {
        const auto slash = path.find('/', i);
        const std::size_t end = slash == path.npos ? path.size() : slash;
        if (end > i) parts.emplace_back(path.substr(i, end - i));
        i = end + 1;
    }
    // A trailing slash asks for a directory, as "." after it does.
    if (!path.empty() && path.back() == '/') parts.emplace_back(".");
    todo.insert(todo.end(), parts.rbegin(), parts.rend());
}

bool read_link(int dir, const char* name, std::string& target) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlinkat(dir, name, buf, sizeof buf);
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) == sizeof buf) {
        errno = ENAMETOOLONG;
        return false;
    }
    target.assign(buf, static_cast<std::size_t>(n));
    return true;
}

// What RESOLVE_BENEATH does, one component at a time: each opened relative to the directory
// held before it and never followed by the kernel; a link's target is taken apart the same
// way from the link's directory, and ".." goes back along the directories held, never above
// the root. A folder moved away meanwhile takes nothing outside with it: only what lies
// beneath a directory that was beneath the root when it was opened can be reached.
int open_components(int root, const std::string& path, int flags) {
    std::vector<Fd> held;  // the directories below the root, each a child of the one before
    std::vector<std::string> todo;
    push_components(todo, path);
    int links = 0;
    const auto here = [&] { return held.empty() ? root : held.back().get(); };
    while (!todo.empty()) {
        const std::string name = std::move(todo.back());
        todo.pop_back();
        if (name == ".") continue;
        if (name == "..") {
            if (held.empty()) {
                errno = EXDEV;
                return -1;
            }
            held.pop_back();
            continue;
        }
        const bool last = todo.empty();
        const int want = last ? flags : O_PATH | O_DIRECTORY;
        std::string target;
        if (Fd fd(::openat(here(), name.c_str(), want | O_NOFOLLOW | O_CLOEXEC)); fd) {
            // With O_PATH, O_NOFOLLOW opens a link itself instead of refusing it.
            struct stat st {};
            if (!(want & O_PATH) || (want & O_DIRECTORY) || ::fstat(fd.get(), &st) != 0 ||
                !S_ISLNK(st.st_mode)) {
                if (last) return fd.release();
                held.push_back(std::move(fd));
                continue;
            }
            if (!read_link(fd.get(), "", target)) return -1;
        } else {
            const int error = errno;
            if (error != ELOOP && error != ENOTDIR) return -1;
            if (!read_link(here(), name.c_str(), target)) {
                if (errno == EINVAL) errno = error;  // no link: the first answer stands
                return -1;
            }
        }
        if (++links > kMaxLinks) {
            errno = ELOOP;
            return -1;
        }
        if (target.empty()) {
            errno = ENOENT;
            return -1;
        }
        if (target[0] == '/') {
            errno = EXDEV;  // an absolute link is not followed
            return -1;
        }
        push_components(todo, target);
    }
    // The path ended at a directory already held ("." or ".." last).
    return ::openat(here(), ".", flags | O_CLOEXEC);
}

}  // namespace

void force_component_walk(bool on) {
    g_force_components = on;
}

bool kernel_beneath() {
    if (g_openat2 == Openat2::Untried) {
        struct open_how how {};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH;
        const long fd = ::syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how);
        if (fd >= 0) {
            ::close(static_cast<int>(fd));
            g_openat2 = Openat2::Available;
        } else if (errno == ENOSYS || errno == EPERM) {
            g_openat2 = Openat2::Unavailable;
        }
    }
    return !g_force_components && g_openat2 == Openat2::Available;
}

int open_beneath(const Root& root, const std::string& path, int flags) {
    if (!g_force_components && g_openat2 != Openat2::Unavailable) {
        // glibc has no wrapper for openat2.
        struct open_how how {};
        how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const char* p = path.empty() ? "." : path.c_str();
        for (int tries = 0; tries < 16; ++tries) {
            const long fd = ::syscall(SYS_openat2, root.fd.get(), p, &how, sizeof how);
            if (fd >= 0) {
                g_openat2 = Openat2::Available;
                return static_cast<int>(fd);
            }
            // A rename or mount alongside a ".." makes the kernel give up: try again.
            if (errno == EAGAIN || errno == EINTR) continue;
            // An old kernel, or a container's filter: the component walk gives the same answers.
            if (errno == ENOSYS || errno == EPERM) {
                g_openat2 = Openat2::Unavailable;
                break;
            }
            if (errno == ENAMETOOLONG) break;  // too long for the kernel at once, not per part
            g_openat2 = Openat2::Available;
            return -1;
        }
    }
    return open_components(root.fd.get(), path, flags);
}

int open_entry(const Root& root, int dir, const std::string& dir_path, const std::string& name,
               int flags) {
    Fd fd(::openat(dir, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
    if (fd) {
        // With O_PATH, O_NOFOLLOW opens a link itself instead of refusing it.
        struct stat st {};
        if (!(flags & O_PATH) || ::fstat(fd.get(), &st) != 0 || !S_ISLNK(st.st_mode))
            return fd.release();
    } else if (errno != ELOOP && errno != ENOTDIR) {
        return -1;
    }
    // A link (or what became one): its target may lie anywhere beneath the root.
    return open_beneath(root, join_path(dir_path, name), flags);
}

std::string join_path(const std::string& dir_path, const std::string& name) {
    return dir_path.empty() ? name : dir_path + "/" + name;
}

bool open_root(const std::string& folder, Root& root) {
    root.real = real_path(folder);
    if (root.real.empty()) return false;
    root.fd = Fd(::open(root.real.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!root.fd || ::fstat(root.fd.get(), &st) != 0) return false;
    root.dev = st.st_dev;
    root.ino = st.st_ino;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Drives and paths

namespace {

struct DriveState {
    bool mapped = false;
    std::string folder;            // absolute host folder; empty: a drive without one
    std::vector<std::string> cwd;  // DOS names from the root
    int faults = 0;                // accesses still to fail with "not ready"
    // The image last read, kept while its file is the same file, unchanged.
    std::shared_ptr<const FatImage> image;
    dev_t image_dev = 0;
    ino_t image_ino = 0;
    timespec image_ctime{}, image_mtime{};
    off_t image_size = 0;
};

struct State {
    std::array<DriveState, kDriveCount> drives;
    int current = 0;
    CritHandler crit = nullptr;
};

State g;

// Characters that no DOS path may hold (wildcards are checked separately).
constexpr std::string_view kBadPathChars = "<>|+=;,\"[]:";

bool mapped_in(const State& state, int drive) {
    return drive >= 0 && drive < kDriveCount && state.drives[drive].mapped;
}

bool mapped(int drive) {
    return mapped_in(g, drive);
}

std::string dos_directory(int drive, const std::vector<std::string>& names) {
    std::string s{static_cast<char>('A' + drive), ':', '\\'};
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) s += '\\';
        s += names[i];
    }
    return s;
}

std::string absolute(const std::string& folder) {
    std::string out = folder;
    if (out.empty() || out[0] != '/') {
        char here[PATH_MAX];
        if (::getcwd(here, sizeof here) == nullptr) return {};
        out = std::string(here) + "/" + out;
    }
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// The drives of a configuration, with nothing else of a machine.
State state_of(const Config& config) {
    State state;
    for (int d = 0; d < kDriveCount; ++d) {
        if (config.drives[d].empty()) continue;
        state.drives[d].mapped = true;
        state.drives[d].folder = absolute(config.drives[d]);
    }
    // The floppy drives are counted up to the highest mapped one (the equipment word): below
    // a mapped B: an unmapped A: is a floppy drive without a diskette.
    if (state.drives[1].mapped) state.drives[0].mapped = true;
    return state;
}

SplitPath split_in(const State& state, const char* path, bool file_part, bool wildcards) {
    SplitPath s;
    const uint16_t dir_error = kDosPathNotFound;
    const uint16_t name_error = file_part ? kDosFileNotFound : kDosPathNotFound;
    if (path == nullptr || *path == 0) {
        s.error = name_error;
        return s;
    }
    std::string_view p(path);
    s.drive = state.current;
    if (p.size() >= 2 && p[1] == ':') {
        const uint8_t letter = cp437_upper(static_cast<uint8_t>(p[0]));
        if (letter < 'A' || letter > 'Z' || !mapped_in(state, letter - 'A')) {
            s.error = kDosInvalidDrive;
            return s;
        }
        s.drive = letter - 'A';
        p.remove_prefix(2);
    }
    const bool absolute = !p.empty() && (p[0] == '\\' || p[0] == '/');
    std::vector<std::string_view> parts;
    for (std::size_t i = 0; i <= p.size();) {
        const auto sep = p.find_first_of("\\/", i);
        const std::size_t end = sep == p.npos ? p.size() : sep;
        parts.push_back(p.substr(i, end - i));
        i = end + 1;
    }
    if (absolute) parts.erase(parts.begin());
    std::string_view last;
    if (file_part) {
        last = parts.back();
        parts.pop_back();
    }
    const auto bad = [](std::string_view part, bool wild) {
        for (const char c : part) {
            const auto b = static_cast<uint8_t>(c);
            if (b < 0x20 || kBadPathChars.find(c) != kBadPathChars.npos) return true;
            if ((c == '*' || c == '?') && !wild) return true;
        }
        return false;
    };
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (bad(parts[i], false)) {
            s.error = dir_error;
            return s;
        }
    }
    if (file_part && bad(last, wildcards)) {
        s.error = name_error;
        return s;
    }
    if (!absolute) s.dirs = state.drives[s.drive].cwd;
    for (const std::string_view part : parts) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!s.dirs.empty()) s.dirs.pop_back();  // at the root ".." stays there
            continue;
        }
        std::string name = cp437_upper(part);
        if (name.size() > 1 && name.back() == '.' && name.find_first_not_of('.') != name.npos)
            name.pop_back();  // "NAME." is NAME
        s.dirs.push_back(std::move(name));
    }
    if (file_part) {
        s.name = cp437_upper(last);
        if (s.name.size() > 1 && s.name.back() == '.' &&
            s.name.find_first_not_of('.') != s.name.npos)
            s.name.pop_back();
    }
    return s;
}

// The host directories below the root as DOS names, or false when one has none.
bool host_to_dos(const Root& root, const std::string& rel, std::vector<std::string>& names) {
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

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The image at a host path: the one read before while the file is the same and unchanged
// (a file put in its place is another diskette), else read afresh. A block device can change
// its medium without a trace in its node, so it is read afresh every time (from the kernel's
// cache while the medium stays). nullptr with the error when there is no FAT volume to read:
// kDosNotReady when nothing can be opened, kDosUnknownMedia for what is no diskette.
std::shared_ptr<const FatImage> image_at(const std::string& path, DriveState* cache,
                                         uint16_t& error) {
    error = kDosNotReady;
    if (path.empty()) return nullptr;
    // Without waiting: a pipe put under the name must not hold the program.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        if (cache) cache->image.reset();
        return nullptr;
    }
    if (cache && cache->image && S_ISREG(st.st_mode) && cache->image_dev == st.st_dev &&
        cache->image_ino == st.st_ino && cache->image_size == st.st_size &&
        same_time(cache->image_ctime, st.st_ctim) && same_time(cache->image_mtime, st.st_mtim))
        return cache->image;
    auto image = std::make_shared<FatImage>();
    error = image->open(std::move(fd));
    if (error != kDosOk) {
        if (error != kDosNotReady) error = kDosUnknownMedia;
        if (cache) cache->image.reset();
        return nullptr;
    }
    if (cache) {
        cache->image = image;
        cache->image_dev = st.st_dev;
        cache->image_ino = st.st_ino;
        cache->image_size = st.st_size;
        cache->image_ctime = st.st_ctim;
        cache->image_mtime = st.st_mtim;
    }
    return image;
}

std::shared_ptr<const FatImage> open_image(int drive, uint16_t& error) {
    error = kDosNotReady;
    if (!mapped(drive)) return nullptr;
    DriveState& d = g.drives[drive];
    return image_at(d.folder, &d, error);
}

bool image_path(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 &&
           (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

void set_start(const Config& config) {
    if (!config.start.empty()) {
        // The Linux command line is UTF-8; DOS paths are code page 437.
        const std::string start = utf8_to_cp437(config.start);
        const SplitPath s = split_path(start.c_str(), false, false);
        if (s.error != kDosInvalidDrive && start.size() >= 2 && start[1] == ':') {
            g.current = s.drive;
            Root root;
            Place place;
            std::vector<FatEntry> entries;
            uint16_t error;
            if (s.error != kDosOk) return;
            if (open_drive(s.drive, root)) {
                if (walk(s.drive, root, s.dirs, place) == kDosOk)
                    g.drives[s.drive].cwd = std::move(place.names);
            } else if (const auto image = open_image(s.drive, error);
                       image && image_walk(s.drive, *image, s.dirs, entries) == kDosOk) {
                g.drives[s.drive].cwd = s.dirs;
            }
            return;
        }
    }
    // The drive whose folder holds the working directory (the innermost when folders nest).
    const std::string here = real_path(".");
    int best = -1;
    Root best_root;
    std::array<bool, kDriveCount> ready{};
    for (int d = 0; d < kDriveCount; ++d) {
        Root root;
        if (!mapped(d)) continue;
        if (!open_drive(d, root)) {
            uint16_t error;
            ready[d] = open_image(d, error) != nullptr;  // a diskette in the drive
            continue;
        }
        ready[d] = true;
        if (here.empty() || !path_within(here, root.real)) continue;
        if (best < 0 || root.real.size() > best_root.real.size()) {
            best = d;
            best_root = std::move(root);
        }
    }
    if (best < 0) {
        // As when started from its diskette: A:\ when its folder is there (A: comes first), else
        // the first drive whose folder is there, else the first drive given a folder.
        const auto first = [](auto&& usable) {
            for (int d = 0; d < kDriveCount; ++d) {
                if (usable(d)) return d;
            }
            return -1;
        };
        g.current = first([&](int d) { return ready[d]; });
        if (g.current < 0) g.current = first([](int d) { return !g.drives[d].folder.empty(); });
        if (g.current < 0) g.current = 0;
        return;
    }
    g.current = best;
    const std::string rel =
        here.size() > best_root.real.size() ? here.substr(best_root.real.size()) : "";
    std::vector<std::string> names;
    if (host_to_dos(best_root, rel, names) && dos_directory(best, names).size() <= kMaxDirectory)
        g.drives[best].cwd = std::move(names);
}

}  // namespace

bool open_drive(int drive, Root& root) {
    return mapped(drive) && !g.drives[drive].folder.empty() &&
           open_root(g.drives[drive].folder, root);
}

bool image_drive(int drive) {
    return mapped(drive) && image_path(g.drives[drive].folder);
}

uint16_t image_walk(int drive, const FatImage& image, const std::vector<std::string>& dirs,
                    std::vector<FatEntry>& entries) {
    if (dos_directory(drive, dirs).size() > kMaxDirectory) return kDosPathNotFound;
    return image.list(dirs, entries);
}

uint16_t read_image_file(const char* path, std::string& bytes) {
    bytes.clear();
    const SplitPath s = split_path(path, true, false);
    if (s.error != kDosOk) return s.error;
    if (!image_drive(s.drive)) return kDosInvalidFunction;
    const Access a = access_drive(s.drive);
    if (a.gate == Gate::Ignored) return kDosFileNotFound;
    if (a.gate == Gate::Failed) return a.error;
    if (!a.image) return kDosInvalidFunction;  // a folder took the image's place
    std::vector<FatEntry> entries;
    if (const uint16_t e = image_walk(s.drive, *a.image, s.dirs, entries); e != kDosOk) return e;
    // The reader denies a directory.
    const FatEntry* entry = find_entry(entries, s.name);
    return entry ? a.image->read(*entry, bytes) : uint16_t{kDosFileNotFound};
}

SplitPath split_path(const char* path, bool file_part, bool wildcards) {
    return split_in(g, path, file_part, wildcards);
}

uint16_t walk(int drive, const Root& root, const std::vector<std::string>& dirs, Place& place,
              bool* too_deep) {
    place.path.clear();
    place.names.clear();
    place.dir = Fd(::openat(root.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!place.dir) return kDosPathNotFound;
    for (const std::string& component : dirs) {
        const auto listing = list_directory(root, place.dir.get(), place.path);
        if (listing == nullptr) return kDosPathNotFound;
        const DirEntry* e = listing->find(component);
        if (e == nullptr || !e->directory()) return kDosPathNotFound;
        // Open for reading, and searched ("." looked up in it): a directory whose entries
        // cannot be seen cannot be entered either.
        Fd next(open_entry(root, place.dir.get(), place.path, e->host, O_RDONLY | O_DIRECTORY));
        struct stat st {};
        if (!next || ::fstatat(next.get(), ".", &st, 0) != 0) return kDosPathNotFound;
        place.dir = std::move(next);
        place.path = join_path(place.path, e->host);
        place.names.push_back(e->dos);
    }
    if (dos_directory(drive, place.names).size() > kMaxDirectory) {
        if (too_deep) *too_deep = true;
        return kDosPathNotFound;
    }
    return kDosOk;
}

bool fault_pending(int drive) {
    return g.drives[drive].faults > 0;
}

Access access_drive(int drive) {
    DriveState& d = g.drives[drive];
    for (;;) {
        // Error code 2: drive not ready; 7: unknown media (an image that holds no FAT volume).
        uint16_t code = 2;
        if (d.faults > 0) {
            --d.faults;
        } else if (Root root; open_drive(drive, root)) {
            return {Gate::Open, kDosOk, std::move(root), nullptr};
        } else if (uint16_t error; auto image = open_image(drive, error)) {
            return {Gate::Open, kDosOk, {}, std::move(image)};
        } else if (error == kDosUnknownMedia) {
            code = 7;
        }
        // Without a handler the call fails as DOS's own would answer: 19 + the code.
        if (g.crit == nullptr) return {Gate::Failed, static_cast<uint16_t>(19 + code), {}, {}};
        // AH 0: a read on a disk; AL the drive.
        const CritAnswer answer = g.crit(static_cast<uint16_t>(drive), code);
        switch (answer.action) {
            case kCritRetry:
                continue;
            case kCritIgnore:
                return {Gate::Ignored, kDosOk, {}, {}};
            case kCritFail:
                return {
                    Gate::Failed, answer.error ? answer.error : uint16_t{kDosFailOnInt24}, {}, {}};
            default:  // abort: the run time does not end the program here
                return {Gate::Failed, kDosFailOnInt24, {}, {}};
        }
    }
}

}  // namespace dos_impl

using namespace dos_impl;

void dos_reset(const Config& config) {
    files_reset();
    listings_reset();
    g = state_of(config);
    env_reset(config);
    set_start(config);
}

void dos_shutdown() {
    files_reset();
    listings_reset();
}

bool dos_check_start(const Config& config, std::string& message) {
    if (config.start.empty()) return true;
    const std::string quoted = "--start '" + config.start + "'";
    std::string start;
    const State state = state_of(config);
    SplitPath s;
    s.error = kDosPathNotFound;
    if (host_name_to_cp437(config.start, start)) s = split_in(state, start.c_str(), false, false);
    const bool letter = start.size() >= 2 && start[1] == ':' &&
                        cp437_upper(static_cast<uint8_t>(start[0])) >= 'A' &&
                        cp437_upper(static_cast<uint8_t>(start[0])) <= 'Z';
    if (!letter || (s.error != kDosOk && s.error != kDosInvalidDrive)) {
        message = quoted + ": not a DOS directory such as C:\\TREIBER";
        return false;
    }
    if (s.error == kDosInvalidDrive) {
        message = quoted + ": drive " + start.substr(0, 2) + " is not mapped (--drive " +
                  start.substr(0, 1) + "=DIR)";
        return false;
    }
    const std::string too_long = quoted + ": longer than the 64 characters of a DOS directory";
    if (dos_directory(s.drive, s.dirs).size() > kMaxDirectory) {
        message = too_long;
        return false;
    }
    // Without its folder the drive is not ready (a floppy drive without a diskette): the
    // directory is looked for when the program gets there.
    const std::string& folder = state.drives[s.drive].folder;
    Root root;
    if (folder.empty()) return true;
    if (!open_root(folder, root)) {
        uint16_t error;
        const auto image = image_at(folder, nullptr, error);
        std::vector<FatEntry> entries;
        if (image && image->list(s.dirs, entries) != kDosOk) {
            message = quoted + ": no such directory";
            return false;
        }
        return true;  // a diskette that cannot be read now is looked at when the program gets there
    }
    Place place;
    bool too_deep = false;
    if (walk(s.drive, root, s.dirs, place, &too_deep) != kDosOk) {
        message = too_deep ? too_long : quoted + ": no such directory";
        return false;
    }
    return true;
}

uint8_t dos_select_drive(uint8_t drive) {
    speaker_flush();
    if (dos_impl::mapped(drive)) g.current = drive;
    return kDriveCount;
}

uint8_t dos_current_drive() {
    speaker_flush();
    return static_cast<uint8_t>(g.current);
}

uint16_t dos_get_cwd(uint8_t drive, char* buffer, std::size_t size) {
    speaker_flush();
    const int d = drive == 0 ? g.current : drive - 1;
    if (!dos_impl::mapped(d)) return kDosInvalidDrive;
    const std::string text = dos_directory(d, g.drives[d].cwd);
    if (buffer == nullptr || size <= text.size()) return kDosInvalidData;
    // Ignored: the directory DOS remembers is all there is to give.
    const Access a = access_drive(d);
    if (a.gate == Gate::Failed) return a.error;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return kDosOk;
}

uint16_t dos_chdir(const char* path) {
    speaker_flush();
    const SplitPath s = split_path(path, false, false);
    if (s.error != kDosOk) return s.error;
    const Access a = access_drive(s.drive);
    if (a.gate == Gate::Failed) return a.error;
    if (a.gate == Gate::Ignored) return kDosOk;  // as DOS: nothing read, nothing changed
    if (a.image) {
        std::vector<FatEntry> entries;
        if (const uint16_t e = image_walk(s.drive, *a.image, s.dirs, entries); e != kDosOk)
            return e;
        g.drives[s.drive].cwd = s.dirs;
        return kDosOk;
    }
    Place place;
    if (const uint16_t e = walk(s.drive, a.root, s.dirs, place); e != kDosOk) return e;
    g.drives[s.drive].cwd = std::move(place.names);
    return kDosOk;
}

CritHandler dos_get_vector24() {
    speaker_flush();
    return g.crit;
}

void dos_set_vector24(CritHandler handler) {
    speaker_flush();
    g.crit = handler;
}

uint16_t dos_version() {
    return 6 | (22 << 8);
}

int dos_system(const char* command_line) {
    speaker_flush();
    const char* comspec = dos_getenv("COMSPEC");
    if (comspec == nullptr || *comspec == 0) return -1;
    if (command_line == nullptr) return 1;  // as the C run time: an interpreter is there
    if (dos_is_shell_command(command_line)) return host().run_shell(shell_request(command_line));
    return run_program(command_line);
}

ShellRequest shell_request(const char* command_line) {
    ShellRequest r;
    r.command_line = command_line;
    char here[4096];
    r.shell = shell_program(std::getenv("SHELL"), std::getenv("PATH"),
                            ::getcwd(here, sizeof here) != nullptr ? here : "/");
    if (r.shell.empty()) return r;  // nothing to run: the host says so
    char dir[kMaxDirectory + 1] = {};
    if (dos_get_cwd(0, dir, sizeof dir) == kDosOk) r.directory = dos_host_path(dir);
    const char* prompt = dos_getenv("PROMPT");
    r.prompt = prompt != nullptr ? prompt : "$p$g";
    return r;
}

bool dos_is_shell_command(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' ||
                             line.back() == '\n'))
        line.remove_suffix(1);
    if (line.size() != 7) return false;
    static constexpr std::string_view kCommand = "command";
    for (std::size_t i = 0; i < 7; ++i) {
        const char c = line[i];
        if ((c >= 'A' && c <= 'Z' ? c + 32 : c) != kCommand[i]) return false;
    }
    return true;
}

void dos_exit(int code) {
    speaker_flush();
    host().exit_program(code);
    std::abort();  // a host that returned would break the promise of 4Ch
}

std::string dos_host_path(const char* path, bool may_be_missing) {
    // Host side: no critical error; a drive that is not ready simply has no path. The path
    // is handed to a child, which opens it itself: it must lie on the drive now.
    const SplitPath s = split_path(path, false, false);
    Root root;
    if (s.error != kDosOk || !open_drive(s.drive, root)) return {};
    Fd dir(::openat(root.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string rel;
    std::size_t i = 0;
    for (; dir && i < s.dirs.size(); ++i) {
        const auto listing = list_directory(root, dir.get(), rel);
        if (listing == nullptr) return {};
        const DirEntry* e = listing->find(s.dirs[i]);
        if (e == nullptr) break;
        if (!e->directory()) {
            if (i + 1 != s.dirs.size()) return {};  // a file on the way
            rel = join_path(rel, e->host);
            dir = Fd();
            ++i;
            break;
        }
        Fd next(open_entry(root, dir.get(), rel, e->host, O_RDONLY | O_DIRECTORY));
        if (!next) return {};
        dir = std::move(next);
        rel = join_path(rel, e->host);
    }
    std::string host = rel.empty() ? root.real : real_path(root.real + "/" + rel);
    if (host.empty() || !path_within(host, root.real)) return {};
    if (i == s.dirs.size()) return host;
    if (!may_be_missing || !dir) return {};
    for (std::size_t k = i; k < s.dirs.size(); ++k) {
        if (!is_83_name(s.dirs[k])) return {};
    }
    // Nothing of that name at all, not even what DOS leaves out of its listing.
    const std::string first = cp437_to_utf8(s.dirs[i]);
    struct stat st {};
    if (::fstatat(dir.get(), first.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
        return {};
    for (; i < s.dirs.size(); ++i) {
        host += '/';
        host += cp437_to_utf8(s.dirs[i]);
    }
    return host;
}

void dos_fault_not_ready(uint8_t drive, int count) {
    if (drive < kDriveCount) g.drives[drive].faults = count > 0 ? count : 0;
}

}  // namespace pc
