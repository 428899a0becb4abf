// The record file: read whole, a damaged line kept as it is and skipped, and rewritten
// atomically under a lock beside it for each entry appended.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/dos/dos_install_parts.h"
#include "platform/dos/dos_resolve.h"

namespace pc::dos_impl {

namespace {

std::string failed(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Makes the folder and those above it that are missing, private to the user.
bool make_folders(const std::string& folder, std::string& message) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        message = failed(folder);
        return false;
    }
    if (errno != ENOENT) {
        message = failed(folder);
        return false;
    }
    const std::string above = folder_of(folder);
    if (above != folder && !make_folders(above, message)) return false;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        message = failed(folder);
        return false;
    }
    return true;
}

}  // namespace

bool RecordLock::take(const std::string& record_file, std::string& message) {
    if (!make_folders(folder_of(record_file), message)) return false;
    const std::string lock = record_file + ".lock";
    fd_ = Fd(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd_) {
        message = failed(lock);
        return false;
    }
    while (::flock(fd_.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            message = failed(lock);
            return false;
        }
    }
    return true;
}

bool read_record(const std::string& record_file, Record& record, std::string& message) {
    record = Record{};
    Fd fd(::open(record_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        if (errno == ENOENT) return true;
        message = failed(record_file);
        return false;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            message = failed(record_file);
            return false;
        }
        if (n == 0) break;
        record.text.append(buf, static_cast<std::size_t>(n));
    }
    // A half line at the end, from a writer that did not finish, stays a line of its own.
    if (!record.text.empty() && record.text.back() != '\n') record.text += '\n';
    int number = 0;
    for (std::size_t at = 0; at < record.text.size();) {
        const std::size_t end = record.text.find('\n', at);
        const std::string_view line(record.text.data() + at, end - at);
        at = end + 1;
        ++number;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        RecordEntry entry;
        if (decode_entry(line, entry)) {
            record.entries.push_back(std::move(entry));
        } else if (record.damaged++ == 0) {
            record.first_damaged = number;
        }
    }
    return true;
}

void warn_damaged(const std::string& record_file, const Record& record) {
    if (record.damaged == 1)
        std::fprintf(stderr, "kaldo-install: %s: line %d is damaged and was skipped\n",
                     record_file.c_str(), record.first_damaged);
    else if (record.damaged > 1)
        std::fprintf(stderr,
                     "kaldo-install: %s: %d damaged lines were skipped, the first is line %d\n",
                     record_file.c_str(), record.damaged, record.first_damaged);
}

// The temporaries of writers that were killed before their rename: under the lock no other
// writer is between its mkostemp and its rename, so every one there is stale.
void sweep_temporaries(const std::string& record_file) {
    const std::string folder = folder_of(record_file);
    const std::string name = record_file.substr(record_file.rfind('/') + 1) + ".";
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr) return;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n.size() == name.size() + 6 && n.compare(0, name.size(), name) == 0 &&
            n.find('.', name.size()) == std::string::npos)
            ::unlinkat(::dirfd(d), n.c_str(), 0);
    }
    ::closedir(d);
}

bool write_record(const std::string& record_file, Record& record, const RecordEntry& entry,
                  std::string& message) {
    sweep_temporaries(record_file);
    const std::string text = record.text + encode_entry(entry) + "\n";
    std::string temp = record_file + ".XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd) {
        message = failed(temp);
        return false;
    }
    const bool written = ::fchmod(fd.get(), 0600) == 0 &&
                         write_all(fd.get(), text.data(), text.size()) && ::fsync(fd.get()) == 0;
    if (!written || ::rename(temp.c_str(), record_file.c_str()) != 0) {
        message = failed(written ? record_file : temp);
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself made lasting.
    if (Fd dir(::open(folder_of(record_file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir)
        ::fsync(dir.get());
    record.text = text;
    record.entries.push_back(entry);
    return true;
}

int next_number(const Record& record) {
    int highest = 0;
    for (const RecordEntry& e : record.entries)
        if (e.kind == RecordEntry::Kind::Install && e.number > highest) highest = e.number;
    return highest + 1;
}

bool append_record(const std::string& record_file, RecordEntry& entry, std::string& message) {
    RecordLock lock;
    Record record;
    if (!lock.take(record_file, message) || !read_record(record_file, record, message))
        return false;
    if (entry.kind == RecordEntry::Kind::Install) entry.number = next_number(record);
    return write_record(record_file, record, entry, message);
}

std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}  // namespace pc::dos_impl
