// The staging of writable image drives: a private folder per drive letter that holds a copy of
// the image's directories a program was handed, written as any folder drive, and applied to
// the image as one change after the program (change_image). A directory copied out whole is
// the image's directory from then on: what is no longer in it is removed from the image. One
// that only leads to a new directory or a single file takes what is added and changed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <set>

#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_image_write_parts.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/fat_image.h"
#include "platform/pc/cp437.h"

namespace pc::dos_impl {

namespace {

struct Stage {
    std::string image;   // the image's host path, as the drive map has it
    std::string folder;  // "" while nothing is staged
    std::set<std::vector<std::string>> whole;
};

std::array<Stage, kDriveCount> g_stages;

std::string dos_join(const std::vector<std::string>& dirs, const std::string& name = {}) {
    std::string out;
    for (const std::string& d : dirs)
        out += "\\" + d;
    if (!name.empty()) out += "\\" + name;
    return out.empty() ? "\\" : out;
}

std::string host_rel(const std::vector<std::string>& dirs) {
    std::string out;
    for (const std::string& d : dirs)
        out += "/" + cp437_to_utf8(d);
    return out;
}

bool within_whole(const Stage& s, const std::vector<std::string>& dirs) {
    for (std::size_t n = 0; n <= dirs.size(); ++n) {
        if (s.whole.contains(std::vector<std::string>(dirs.begin(), dirs.begin() + n))) return true;
    }
    return false;
}

// The staging folder of the drive, made on first use.
bool ensure_folder(Stage& s, int letter) {
    if (!s.folder.empty()) return true;
    const std::string base = private_folder();
    if (base.empty()) return false;
    const std::string folder = base + "/" + static_cast<char>('A' + letter);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    s.folder = folder;
    return true;
}

void set_stamp(int fd, const FatEntry& e) {
    std::tm tm{};
    tm.tm_year = 80 + (e.date >> 9);
    tm.tm_mon = ((e.date >> 5) & 15) - 1;
    tm.tm_mday = e.date & 31;
    tm.tm_hour = e.time >> 11;
    tm.tm_min = (e.time >> 5) & 63;
    tm.tm_sec = (e.time & 31) * 2;
    tm.tm_isdst = -1;
    const time_t t = std::mktime(&tm);
    if (t == static_cast<time_t>(-1) || e.date == 0) return;
    const timespec times[2] = {{t, 0}, {t, 0}};
    ::futimens(fd, times);
}

// The file of the image at dirs\entry into the staging folder, unless the staging has it.
bool copy_out(const FatImage& fat, const std::string& folder, const std::vector<std::string>& dirs,
              const FatEntry& e) {
    const std::string path = folder + host_rel(dirs) + "/" + cp437_to_utf8(e.name);
    Fd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) return errno == EEXIST;
    std::vector<uint32_t> clusters;
    if (fat.file_clusters(e, clusters) != kDosOk) return false;
    char buf[64 * 1024];
    for (uint64_t at = 0; at < e.size;) {
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(sizeof buf, e.size - at));
        if (fat.read_part(clusters, at, n, buf) != kDosOk) return false;
        if (!write_all(out.get(), buf, n)) return false;
        at += n;
    }
    set_stamp(out.get(), e);
    return true;
}

