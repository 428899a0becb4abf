#include "platform/dos/host_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace pc {

namespace {

bool runnable(const std::string& path) {
    struct stat st {};
    // Directories often carry the execute bit too, so the file type is tested as well.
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
        // With no colon left, substr takes the whole rest; the test for the end follows the try,
        // so the last entry counts too.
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

bool split_command_line(std::string_view line, std::vector<std::string>& words) {
    words.clear();
    std::string word;
    bool in_word = false;  // a quote makes a word, even an empty one
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (in_word) words.push_back(std::move(word));
            word.clear();
            in_word = false;
            continue;
        }
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == '\n') {
            ++i;  // a line continued: no character, and no word of its own
            continue;
        }
        in_word = true;
        if (c == '\'') {
            const std::size_t end = line.find('\'', i + 1);
            if (end == std::string_view::npos) return false;
            word.append(line.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '"') {
            for (++i;; ++i) {
                if (i == line.size()) return false;
                if (line[i] == '"') break;
                if (line[i] == '\\' && i + 1 < line.size() &&
                    std::string_view("$`\"\\\n").find(line[i + 1]) != std::string_view::npos) {
                    if (line[++i] != '\n') word += line[i];
                } else {
                    word += line[i];
                }
            }
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
        } else {
            word += c;
        }
    }
    if (in_word) words.push_back(std::move(word));
    return true;
}

}  // namespace pc
