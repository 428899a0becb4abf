// Program lookup: the program file a command line names, as DOS looks for it, and the private
// copies that programs read off a diskette image run from.
#include "platform/dos/dos_program.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The private folder host programs from a diskette image run from: the user's own, 0700,
// beneath the cache directory (not /tmp, which may not allow programs to run). Empty when it
// cannot be made or is not the user's alone.
std::string run_folder() {
    std::string base;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') {
        base = cache;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = std::string(home) + "/.cache";
    } else {
        return {};
    }
    // The cache directory itself may be missing; it is the user's, 0700, as XDG wants it.
    std::error_code ignored;
    if (std::filesystem::create_directories(base, ignored)) ::chmod(base.c_str(), 0700);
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

// A program from an image as a host file of its own, removed with this.
class RunCopy {
  public:
    // The file is named as on the diskette, in a folder of its own; false when it cannot be
    // written.
    bool make(const std::string& dos_name, File& file) {
        const std::string folder = run_folder();
        if (folder.empty()) return false;
        std::string tmpl = folder + "/XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr) return false;
        folder_ = tmpl;
        path_ = folder_ + "/" + cp437_to_utf8(dos_name);
        Fd out(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
        if (!out || file.seek(0, SEEK_SET) != 0) return false;
        std::vector<char> chunk(64 * 1024);
        while (const std::size_t got = file.read(chunk.data(), chunk.size())) {
            for (std::size_t done = 0; done < got;) {
                const ssize_t n = ::write(out.get(), chunk.data() + done, got - done);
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
        if (!folder_.empty()) ::rmdir(folder_.c_str());
    }

  private:
    std::string folder_, path_;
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
        Fd fd(::open(host_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!fd) return Unpack::kNoArchive;
        return run_self_extractor(*folder_file(std::move(fd)), target);
    }
    std::string runnable() override { return host_; }

  private:
    std::string host_;
};

// A host program on an image runs from a copy of its own; a self-extractor is read from the
// image as it unpacks.
class CopiedProgram : public Program {
  public:
    CopiedProgram(std::string name, std::unique_ptr<File> file)
        : name_(std::move(name)), file_(std::move(file)) {
        char buf[256];
        head_.assign(buf, file_->read(buf, sizeof buf));
    }
    std::string head() const override { return head_; }
    Unpack unpack(const SplitPath& target) override { return run_self_extractor(*file_, target); }
    std::string runnable() override { return copy_.make(name_, *file_) ? copy_.path() : ""; }

  private:
    std::string name_, head_;
    std::unique_ptr<File> file_;
    RunCopy copy_;
};

}  // namespace

std::unique_ptr<Program> host_program(const std::string& host) {
    struct stat st {};
    if (host.empty() || ::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    return std::make_unique<HostProgram>(host);
}

std::unique_ptr<Program> copied_program(std::string dos_name, std::unique_ptr<File> file) {
    return std::make_unique<CopiedProgram>(std::move(dos_name), std::move(file));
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
