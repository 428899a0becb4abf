// kaldo-install: reads the Linux command line, builds the emulated PC on the terminal and
// runs the installer on it.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/installer.h"
#include "platform/dos/dos.h"
#include "platform/pc/cp437.h"
#include "platform/terminal/options.h"
#include "platform/terminal/terminal_host.h"

int main(int argc, char** argv) {
    pc::Options options;
    std::string message;
    if (pc::parse_options(argc, argv, options, message) != 0) {
        std::fprintf(stderr, "kaldo-install: %s\nTry 'kaldo-install --help'.\n", message.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(pc::usage_text(argv[0]).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(pc::version_text().c_str(), stdout);
        return 0;
    }
    // The defaults, the printer and the start directory checked before the terminal is taken
    // over.
    if (pc::apply_default_drives(options, argv[0], message) != 0 ||
        pc::check_printer(options, message) != 0) {
        std::fprintf(stderr, "kaldo-install: %s\n", message.c_str());
        return 2;
    }
    if (!pc::dos_check_start(options.machine, message)) {
        std::fprintf(stderr, "kaldo-install: %s\nTry 'kaldo-install --help'.\n", message.c_str());
        return 2;
    }
    // The installer reads no arguments; its only one is the program's own path, which the DOS
    // shell's box shows: the name the user started, not a host path that means nothing on
    // the emulated PC's drives.
    const char* self = argc > 0 && argv[0] != nullptr ? argv[0] : "kaldo-install";
    const char* slash = std::strrchr(self, '/');
    std::string name = pc::utf8_to_cp437(slash ? slash + 1 : self);
    char* args[] = {name.data(), nullptr};
    const int code = pc::run_on_terminal(options, InstallerMain, 1, args);
    // Said once the terminal is back as it was found.
    if (code == 255)
        std::fputs(
            "kaldo-install: the directory the program started in could not be entered "
            "again at its end (exit status 255)\n",
            stderr);
    return code;
}
