#include "platform/dos/host_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace pc {

namespace {

bool runnable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string from(const std::string& cwd, std::string_view path) {
    if (!path.empty() && path[0] == '/') return std::string(path);
    std::string full = cwd;
    if (path.empty()) return full;
    return full.append("/").append(path);
}

}  // namespace

std::string find_program(std::string_view name, const char* path_var, const std::string& cwd) {
    if (name.empty()) return {};
    if (name.find('/') != std::string_view::npos) {
        const std::string path = from(cwd, name);
        return runnable(path) ? path : std::string();
    }
    std::string_view rest = path_var != nullptr ? path_var : "/bin:/usr/bin";
    for (;;) {
        const std::size_t colon = rest.find(':');
        std::string path = from(cwd, rest.substr(0, colon));
        path.append("/").append(name);
        if (runnable(path)) return path;
        if (colon == std::string_view::npos) return {};
        rest.remove_prefix(colon + 1);
    }
}

std::string shell_program(const char* shell, const char* path_var, const std::string& cwd) {
    return find_program(shell != nullptr && shell[0] != 0 ? shell : "/bin/sh", path_var, cwd);
}

std::string find_program(std::string_view name) {
    return find_program(name, std::getenv("PATH"), ".");
}

}  // namespace pc
