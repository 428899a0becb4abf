// Program lookup: the program file a command line names, as DOS looks for it, and the private
// copies that programs read off a diskette image run from.
#include "platform/dos/dos_program.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_drive_map.h"
#include "platform/dos/dos_sfx.h"
#include "platform/dos/fd.h"
#include "platform/pc/cp437.h"

namespace pc::dos_impl {

namespace {

// The folder the cache lies in: XDG_CACHE_HOME (made when missing, as the base-directory rules
// ask), else .cache in a home that exists: a home is the account's, never made here.
std::string cache_home() {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') return cache;
    const char* home = std::getenv("HOME");
    struct stat st {};
    if (home == nullptr || home[0] != '/' || ::stat(home, &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return std::string(home) + "/.cache";
}

// The folders above run/ that this process made for its copies and that are still there, the
// outermost first: they go again with the last copy that leaves them empty.
std::vector<std::string> g_made;

// Makes the folder and those above it that are missing, the user's alone as the base-directory
// rules want them; the ones made are added to made, the outermost first.
void make_folders(const std::string& path, std::vector<std::string>& made) {
    for (std::size_t end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/') continue;
        const std::string folder = path.substr(0, end);
        if (::mkdir(folder.c_str(), 0700) != 0) continue;  // there already, or not to be made
        ::chmod(folder.c_str(), 0700);
        if (std::find(made.begin(), made.end(), folder) == made.end()) made.push_back(folder);
    }
}

// The private folder host programs from a diskette image run from: the user's own, 0700,
// beneath the cache directory (not /tmp, which may not allow programs to run). Empty when it
// cannot be made or is not the user's alone.
std::string run_folder() {
    const std::string base = cache_home();
    if (base.empty()) return {};
    // The cache directory itself may be missing.
    make_folders(base, g_made);
    std::string path = base;
    for (const char* part : {"/kaldo-install", "/run"}) {
        path += part;
        ::mkdir(path.c_str(), 0700);  // an existing one is checked below
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return {};
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return {};
    return path;
}

// A run holds a lock on its folder for as long as the folder lives (the lock goes with the
// process, however it ends), so a folder whose lock can be taken belongs to a run that ended
// without removing it, killed by a signal: it is removed. Another installer's live run stays.
void remove_stale(const std::string& run) {
    std::error_code ec;
    std::vector<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(run, ec))
        folders.push_back(entry.path().string());
    for (const std::string& folder : folders) {
        const Fd lock(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (lock && ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0)
            std::filesystem::remove_all(folder, ec);
    }
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A program from an image as a host file of its own, removed with this.
class RunCopy {
  public:
    // The file is named as on the diskette, in a folder of its own, and written as the source
    // is read; false when it cannot be written.
    bool make(const std::string& dos_name, File* source) {
        if (source == nullptr) return false;
        if (!claim()) return false;
        path_ = folder_ + "/" + cp437_to_utf8(dos_name);
        Fd out(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
        if (!out) return false;
        char chunk[64 * 1024];
        while (const std::size_t got = source->read(chunk, sizeof chunk)) {
            for (std::size_t done = 0; done < got;) {
                const ssize_t n = ::write(out.get(), chunk + done, got - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return false;
                done += static_cast<std::size_t>(n);
            }
        }
        return true;
    }
    const std::string& path() const { return path_; }
    ~RunCopy() {
        if (!path_.empty()) ::unlink(path_.c_str());
        if (folder_.empty() || ::rmdir(folder_.c_str()) != 0) return;
        // The cache folders go too once nothing else is in them (another run's folder, what
        // the user keeps there): run/ and kaldo-install/, the program's own, and those above
        // them that were made for a copy.
        std::string folder = folder_;
        for (int up = 0; up < 2; ++up) {
            folder.resize(folder.rfind('/'));
            if (::rmdir(folder.c_str()) != 0) return;
        }
        while (!g_made.empty() && (::rmdir(g_made.back().c_str()) == 0 || errno == ENOENT))
            g_made.pop_back();
    }

  private:
    // A new folder, locked. Another run's sweep may take it between its making and the lock,
    // and another run's end the folders above it once they were empty: then another is made.
    bool claim() {
        for (int attempt = 0; attempt < 8; ++attempt) {
            const std::string run = run_folder();
            if (run.empty()) continue;
            if (attempt == 0) remove_stale(run);
            std::string folder = run + "/XXXXXX";
            if (::mkdtemp(folder.data()) == nullptr) {
                if (errno == ENOENT) continue;
                return false;
            }
            Fd lock(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat held {
            }, named{};
            if (!lock) {
                ::rmdir(folder.c_str());
                return false;
            }
            if (::flock(lock.get(), LOCK_EX) == 0 && ::fstat(lock.get(), &held) == 0 &&
                ::lstat(folder.c_str(), &named) == 0 && same_file(held, named)) {
                folder_ = std::move(folder);
                lock_ = std::move(lock);
                return true;
            }
        }
        return false;
    }

    std::string folder_, path_;
    Fd lock_;  // closed after the folder is removed
};

// The start of a file, for what the kernel could not run.
std::string file_head(const std::string& host) {
    char buf[256];
    Fd fd(::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return {};
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

class HostProgram : public Program {
  public:
    explicit HostProgram(std::string host) : host_(std::move(host)) {}
    std::string head() const override { return file_head(host_); }
    Unpack unpack(const SplitPath& target) override {
        const std::unique_ptr<File> f = file();
        return f ? run_self_extractor(*f, target) : Unpack::kNoArchive;
    }
    Unpack list(std::vector<SfxListed>& out) override {
        const std::unique_ptr<File> f = file();
        return f ? list_self_extractor(*f, out) : Unpack::kNoArchive;
    }
    std::string runnable() override { return host_; }

  private:
    std::unique_ptr<File> file() const {
        Fd fd(::open(host_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        return fd ? folder_file(std::move(fd)) : nullptr;
    }

    std::string host_;
};

// A host program on an image runs from a copy of its own; a self-extractor is read from the
// image as it unpacks.
class CopiedProgram : public Program {
  public:
    CopiedProgram(std::string name, FileOpener open)
        : name_(std::move(name)), open_(std::move(open)) {}
    std::string head() const override { return start(256); }
    Unpack unpack(const SplitPath& target) override {
        const std::unique_ptr<File> file = open_();
        return file ? run_self_extractor(*file, target) : Unpack::kNoArchive;
    }
    Unpack list(std::vector<SfxListed>& out) override {
        const std::unique_ptr<File> file = open_();
        return file ? list_self_extractor(*file, out) : Unpack::kNoArchive;
    }
    std::string runnable() override { return copy_.make(name_, open_().get()) ? copy_.path() : ""; }

  private:
    // Up to most bytes from the program's start.
    std::string start(std::size_t most) const {
        std::string bytes;
        const std::unique_ptr<File> file = open_();
        char chunk[64 * 1024];
        while (file && bytes.size() < most) {
            const std::size_t n = file->read(chunk, std::min(sizeof chunk, most - bytes.size()));
            if (n == 0) break;
            bytes.append(chunk, n);
        }
        return bytes;
    }

    std::string name_;
    FileOpener open_;
    RunCopy copy_;
};

}  // namespace

std::unique_ptr<Program> host_program(const std::string& host) {
    struct stat st {};
    if (host.empty() || ::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    return std::make_unique<HostProgram>(host);
}

std::unique_ptr<Program> copied_program(std::string dos_name, FileOpener open) {
    return std::make_unique<CopiedProgram>(std::move(dos_name), std::move(open));
}

std::unique_ptr<Program> find_program(const std::string& word) {
    const std::size_t name_at = word.find_last_of("\\:");
    const std::string_view name =
        std::string_view(word).substr(name_at == std::string::npos ? 0 : name_at + 1);
    std::vector<std::string> tries;
    if (name.find('.') != std::string_view::npos) {
        tries.push_back(word);
    } else {
        for (const char* ext : {".COM", ".EXE", ".BAT"})
            tries.push_back(word + ext);
    }
    const SplitPath split = split_path(word.c_str(), false, false);
    const auto drive = split.error == kDosOk ? find_drive(split.drive) : nullptr;
    if (drive == nullptr) return nullptr;
    for (const std::string& path : tries) {
        if (auto program = drive->program(path)) return program;
    }
    return nullptr;
}

}  // namespace pc::dos_impl
