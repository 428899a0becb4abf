// The drive map: drive letters and their host folders or diskette images, the current drive
// and directories, paths taken apart against them, the start directory, and access to a drive
// through the int 24h handler in force.
#include "platform/dos/dos_drive_map.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <string_view>

#include "platform/dos/dos_names.h"
#include "platform/pc/cp437.h"

namespace pc {

namespace dos_impl {

namespace {

struct DriveState {
    bool mapped = false;
    std::string folder;            // absolute host folder; empty: a drive without one
    std::vector<std::string> cwd;  // DOS names from the root
    int faults = 0;                // accesses still to fail with "not ready"
    bool writable = false;         // an image written through its staging (",rw")
    ImageCache image;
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
        state.drives[d].writable = config.writable[d];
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

// A folder when the host path opens as one; else an image when it is a file or a block
// device; else nothing, and the image read last is forgotten.
std::unique_ptr<Drive> drive_in(DriveState& d, int letter) {
    if (!d.mapped) return nullptr;
    if (Root root; !d.folder.empty() && open_root(d.folder, root))
        return folder_drive(letter, std::move(root));
    struct stat st {};
    if (!d.folder.empty() && ::stat(d.folder.c_str(), &st) == 0 &&
        (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)))
        return image_drive(letter, d.folder, d.image, d.writable && S_ISREG(st.st_mode));
    d.image.image.reset();
    return nullptr;
}

// The drive resolved and its medium read, with no critical error; nullptr when not ready.
std::unique_ptr<Drive> mounted_in(DriveState& d, int letter) {
    auto drive = drive_in(d, letter);
    return drive && drive->mount() == kDosOk ? std::move(drive) : nullptr;
}

void set_start(const Config& config) {
    if (!config.start.empty()) {
        // The Linux command line is UTF-8; DOS paths are code page 437.
        const std::string start = utf8_to_cp437(config.start);
        const SplitPath s = split_path(start.c_str(), false, false);
        if (s.error != kDosInvalidDrive && start.size() >= 2 && start[1] == ':') {
            g.current = s.drive;
            if (s.error != kDosOk) return;
            std::vector<std::string> names;
            const auto drive = mounted_in(g.drives[s.drive], s.drive);
            if (drive && drive->enter(s.dirs, names) == kDosOk)
                g.drives[s.drive].cwd = std::move(names);
            return;
        }
    }
    // The drive whose folder holds the working directory (the innermost when folders nest).
    const std::string here = real_path(".");
    int best = -1;
    std::unique_ptr<Drive> best_drive;
    std::string best_folder;
    std::array<bool, kDriveCount> ready{};
    for (int d = 0; d < kDriveCount; ++d) {
        auto drive = mounted_in(g.drives[d], d);
        ready[d] = drive != nullptr;  // a folder, or a diskette in the drive
        if (!drive) continue;
        const std::string folder = drive->folder();
        if (folder.empty() || here.empty() || !path_within(here, folder)) continue;
        if (best < 0 || folder.size() > best_folder.size()) {
            best = d;
            best_drive = std::move(drive);
            best_folder = folder;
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
    const std::string rel = here.size() > best_folder.size() ? here.substr(best_folder.size()) : "";
    std::vector<std::string> names;
    if (best_drive->dos_names(rel, names) && dos_directory(best, names).size() <= kMaxDirectory)
        g.drives[best].cwd = std::move(names);
}

}  // namespace

SplitPath split_path(const char* path, bool file_part, bool wildcards) {
    return split_in(g, path, file_part, wildcards);
}

std::unique_ptr<Drive> find_drive(int drive) {
    return drive >= 0 && drive < kDriveCount ? drive_in(g.drives[drive], drive) : nullptr;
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
        } else if (auto found = drive_in(d, drive)) {
            const uint16_t error = found->mount();
            if (error == kDosOk) return {Gate::Open, kDosOk, std::move(found)};
            if (error == kDosUnknownMedia) code = 7;
        }
        // Without a handler the call fails as DOS's own would answer: 19 + the code.
        if (g.crit == nullptr) return {Gate::Failed, static_cast<uint16_t>(19 + code), nullptr};
        // AH 0: a read on a disk; AL the drive.
        const CritAnswer answer = g.crit(static_cast<uint16_t>(drive), code);
        switch (answer.action) {
            case kCritRetry:
                continue;
            case kCritIgnore:
                return {Gate::Ignored, kDosOk, nullptr};
            case kCritFail:
                return {Gate::Failed, answer.error ? answer.error : uint16_t{kDosFailOnInt24},
                        nullptr};
            default:  // abort: the run time does not end the program here
                return {Gate::Failed, kDosFailOnInt24, nullptr};
        }
    }
}

uint16_t host_path(const SplitPath& path, bool may_be_missing, std::string& host) {
    host.clear();
    if (path.error != kDosOk) return path.error;
    const auto drive = find_drive(path.drive);
    return drive ? drive->host_path(path.dirs, may_be_missing, host) : uint16_t{kDosPathNotFound};
}

bool mapped(int drive) {
    return mapped_in(g, drive);
}

int current_drive() {
    return g.current;
}

void set_current_drive(int drive) {
    g.current = drive;
}

const std::vector<std::string>& current_directory(int drive) {
    return g.drives[drive].cwd;
}

void set_current_directory(int drive, std::vector<std::string> names) {
    g.drives[drive].cwd = std::move(names);
}

CritHandler crit_handler() {
    return g.crit;
}

void set_crit_handler(CritHandler handler) {
    g.crit = handler;
}

void drives_reset(const Config& config) {
    g = state_of(config);
    set_start(config);
}

}  // namespace dos_impl

using namespace dos_impl;

bool dos_check_start(const Config& config, std::string& message) {
    if (config.start.empty()) return true;
    const std::string quoted = "--start '" + config.start + "'";
    std::string start;
    State state = state_of(config);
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
    // Without its folder the drive is not ready (a floppy drive without a diskette), and a
    // diskette that cannot be read now is looked at when the program gets there.
    const auto drive = mounted_in(state.drives[s.drive], s.drive);
    if (!drive) return true;
    std::vector<std::string> names;
    bool too_deep = false;
    if (drive->enter(s.dirs, names, &too_deep) != kDosOk) {
        message = too_deep ? too_long : quoted + ": no such directory";
        return false;
    }
    return true;
}

void dos_fault_not_ready(uint8_t drive, int count) {
    if (drive < kDriveCount) g.drives[drive].faults = count > 0 ? count : 0;
}

}  // namespace pc
