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

// The processes whose parent is this one, zombies too.
inline std::set<pid_t> our_children() {
    std::set<pid_t> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(e.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto paren = line.rfind(')');
        if (paren == std::string::npos) continue;
        std::istringstream rest(line.substr(paren + 2));
        char state = 0;
        pid_t ppid = 0;
        if (rest >> state >> ppid && ppid == ::getpid()) out.insert(std::stoi(e.path().filename()));
    }
    return out;
}

}  // namespace kaldo_test