bool make_dirs(const std::string& folder, const std::vector<std::string>& dirs) {
    std::string path = folder;
    for (const std::string& d : dirs) {
        path += "/" + cp437_to_utf8(d);
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// The directory of the image at dirs with everything beneath it.
bool copy_tree(const FatImage& fat, const std::string& folder, std::vector<std::string>& dirs,
               int depth = 0) {
    std::vector<FatEntry> entries;
    if (depth > 64 || fat.list(dirs, entries) != kDosOk || !make_dirs(folder, dirs)) return false;
    for (const FatEntry& e : entries) {
        if (e.name == "." || e.name == ".." || (e.attrib & kAttrVolume) != 0) continue;
        if (!e.directory()) {
            if (!copy_out(fat, folder, dirs, e)) return false;
            continue;
        }
        dirs.push_back(e.name);
        const bool ok = copy_tree(fat, folder, dirs, depth + 1);
        dirs.pop_back();
        if (!ok) return false;
    }
    return true;
}

// The steps that make the image's directory at dirs what the staging holds there.
bool diff_dir(const FatImage& fat, const Stage& s, const Root& root, int dir,
              const std::string& rel, std::vector<std::string>& dirs, std::vector<ImageStep>& steps,
              bool in_image) {
    const auto listing = list_directory(root, dir, rel);
    if (listing == nullptr) return false;
    std::vector<FatEntry> stored;
    if (in_image && fat.list(dirs, stored) != kDosOk) stored.clear();
    std::set<std::string> seen;
    for (const DirEntry& e : listing->entries) {
        seen.insert(e.dos);
        const FatEntry* old = in_image ? find_entry(stored, e.dos) : nullptr;
        const std::string path = dos_join(dirs, e.dos);
        const std::string entry_rel = join_path(rel, e.host);
        if (old != nullptr && old->directory() != e.directory()) {
            steps.push_back(
                {old->directory() ? ImageStep::kRemoveTree : ImageStep::kRemove, path, {}});
            old = nullptr;
        }
        if (e.directory()) {
            if (old == nullptr) steps.push_back({ImageStep::kMakeFolder, path, {}});
            Fd sub(open_entry(root, dir, rel, e.host, O_RDONLY | O_DIRECTORY));
            if (!sub) return false;
            dirs.push_back(e.dos);
            const bool ok =
                diff_dir(fat, s, root, sub.get(), entry_rel, dirs, steps, old != nullptr);
            dirs.pop_back();
            if (!ok) return false;
            continue;
        }
        const std::string host = root.real + "/" + entry_rel;
        if (old != nullptr) {
            std::string bytes;
            struct stat st {};
            if (::stat(host.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) == old->size &&
                fat.read(*old, bytes) == kDosOk) {
                std::string mine;
                Fd fd(::open(host.c_str(), O_RDONLY | O_CLOEXEC));
                mine.resize(bytes.size());
                if (fd &&
                    ::pread(fd.get(), mine.data(), mine.size(), 0) ==
                        static_cast<ssize_t>(mine.size()) &&
                    mine == bytes)
                    continue;  // as in the image
            }
        }
        steps.push_back({ImageStep::kCopy, path, host});
    }
    // A directory copied out whole loses in the image what is no longer in the staging.
    if (in_image && within_whole(s, dirs)) {
        for (const FatEntry& e : stored) {
            if (e.name == "." || e.name == ".." || (e.attrib & kAttrVolume) != 0) continue;
            if (seen.contains(e.name)) continue;
            steps.push_back({e.directory() ? ImageStep::kRemoveTree : ImageStep::kRemove,
                             dos_join(dirs, e.name),
                             {}});
        }
    }
    return true;
}

void drop(Stage& s) {
    if (!s.folder.empty()) remove_tree(s.folder);
    s.folder.clear();
    s.whole.clear();
}

}  // namespace

uint16_t stage_path(int letter, const std::string& image, const FatImage& fat,
                    const std::vector<std::string>& path, bool file_ok) {
    Stage& s = g_stages[letter];
    if (!s.folder.empty() && s.image != image) drop(s);  // another image behind the letter
    s.image = image;
    if (!ensure_folder(s, letter)) return kDosAccessDenied;
    std::vector<std::string> dirs;
    for (std::size_t i = 0; i < path.size(); ++i) {
        std::vector<FatEntry> entries;
        if (fat.list(dirs, entries) != kDosOk) return kDosPathNotFound;
        const FatEntry* e = find_entry(entries, path[i]);
        if (e == nullptr) {
            // The rest is to be made: the staging holds the way to it.
            return make_dirs(s.folder, dirs) ? uint16_t{kDosOk} : uint16_t{kDosAccessDenied};
        }
        if (!e->directory()) {
            if (!file_ok || i + 1 != path.size()) return kDosPathNotFound;
            if (within_whole(s, dirs)) return kDosOk;
            return make_dirs(s.folder, dirs) && copy_out(fat, s.folder, dirs, *e)
                       ? uint16_t{kDosOk}
                       : uint16_t{kDosAccessDenied};
        }
        dirs.push_back(path[i]);
    }
    if (within_whole(s, dirs)) return kDosOk;
    if (!copy_tree(fat, s.folder, dirs)) return kDosAccessDenied;
    s.whole.insert(dirs);
    return kDosOk;
}

std::unique_ptr<Drive> staged_drive(int letter) {
    const Stage& s = g_stages[letter];
    Root root;
    if (s.folder.empty() || !open_root(s.folder, root)) return nullptr;
    return folder_drive(letter, std::move(root));
}

bool staged_whole(int letter, const std::vector<std::string>& dirs) {
    const Stage& s = g_stages[letter];
    return !s.folder.empty() && within_whole(s, dirs);
}

bool commit_stages(int& letter, ImageError& error) {
    bool ok = true;
    for (int d = 0; d < kDriveCount; ++d) {
        Stage& s = g_stages[d];
        if (s.folder.empty()) continue;
        std::vector<ImageStep> steps;
        Root root;
        FatImage fat;
        ImageError mine;
        Fd image(::open(s.image.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        std::vector<std::string> dirs;
        if (!image || fat.open(std::move(image)) != kDosOk || !open_root(s.folder, root)) {
            mine = {ImageFault::kFailed, s.image + " cannot be read again; the image is unchanged"};
        } else if (Fd top(::open(s.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                   !top || !diff_dir(fat, s, root, top.get(), "", dirs, steps, true)) {
            mine = {ImageFault::kFailed,
                    "what was written for " + s.image + " cannot be read; the image is unchanged"};
        } else {
            change_image(s.image, steps, mine);
        }
        drop(s);
        if (mine.fault != ImageFault::kNone && ok) {
            ok = false;
            letter = d;
            error = mine;
        }
    }
    listings_reset();  // the staging folders' listings are gone with them
    return ok;
}

void stages_reset() {
    for (Stage& s : g_stages)
        drop(s);
}

}  // namespace pc::dos_impl
