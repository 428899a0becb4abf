// Watching an installation: the target's tree before the run and after it, compared by
// identity (a file renamed into place is a new inode), each file written hashed and named as
// DOS names it, and the entry appended to the record.
#include "platform/dos/dos_install.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "platform/dos/dos.h"
#include "platform/dos/dos_drive_map.h"
#include "platform/dos/dos_install_parts.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_resolve.h"
#include "platform/dos/sha256.h"

namespace pc {

using namespace dos_impl;

namespace {

// Deeper than any DOS path can go.
constexpr int kMaxDepth = 40;

struct Seen {
    bool directory = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};
    bool same(const Seen& o) const {
        return directory == o.directory && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};
// Host paths beneath the target ('/'-separated) and what was there; links are not gone
// through and not noted.
using Tree = std::map<std::string, Seen>;

void scan(int dir, const std::string& rel, Tree& tree, int depth) {
    DIR* d = ::fdopendir(::dup(dir));
    if (d == nullptr) return;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
        const std::string path = join_path(rel, name);
        tree[path] = {S_ISDIR(st.st_mode), st.st_dev,  st.st_ino,
                      st.st_size,          st.st_mtim, st.st_ctim};
        if (S_ISDIR(st.st_mode) && depth < kMaxDepth) {
            Fd sub(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub) scan(sub.get(), path, tree, depth + 1);
        }
    }
    ::closedir(d);
}

Tree look(const std::string& folder) {
    Tree tree;
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) scan(fd.get(), "", tree, 0);
    return tree;
}

// The DOS path ("SUB\NAME.EXT") of a host path beneath the root, as DOS lists it; false for
// one DOS does not show.
bool dos_relative(const Root& root, const std::string& rel, std::string& dos) {
    dos.clear();
    Fd dir(::openat(root.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string at;
    for (std::size_t i = 0; i <= rel.size() && dir;) {
        const auto slash = rel.find('/', i);
        const std::string part = rel.substr(i, slash == rel.npos ? rel.npos : slash - i);
        const auto listing = list_directory(root, dir.get(), at);
        if (listing == nullptr) return false;
        const DirEntry* found = nullptr;
        for (const DirEntry& e : listing->entries)
            if (e.host == part) found = &e;
        if (found == nullptr) return false;
        if (!dos.empty()) dos += '\\';
        dos += found->dos;
        if (slash == rel.npos) return true;
        dir = Fd(open_entry(root, dir.get(), at, part, O_RDONLY | O_DIRECTORY));
        at = join_path(at, part);
        i = slash + 1;
    }
    return false;
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

struct Watch {
    bool active = false;
    bool looked = false;
    RecordEntry entry;
    std::vector<std::string> missing;  // DOS paths of the target and above it not there yet
    Tree before;
};
Watch g_watch;
std::string g_problem;

}  // namespace

void dos_install_begin(const InstallInfo& info) {
    g_watch = Watch{};
    const std::string& record = config().record_file;
    if (record.empty()) return;
    const SplitPath split = split_path(info.target.c_str(), false, false);
    if (split.error != kDosOk) return;
    const std::string target = dos_directory(split.drive, split.dirs);
    const std::string host = dos_host_path(target.c_str(), true);
    const auto drive = find_drive(split.drive);
    if (host.empty() || drive == nullptr) return;
    Watch& w = g_watch;
    RecordEntry& e = w.entry;
    e.folder = info.folder;
    e.application = trimmed(info.application);
    e.archive = info.archive;
    e.target = target;
    e.host = host;
    e.drive_folder = drive->folder();
    // Only an image given with ,rw can be written to; its files are watched in its staging.
    const auto d = static_cast<std::size_t>(split.drive);
    const std::string& mapped = config().drives[d];
    if (config().writable[d]) {
        char* real = ::realpath(mapped.c_str(), nullptr);
        e.image = real != nullptr ? real : mapped;
        std::free(real);
    }
    // The folders on the way that the run may make, from the top down.
    for (std::size_t k = 1; k <= split.dirs.size(); ++k) {
        const std::vector<std::string> upper(split.dirs.begin(), split.dirs.begin() + k);
        const std::string dos = dos_directory(split.drive, upper);
        if (dos_host_path(dos.c_str()).empty()) w.missing.push_back(dos);
    }
    w.before = look(host);
    w.active = true;
}

namespace dos_impl {

void install_look_after() {
    Watch& w = g_watch;
    if (!w.active || w.looked) return;
    w.looked = true;
    RecordEntry& e = w.entry;
    for (const std::string& dos : w.missing)
        if (!dos_host_path(dos.c_str()).empty()) e.folders.push_back(dos);
    Root root;
    if (!open_root(e.host, root)) return;
    const Tree after = look(e.host);
    for (const auto& [rel, seen] : after) {
        const auto it = w.before.find(rel);
        const bool is_new = it == w.before.end();
        if (!is_new && it->second.same(seen)) continue;
        if (seen.directory && !is_new) continue;
        std::string dos;
        if (!dos_relative(root, rel, dos)) continue;
        if (seen.directory) {
            e.folders.push_back(e.target + "\\" + dos);
            continue;
        }
        Fd fd(open_beneath(root, rel, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        RecordedFile file{dos, 0, ""};
        if (fd && sha256_fd(fd.get(), file.sha256, file.size)) e.files.push_back(std::move(file));
    }
}

void install_look_dropped() {
    g_watch.looked = false;
}

}  // namespace dos_impl

void dos_install_end() {
    Watch& w = g_watch;
    if (!w.active) return;
    w.active = false;
    const ProgramResult run = dos_last_program();
    // A run that started nothing wrote nothing: no entry.
    if (!w.looked || !run.started) return;
    RecordEntry& e = w.entry;
    e.status = run.status;
    e.time = utc_now();
    // An image's files were written through a staging folder that is gone by now.
    if (!e.image.empty()) {
        e.host.clear();
        e.drive_folder.clear();
    }
    std::string message;
    if (!append_record(config().record_file, e, message))
        g_problem = "the record of installations could not be written: " + message;
}

std::string dos_install_problem() {
    return g_problem;
}

}  // namespace pc
