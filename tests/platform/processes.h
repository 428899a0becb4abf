// Looking at processes from a test: the pids a script wrote down, whether one is still there,
// and the children of this process.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kaldo_test {

// The pids a file holds, one a line.
inline std::vector<pid_t> pids_in(const std::filesystem::path& file) {
    std::vector<pid_t> pids;
    std::ifstream in(file);
    for (pid_t p = 0; in >> p;)
        pids.push_back(p);
    return pids;
}

// A process that no longer exists, not even as a zombie waiting to be reaped.
inline bool gone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The state (R, S, Z, ...) and the parent of a process; false when there is none.
inline bool stat_of(pid_t pid, char& state, pid_t& ppid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto paren = line.rfind(')');
    if (paren == std::string::npos) return false;
    std::istringstream rest(line.substr(paren + 2));
    return static_cast<bool>(rest >> state >> ppid);
}

// The state of a process, 0 when there is none.
inline char state_of(pid_t pid) {
    char state = 0;
    pid_t ppid = 0;
    return pid > 0 && stat_of(pid, state, ppid) ? state : 0;
}

// The processes whose parent is this one, zombies too.
inline std::set<pid_t> our_children() {
    std::set<pid_t> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        char state = 0;
        pid_t ppid = 0;
        const pid_t pid = std::stoi(name);
        if (stat_of(pid, state, ppid) && ppid == ::getpid()) out.insert(pid);
    }
    return out;
}

}  // namespace kaldo_test
