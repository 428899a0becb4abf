// kaldo-install: reads the Linux command line, builds the emulated PC on the terminal and
// runs the installer on it, or without the screen on the headless host for --list and
// --install.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/installer.h"
#include "app/unattended.h"
#include "platform/batch/batch_host.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_image_write.h"
#include "platform/dos/dos_install.h"
#include "platform/pc/cp437.h"
#include "platform/terminal/options.h"
#include "platform/terminal/terminal_host.h"

namespace {

// The text of --help or --version on stdout: 0, or 1 when it could not be written whole (a
// full disk, a closed output), which a caller must not take for a text that was printed.
int print_text(const std::string& text) {
    errno = 0;
    bool written = std::fputs(text.c_str(), stdout) != EOF;
    written = std::fflush(stdout) == 0 && written && !std::ferror(stdout);
    int error = errno;
    if (std::fclose(stdout) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written) return 0;
    std::fprintf(stderr, "kaldo-install: write error%s%s\n", error != 0 ? ": " : "",
                 error != 0 ? std::strerror(error) : "");
    return 1;
}

// --list and --install: the installer without its screen, on the headless host.
UnattendedRequest g_request;
UnattendedResult g_result;

int unattended(const pc::Options& options) {
    g_request.command =
        options.list ? UnattendedRequest::Command::List : UnattendedRequest::Command::Install;
    g_request.floppy = options.from != 0 ? options.from : 'A';
    g_request.folder = pc::utf8_to_cp437(options.install);
    g_request.target = pc::utf8_to_cp437(options.to);
    g_request.dryRun = options.dry_run;
    char name[] = "kaldo-install";
    char* args[] = {name, nullptr};
    const int code = pc::run_batch(
        options.machine,
        [](int, char**) {
            g_result = RunUnattended(g_request);
            return g_result.status;
        },
        1, args);
    for (const std::string& line : g_result.lines)
        std::fputs((pc::batch_text(line) + "\n").c_str(), stdout);
    if (std::fflush(stdout) != 0 || !pc::batch_output_ok()) {
        std::fprintf(stderr, "kaldo-install: write error: %s\n", std::strerror(errno));
        return 1;
    }
    if (!g_result.message.empty())
        std::fprintf(stderr, "kaldo-install: %s\n", pc::batch_text(g_result.message).c_str());
    if (const std::string problem = pc::dos_install_problem(); !problem.empty())
        std::fprintf(stderr, "kaldo-install: %s\n", problem.c_str());
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    pc::Options options;
    std::string message;
    if (pc::parse_options(argc, argv, options, message) != 0) {
        std::fprintf(stderr, "kaldo-install: %s\nTry 'kaldo-install --help'.\n", message.c_str());
        return 2;
    }
    if (options.help) return print_text(pc::usage_text(argv[0]));
    if (options.version) return print_text(pc::version_text());
    // The record of installations, without the terminal.
    if (options.installed || options.uninstall != 0) {
        const std::string record = pc::default_record_file();
        if (record.empty()) {
            std::fputs("kaldo-install: no home folder for the record of installations\n", stderr);
            return 1;
        }
        return options.installed ? pc::list_installed(record, stdout)
                                 : pc::uninstall(record, options.uninstall, stdout);
    }
    // The defaults, the printer and the start directory checked before the terminal is taken
    // over.
    if (pc::apply_default_drives(options, argv[0], message) != 0 ||
        pc::check_printer(options, message) != 0) {
        std::fprintf(stderr, "kaldo-install: %s\n", message.c_str());
        return 2;
    }
    if (!pc::dos_check_writable(options.machine, message)) {
        std::fprintf(stderr, "kaldo-install: %s\n", message.c_str());
        return 2;
    }
    if (!pc::dos_check_start(options.machine, message)) {
        std::fprintf(stderr, "kaldo-install: %s\nTry 'kaldo-install --help'.\n", message.c_str());
        return 2;
    }
    if (options.unattended()) return unattended(options);
    // The installer's first argument is the program's own path, which the DOS shell's box
    // shows: the name the user started, not a host path that means nothing on the emulated
    // PC's drives. --no-intro reaches it as its DOS switch.
    const char* self = argc > 0 && argv[0] != nullptr ? argv[0] : "kaldo-install";
    const char* slash = std::strrchr(self, '/');
    std::string name = pc::utf8_to_cp437(slash ? slash + 1 : self);
    char no_intro[] = "/NOINTRO";
    char* args[] = {name.data(), options.no_intro ? no_intro : nullptr, nullptr};
    const int code = pc::run_on_terminal(options, InstallerMain, options.no_intro ? 2 : 1, args);
    if (const std::string problem = pc::dos_install_problem(); !problem.empty())
        std::fprintf(stderr, "kaldo-install: %s\n", problem.c_str());
    // Said once the terminal is back as it was found.
    if (code == 255)
        std::fputs(
            "kaldo-install: the directory the program started in could not be entered "
            "again at its end (exit status 255)\n",
            stderr);
    return code;
}
