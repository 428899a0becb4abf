// Resolving beneath a drive's folder: openat2 with RESOLVE_BENEATH where the kernel has it,
// else the same answers component by component. No path string that follows links is ever
// opened, so nothing reaches outside the drive.
#include "platform/dos/dos_resolve.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace pc::dos_impl {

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

bool stat_entry(const Root& root, int dir, const std::string& dir_path, const std::string& name,
                struct stat& st, bool& link) {
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    link = S_ISLNK(st.st_mode);
    if (!link) return true;
    // A link is followed only while it stays on the drive.
    const Fd target(open_entry(root, dir, dir_path, name, O_PATH));
    return target && ::fstat(target.get(), &st) == 0;
}

std::string real_path(const std::string& path) {
    char* r = ::realpath(path.c_str(), nullptr);
    if (r == nullptr) return {};
    std::string out(r);
    std::free(r);
    return out;
}

bool path_within(const std::string& real, const std::string& root) {
    if (root == "/") return !real.empty() && real[0] == '/';
    return real == root || (real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
                            real[root.size()] == '/');
}

}  // namespace pc::dos_impl
