// Files of a self-extractor put in place whole. The new file is made in the target folder
// itself, so that the rename over the old one stays on one file system and is atomic: before
// it the old file is whole, after it the new one. An anonymous file (O_TMPFILE) has no name
// until it is complete, so a killed run leaves nothing; where the file system has none, the
// temporary names carry the process id, and the next unpack into the folder removes those of
// processes that have gone.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/dos/dos_sfx_parts.h"

namespace pc::dos_impl {

namespace {

constexpr std::string_view kTempPrefix = ".kaldo-tmp.";

bool g_force_named = false;
unsigned g_counter = 0;

std::string temp_name() {
    return std::string(kTempPrefix) + std::to_string(::getpid()) + '.' +
           std::to_string(++g_counter);
}

// Where /proc is missing, an anonymous file could never be given a name.
bool can_link_anonymous() {
    static const bool proc = ::access("/proc/self/fd", X_OK) == 0;
    return proc && !g_force_named;
}

// Asynchronous signals wait while a temporary name exists only for a moment (between the link
// and the rename): an ending signal then leaves the one name or the other, never both.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        for (const int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP})
            sigdelset(&all, s);
        pthread_sigmask(SIG_BLOCK, &all, &old_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t old_;
};

// The process id in a temporary's name, or 0 for a name that is none of ours.
pid_t temp_owner(std::string_view name) {
    if (!name.starts_with(kTempPrefix)) return 0;
    name.remove_prefix(kTempPrefix.size());
    const std::size_t dot = name.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot + 1 == name.size()) return 0;
    long pid = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (i == dot) continue;
        if (c < '0' || c > '9') return 0;
        if (i < dot && pid < 1'000'000'000) pid = pid * 10 + (c - '0');
    }
    return static_cast<pid_t>(pid);
}

}  // namespace

Replacement::Replacement(int dir, std::string name) : dir_(dir), name_(std::move(name)) {
    if (can_link_anonymous()) {
        fd_ = Fd(::openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
        anonymous_ = bool(fd_);
        // Only a file system without anonymous files is answered with a named one.
        if (fd_ || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return;
    }
    for (int tries = 0; tries < 100; ++tries) {
        std::string temp = temp_name();
        fd_ = Fd(::openat(dir_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0644));
        if (fd_) {
            temp_ = std::move(temp);
            return;
        }
        if (errno != EEXIST) return;
    }
}

Replacement::~Replacement() {
    if (!temp_.empty()) {
        const int error = errno;
        ::unlinkat(dir_, temp_.c_str(), 0);
        errno = error;
    }
}

bool Replacement::name_temporary() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    for (int tries = 0; tries < 100; ++tries) {
        std::string temp = temp_name();
        if (::linkat(AT_FDCWD, self.c_str(), dir_, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp_ = std::move(temp);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool Replacement::commit(const timespec* stamp) {
    if (stamp != nullptr) {
        const timespec times[2] = {*stamp, *stamp};
        ::futimens(fd_.get(), times);  // a file system without times keeps the file undated
    }
    // On the disk before it takes the name: a crash after the rename finds the whole file.
    if (::fsync(fd_.get()) != 0 && errno != EINVAL) return false;
    const SignalsHeld held;
    if (anonymous_ && !name_temporary()) return false;
    if (::renameat(dir_, temp_.c_str(), dir_, name_.c_str()) != 0) return false;
    temp_.clear();
    const int fd = fd_.release();
    // A file system that tells of a full disk only at the close has been heard at the sync.
    ::close(fd);
    return true;
}

void sweep_temporaries(int dir) {
    const int copy = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return;
    DIR* d = ::fdopendir(copy);
    if (d == nullptr) {
        ::close(copy);
        return;
    }
    const pid_t self = ::getpid();
    while (const dirent* e = ::readdir(d)) {
        const pid_t owner = temp_owner(e->d_name);
        if (owner <= 0) continue;
        // This process holds none between unpacks; another one's stays while it lives.
        if (owner != self && !(::kill(owner, 0) != 0 && errno == ESRCH)) continue;
        struct stat st {};
        if (::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(dir, e->d_name, 0);
    }
    ::closedir(d);
}

void force_named_temporaries(bool on) {
    g_force_named = on;
}

}  // namespace pc::dos_impl
