// DOS on the host filesystem: drives, current directories, path resolution, critical errors,
// and the small services (version, command line, exit).
#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_internal.h"
#include "platform/pc/cp437.h"
#include "platform/pc/host.h"
#include "platform/pc/internal.h"

namespace pc {

namespace dos_impl {

namespace {

struct DriveState {
    std::string folder;            // absolute host folder; empty: not mapped
    std::vector<std::string> cwd;  // DOS names from the root
    int faults = 0;                // accesses still to fail with "not ready"
};

struct State {
    std::array<DriveState, kDriveCount> drives;
    int current = 0;
    CritHandler crit = nullptr;
};

State g;

// Characters that no DOS path may hold (wildcards are checked separately).
constexpr std::string_view kBadPathChars = "<>|+=;,\"[]:";

bool mapped(int drive) {
    return drive >= 0 && drive < kDriveCount && !g.drives[drive].folder.empty();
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

// The host directories below root as DOS names, or false when one has none.
bool host_to_dos(const std::string& root, const std::string& rel, std::vector<std::string>& names) {
    names.clear();
    std::string host = root;
    std::vector<DirEntry> entries;
    std::size_t i = 0;
    while (i < rel.size()) {
        const auto slash = rel.find('/', i);
        const std::string part = rel.substr(i, slash == rel.npos ? rel.npos : slash - i);
        i = slash == rel.npos ? rel.size() : slash + 1;
        if (part.empty()) continue;
        if (!list_directory(host, root, entries)) return false;
        const DirEntry* found = nullptr;
        for (const DirEntry& e : entries) {
            if (e.host == part && e.directory()) found = &e;
        }
        if (found == nullptr) return false;
        names.push_back(found->dos);
        host = found->real;
    }
    return true;
}

void set_start(const Config& config) {
    if (!config.start.empty()) {
        // The Linux command line is UTF-8; DOS paths are code page 437.
        const std::string start = utf8_to_cp437(config.start);
        const SplitPath s = split_path(start.c_str(), false, false);
        if (s.error != kDosInvalidDrive && start.size() >= 2 && start[1] == ':') {
            g.current = s.drive;
            const std::string root = drive_root(s.drive);
            std::string host;
            std::vector<std::string> names;
            if (s.error == kDosOk && !root.empty() &&
                walk(s.drive, root, s.dirs, host, &names) == kDosOk)
                g.drives[s.drive].cwd = std::move(names);
            return;
        }
    }
    // The drive whose folder holds the working directory (the innermost when folders nest).
    const std::string here = real_path(".");
    int best = -1;
    std::size_t best_len = 0;
    std::string best_root;
    for (int d = 0; d < kDriveCount && !here.empty(); ++d) {
        if (!mapped(d)) continue;
        const std::string root = drive_root(d);
        if (root.empty() || !path_within(here, root)) continue;
        if (best < 0 || root.size() > best_len) {
            best = d;
            best_len = root.size();
            best_root = root;
        }
    }
    g.current = 0;
    if (best < 0) return;
    g.current = best;
    const std::string rel = here.size() > best_root.size() ? here.substr(best_root.size()) : "";
    std::vector<std::string> names;
    if (host_to_dos(best_root, rel, names) && dos_directory(best, names).size() <= kMaxDirectory)
        g.drives[best].cwd = std::move(names);
}

}  // namespace

std::string drive_root(int drive) {
    if (!mapped(drive)) return {};
    std::string root = real_path(g.drives[drive].folder);
    if (root.empty()) return {};
    DIR* d = ::opendir(root.c_str());
    if (d == nullptr) return {};
    ::closedir(d);
    return root;
}

SplitPath split_path(const char* path, bool file_part, bool wildcards) {
    SplitPath s;
    const uint16_t dir_error = kDosPathNotFound;
    const uint16_t name_error = file_part ? kDosFileNotFound : kDosPathNotFound;
    if (path == nullptr || *path == 0) {
        s.error = name_error;
        return s;
    }
    std::string_view p(path);
    s.drive = g.current;
    if (p.size() >= 2 && p[1] == ':') {
        const uint8_t letter = cp437_upper(static_cast<uint8_t>(p[0]));
        if (letter < 'A' || letter > 'Z' || !mapped(letter - 'A')) {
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
    if (!absolute) s.dirs = g.drives[s.drive].cwd;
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

uint16_t walk(int drive, const std::string& root, const std::vector<std::string>& dirs,
              std::string& host, std::vector<std::string>* names) {
    host = root;
    std::vector<std::string> found_names;
    std::vector<DirEntry> entries;
    for (const std::string& component : dirs) {
        if (!list_directory(host, root, entries)) return kDosPathNotFound;
        const DirEntry* e = find_entry(entries, component);
        if (e == nullptr || !e->directory()) return kDosPathNotFound;
        found_names.push_back(e->dos);
        host = e->real;
    }
    if (dos_directory(drive, found_names).size() > kMaxDirectory) return kDosPathNotFound;
    if (names) *names = std::move(found_names);
    return kDosOk;
}

Access access_drive(int drive) {
    DriveState& d = g.drives[drive];
    for (;;) {
        std::string root;
        if (d.faults > 0) {
            --d.faults;
        } else {
            root = drive_root(drive);
            if (!root.empty()) return {Gate::Open, kDosOk, std::move(root)};
        }
        if (g.crit == nullptr) return {Gate::Failed, kDosNotReady, {}};
        // AH 0: a read on a disk; AL the drive. Error code 2: drive not ready.
        const CritAnswer answer = g.crit(static_cast<uint16_t>(drive), 2);
        switch (answer.action) {
            case kCritRetry:
                continue;
            case kCritIgnore:
                return {Gate::Ignored, kDosOk, {}};
            case kCritFail:
                return {Gate::Failed, answer.error ? answer.error : uint16_t{kDosFailOnInt24}, {}};
            default:  // abort: the run time does not end the program here
                return {Gate::Failed, kDosFailOnInt24, {}};
        }
    }
}

}  // namespace dos_impl

using namespace dos_impl;

namespace internal {

void dos_reset(const Config& config) {
    files_reset();
    g = State{};
    for (int d = 0; d < kDriveCount; ++d) {
        if (!config.drives[d].empty()) g.drives[d].folder = absolute(config.drives[d]);
    }
    env_reset(config);
    set_start(config);
}

void dos_shutdown() {
    files_reset();
}

}  // namespace internal

uint8_t dos_select_drive(uint8_t drive) {
    internal::speaker_flush();
    if (dos_impl::mapped(drive)) g.current = drive;
    return kDriveCount;
}

uint8_t dos_current_drive() {
    internal::speaker_flush();
    return static_cast<uint8_t>(g.current);
}

uint16_t dos_get_cwd(uint8_t drive, char* buffer, std::size_t size) {
    internal::speaker_flush();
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
    internal::speaker_flush();
    const SplitPath s = split_path(path, false, false);
    if (s.error != kDosOk) return s.error;
    const Access a = access_drive(s.drive);
    if (a.gate == Gate::Failed) return a.error;
    if (a.gate == Gate::Ignored) return kDosOk;  // as DOS: nothing read, nothing changed
    std::string host;
    std::vector<std::string> names;
    if (const uint16_t e = walk(s.drive, a.root, s.dirs, host, &names); e != kDosOk) return e;
    g.drives[s.drive].cwd = std::move(names);
    return kDosOk;
}

CritHandler dos_get_vector24() {
    internal::speaker_flush();
    return g.crit;
}

void dos_set_vector24(CritHandler handler) {
    internal::speaker_flush();
    g.crit = handler;
}

uint16_t dos_version() {
    return 6 | (22 << 8);
}

int dos_system(const char* command_line) {
    internal::speaker_flush();
    const char* comspec = dos_getenv("COMSPEC");
    if (comspec == nullptr || *comspec == 0) return -1;
    if (command_line == nullptr) return 1;  // as the C run time: an interpreter is there
    return host().run_command(command_line);
}

void dos_exit(int code) {
    internal::speaker_flush();
    host().exit_program(code);
    std::abort();  // a host that returned would break the promise of 4Ch
}

std::string dos_host_path(const char* path) {
    // Host side: no critical error; a drive that is not ready simply has no path.
    std::string host;
    const SplitPath dir = split_path(path, false, false);
    if (dir.error == kDosOk) {
        const std::string root = drive_root(dir.drive);
        if (root.empty()) return {};
        if (walk(dir.drive, root, dir.dirs, host) == kDosOk) return host;
    }
    const SplitPath file = split_path(path, true, false);
    if (file.error != kDosOk) return {};
    const std::string root = drive_root(file.drive);
    if (root.empty() || walk(file.drive, root, file.dirs, host) != kDosOk) return {};
    std::vector<DirEntry> entries;
    if (!list_directory(host, root, entries)) return {};
    const DirEntry* e = find_entry(entries, file.name);
    return e ? e->real : std::string();
}

void dos_fault_not_ready(uint8_t drive, int count) {
    if (drive < kDriveCount) g.drives[drive].faults = count > 0 ? count : 0;
}

}  // namespace pc
