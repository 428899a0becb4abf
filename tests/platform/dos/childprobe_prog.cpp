// A child program for the runner's tests: writes what it was started with into the file that
// KALDO_PROBE_OUT names, as NUL-separated "name=value" records, then a line on its terminal.
//   arg=...       each argument, argv[0] first
//   cwd=...       the working directory
//   env:NAME=...  TERM, COLUMNS, LINES, KALDO_PROBE_MARK (absent when not set)
//   fd=N          each open descriptor
//   tty=N         whether 0, 1 and 2 are terminals ("111")
//   size=RxC      the terminal's size
//   session=1     it leads a session of its own, with the terminal as its controlling one
#include <dirent.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* out = std::getenv("KALDO_PROBE_OUT");
    if (out == nullptr) return 2;
    std::string report;
    auto add = [&](const std::string& record) {
        report += record;
        report += '\0';
    };
    for (int i = 0; i < argc; ++i)
        add(std::string("arg=") + argv[i]);
    char here[4096];
    add(std::string("cwd=") + (getcwd(here, sizeof here) ? here : "?"));
    for (const char* name : {"TERM", "COLUMNS", "LINES", "KALDO_PROBE_MARK"}) {
        if (const char* v = std::getenv(name)) add(std::string("env:") + name + "=" + v);
    }
    if (DIR* d = opendir("/proc/self/fd")) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == ".." || std::stoi(name) == dirfd(d)) continue;
            add("fd=" + name);
        }
        closedir(d);
    }
    add(std::string("tty=") + (isatty(0) ? "1" : "0") + (isatty(1) ? "1" : "0") +
        (isatty(2) ? "1" : "0"));
    winsize ws{};
    if (ioctl(0, TIOCGWINSZ, &ws) == 0)
        add("size=" + std::to_string(ws.ws_row) + "x" + std::to_string(ws.ws_col));
    const bool leader = getsid(0) == getpid() && tcgetsid(0) == getpid();
    add(std::string("session=") + (leader ? "1" : "0"));
    if (FILE* f = std::fopen(out, "wb")) {
        std::fwrite(report.data(), 1, report.size(), f);
        std::fclose(f);
    }
    std::printf("Probe fertig\n");
    return 0;
}
