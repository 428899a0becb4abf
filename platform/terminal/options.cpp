#include "platform/terminal/options.h"

#include <fcntl.h>
#include <getopt.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/host_path.h"

namespace pc {

namespace {

enum OptionId {
    kOptDrive = 1000,
    kOptStart,
    kOptPrinter,
    kOptPrinterFile,
    kOptPrinterRaw,
    kOptMono,
    kOptColors,
    kOptCharset,
    kOptNoMouse,
    kOptSound,
    kOptHelp,
    kOptVersion,
    kOptList,
    kOptInstall,
    kOptTo,
    kOptFrom,
    kOptDryRun,
    kOptNoIntro,
    kOptNoRecord,
    kOptInstalled,
    kOptUninstall,
};

const option kLongOptions[] = {
    {"drive", required_argument, nullptr, kOptDrive},
    {"start", required_argument, nullptr, kOptStart},
    {"printer", required_argument, nullptr, kOptPrinter},
    {"printer-file", required_argument, nullptr, kOptPrinterFile},
    {"printer-raw", no_argument, nullptr, kOptPrinterRaw},
    {"mono", no_argument, nullptr, kOptMono},
    {"colors", required_argument, nullptr, kOptColors},
    {"charset", required_argument, nullptr, kOptCharset},
    {"no-mouse", no_argument, nullptr, kOptNoMouse},
    {"sound", required_argument, nullptr, kOptSound},
    {"help", no_argument, nullptr, kOptHelp},
    {"version", no_argument, nullptr, kOptVersion},
    {"list", no_argument, nullptr, kOptList},
    {"install", required_argument, nullptr, kOptInstall},
    {"to", required_argument, nullptr, kOptTo},
    {"from", required_argument, nullptr, kOptFrom},
    {"dry-run", no_argument, nullptr, kOptDryRun},
    {"no-intro", no_argument, nullptr, kOptNoIntro},
    {"no-record", no_argument, nullptr, kOptNoRecord},
    {"installed", no_argument, nullptr, kOptInstalled},
    {"uninstall", required_argument, nullptr, kOptUninstall},
    {nullptr, 0, nullptr, 0},
};

// Maps a letter of either case to a zero-based index, or -1 for anything else: 'c' becomes 'C' and
// gives 2. The cast to unsigned char matters because toupper is undefined for negative values,
// which a plain char may hold for non-ASCII bytes.
int drive_index(char letter) {
    const int c = std::toupper(static_cast<unsigned char>(letter));
    return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

// A DOS path with its drive letter (upper case in value); false with the reason in message.
bool dos_path_value(const char* option, const char* arg, std::string& value, std::string& message) {
    const std::string_view s(arg);
    if (s.size() < 3 || drive_index(s[0]) < 0 || s[1] != ':' || s[2] != '\\') {
        message = std::string(option) + " wants a DOS path such as C:\\TREIBER: " + arg;
        // The shell took the backslash: C:\TREIBER unquoted arrives as C:TREIBER.
        if (s.size() > 2 && drive_index(s[0]) >= 0 && s[1] == ':')
            message += " (quote it for the shell: 'C:\\TREIBER')";
        return false;
    }
    value = arg;
    value[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[0])));
    return true;
}

// stat follows symbolic links, so a link to a folder counts as one. Every failure, including a
// folder that may not be reached, reads as false.
bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folder and the ones above it that are missing, private as the base-directory
// rules ask for what they create; "" when it is there, else what went wrong.
std::string make_directories(const std::string& path) {
    namespace fs = std::filesystem;
    // The error_code overloads report failures through ec instead of throwing, which lets the
    // caller turn them into a message.
    std::error_code ec;
    fs::path made;
    // Walks the path from the top, growing it by one component: for /home/u/.local the steps are
    // /, /home, /home/u and /home/u/.local. After a failure the folders made so far stay.
    for (const fs::path& part : fs::path(path)) {
        made /= part;
        // A false result has two meanings: with ec set the folder could not be made, with ec clear
        // it already existed. Existing folders skip the permission change below, so the user's own
        // modes are kept.
        if (!fs::create_directory(made, ec)) {
            if (ec) return made.string() + ": " + ec.message();
            continue;  // there already
        }
        // Sets the mode to 0700 explicitly, since the mode from creation depends on the umask.
        fs::permissions(made, fs::perms::owner_all, fs::perm_options::replace, ec);
        if (ec) return made.string() + ": " + ec.message();
    }
    return "";
}

// The null check lets results of getenv be passed in directly. An empty string is not absolute
// either, because its first character is the terminator.
bool absolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

// The home folder of the user in the password database, or "".
std::string home_from_passwd() {
    // sysconf gives -1 when the system names no limit; the buffer then starts at 16384 bytes.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the entry did not fit, so the buffer doubles and the call is repeated. The size
    // test ends this at 1 MiB: from 16384 that is six doublings, and an entry still too large
    // leaves found null.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    // pw_dir points into buffer, so it has to be copied into the returned string before buffer is
    // destroyed. A user without an entry and a failed lookup both leave found null and give "".
    return found && found->pw_dir ? found->pw_dir : "";
}

// What the unattended options do not allow together; "" when they fit.
std::string unattended_conflict(const Options& o) {
    if (o.list && !o.install.empty()) return "--list and --install exclude each other";
    if (!o.install.empty() && o.to.empty()) return "--install wants --to DOSPATH, the target";
    if (o.install.empty()) {
        if (!o.to.empty()) return "--to goes with --install";
        if (o.dry_run) return "--dry-run goes with --install";
        if (o.from != 0 && !o.list) return "--from goes with --list or --install";
    }
    if (o.no_intro && o.unattended())
        return "--no-intro is for the screen, not for --list or --install";
    return "";
}

}  // namespace

int parse_options(int argc, char** argv, Options& options, std::string& message) {
    opterr = 0;
    optind = 0;  // 0, not 1: glibc starts afresh, forgetting the argv of an earlier call
    bool seen[kDriveCount] = {};
    int c;
    while ((c = getopt_long(argc, argv, ":h", kLongOptions, nullptr)) != -1) {
        const char* arg = optarg;
        switch (c) {
            case kOptDrive: {
                const char* eq = std::strchr(arg, '=');
                if (!eq || eq - arg != 1 || drive_index(arg[0]) < 0) {
                    message =
                        std::string(
                            "--drive wants a drive letter A to Z, '=' and a folder or an image: ") +
                        arg;
                    return 2;
                }
                const int d = drive_index(arg[0]);
                if (seen[d]) {
                    message = std::string("drive ") + static_cast<char>('A' + d) +
                              ": is given more than once";
                    return 2;
                }
                if (eq[1] == 0) {
                    message = std::string("--drive ") + arg + ": the folder or image is missing";
                    return 2;
                }
                seen[d] = true;
                options.machine.drives[d] = eq + 1;
                // ",rw" only as the very end: a folder or image name may hold commas.
                if (std::string& path = options.machine.drives[d];
                    path.size() > 3 && path.ends_with(",rw")) {
                    path.resize(path.size() - 3);
                    options.machine.writable[d] = true;
                }
                options.drives_given = true;
                break;
            }
            case kOptStart: {
                if (!dos_path_value("--start", arg, options.machine.start, message)) return 2;
                break;
            }
            case kOptPrinter: {
                std::vector<std::string> words;
                if (!split_command_line(arg, words)) {
                    message = std::string("--printer: a quote is not closed: ") + arg;
                    return 2;
                }
                if (words.empty() || words[0].empty()) {
                    message = "--printer wants a command";
                    return 2;
                }
                if (!options.machine.printer_file.empty()) {
                    message = "--printer and --printer-file exclude each other";
                    return 2;
                }
                options.machine.printer_command = arg;
                break;
            }
            case kOptPrinterFile:
                if (*arg == 0) {
                    message = "--printer-file wants a file name";
                    return 2;
                }
                if (!options.machine.printer_command.empty()) {
                    message = "--printer and --printer-file exclude each other";
                    return 2;
                }
                options.machine.printer_file = arg;
                break;
            case kOptPrinterRaw:
                options.machine.printer_raw = true;
                break;
            case kOptMono:
                options.machine.mono = true;
                break;
            case kOptColors: {
                const std::string_view s(arg);
                if (s == "16")
                    options.colors = ColorMode::Ansi16;
                else if (s == "256")
                    options.colors = ColorMode::Palette256;
                else if (s == "truecolor" || s == "24bit")
                    options.colors = ColorMode::Truecolor;
                else {
                    message = std::string("--colors wants 16, 256 or truecolor: ") + arg;
                    return 2;
                }
                break;
            }
            case kOptCharset: {
                const std::string_view s(arg);
                if (s == "utf-8")
                    options.charset = CharsetChoice::Utf8;
                else if (s == "latin1")
                    options.charset = CharsetChoice::Latin1;
                else if (s == "ascii")
                    options.charset = CharsetChoice::Ascii;
                else if (s == "auto")
                    options.charset = CharsetChoice::Auto;
                else {
                    message = std::string("--charset wants utf-8, latin1, ascii or auto: ") + arg;
                    return 2;
                }
                break;
            }
            case kOptNoMouse:
                options.machine.mouse = false;
                break;
            case kOptSound: {
                const std::string_view s(arg);
                if (s == "bell")
                    options.sound = SoundMode::Bell;
                else if (s == "tone")
                    options.sound = SoundMode::Tone;
                else if (s == "off")
                    options.sound = SoundMode::Off;
                else {
                    message = std::string("--sound wants bell, tone or off: ") + arg;
                    return 2;
                }
                break;
            }
            case kOptHelp:
            case 'h':
                options.help = true;
                break;
            case kOptVersion:
                options.version = true;
                break;
            case kOptList:
                options.list = true;
                break;
            case kOptInstall:
                if (*arg == 0) {
                    message = "--install wants a driver folder of the diskette";
                    return 2;
                }
                options.install = arg;
                break;
            case kOptTo:
                if (!dos_path_value("--to", arg, options.to, message)) return 2;
                break;
            case kOptFrom: {
                const std::string_view s(arg);
                if (s.empty() || s.size() > 2 || drive_index(s[0]) < 0 ||
                    (s.size() == 2 && s[1] != ':')) {
                    message = std::string("--from wants a drive letter such as A: ") + arg;
                    return 2;
                }
                options.from = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
                break;
            }
            case kOptDryRun:
                options.dry_run = true;
                break;
            case kOptNoIntro:
                options.no_intro = true;
                break;
            case kOptNoRecord:
                options.no_record = true;
                break;
            case kOptInstalled:
                options.installed = true;
                break;
            case kOptUninstall: {
                char* end = nullptr;
                errno = 0;
                const long n = std::strtol(arg, &end, 10);
                if (*arg < '0' || *arg > '9' || *end != 0 || errno != 0 || n < 1 || n > 1 << 30) {
                    message = std::string(
                                  "--uninstall wants the number of an installation "
                                  "(--installed lists them): ") +
                              arg;
                    return 2;
                }
                options.uninstall = static_cast<int>(n);
                break;
            }
            case ':':
                message = std::string("option ") + argv[optind - 1] + " needs a value";
                return 2;
            default:
                // An unknown letter may stand inside a group ("-xq"): optopt names it.
                message = std::string("unknown option: ") +
                          (optopt != 0 ? std::string("-") + static_cast<char>(optopt)
                                       : std::string(argv[optind - 1]));
                return 2;
        }
    }
    if (options.installed && options.uninstall != 0) {
        message = "--installed and --uninstall exclude each other";
        return 2;
    }
    if (optind < argc) {
        message = std::string("the program takes no arguments: ") + argv[optind];
        return 2;
    }
    if (const std::string conflict = unattended_conflict(options); !conflict.empty()) {
        message = conflict;
        return 2;
    }
    if (!options.machine.start.empty()) {
        // Without --drive the default map has A: and C: only; below a mapped B: the PC has an
        // A: as well (a drive without a diskette).
        const int d = drive_index(options.machine.start[0]);
        const auto& drives = options.machine.drives;
        const bool mapped =
            d >= 0 && (options.drives_given ? !drives[d].empty() || (d == 0 && !drives[1].empty())
                                            : d == 0 || d == 2);
        if (!mapped) {
            message = std::string("--start names drive ") + options.machine.start[0] +
                      ":, which is not mapped";
            return 2;
        }
    }
    return 0;
}

// Has to run after parse_options, since Auto stands for "no --colors". It only ever switches mono
// on, so a display chosen with --mono is unaffected.
void apply_no_color(Options& options, const char* no_color) {
    if (no_color != nullptr && *no_color != 0 && options.colors == ColorMode::Auto)
        options.machine.mono = true;
}

std::string usage_text(const char* program) {
    std::string p = program ? program : "kaldo-install";
    if (const auto slash = p.rfind('/'); slash != std::string::npos) p = p.substr(slash + 1);
    return "Usage: " + p +
           " [OPTION]...\n"
           "Installationsprogramm für KALDO Druckertreiber: copies printer drivers from a\n"
           "diskette to a hard disk, in an emulated DOS PC on this terminal.\n"
           "\n"
           "Options:\n"
           "      --drive L=DIR|IMAGE[,rw]\n"
           "                         the host folder or diskette image behind drive L:\n"
           "                         (repeatable); A: and B: are floppy drives, C: to Z:\n"
           "                         hard disks; an image file (.img, .ima: FAT12/FAT16)\n"
           "                         or a block device such as a USB floppy drive is read\n"
           "                         as a write-protected diskette; ,rw makes an image\n"
           "                         file writable (through mtools, changed as a whole\n"
           "                         after each program; close its emulator first)\n"
           "      --start L:\\PATH    the drive and directory to start in\n"
           "      --printer COMMAND  LPT1 is this command, the printed text on its input;\n"
           "                         split into words as a shell would, with quotes, and\n"
           "                         run without a shell\n"
           "      --printer-file FILE\n"
           "                         LPT1 appends to this file\n"
           "      --printer-raw      send code page 437 to the printer unconverted\n"
           "      --mono             a monochrome display (video mode 7)\n"
           "      --colors 16|256|truecolor\n"
           "                         the colours the terminal shows\n"
           "      --charset utf-8|latin1|ascii|auto\n"
           "                         the characters the terminal shows (auto: from the\n"
           "                         locale; in the C or POSIX locale the terminal is asked)\n"
           "      --no-mouse         no mouse driver\n"
           "      --sound bell|tone|off\n"
           "                         the PC speaker as the terminal bell (default), as a\n"
           "                         tone through the sound system, or not at all\n"
           "      --no-intro         start at the main menu, without the two opening\n"
           "                         screens\n"
           " Without the screen (no terminal needed; the output as lines of text):\n"
           "      --list             the driver folders of the floppy drive, one a line:\n"
           "                         folder, application, archive, documentation\n"
           "                         (separated by tabs; empty when missing)\n"
           "      --install FOLDER   install the drivers of FOLDER (a folder of the\n"
           "                         diskette's root, or a DOS path on it such as\n"
           "                         A:\\WP51) as \"Treiber kopieren\" does; with --to\n"
           "      --to L:\\PATH       the target directory on a hard disk: it must exist\n"
           "                         and may not be a root\n"
           "      --from L:          the floppy drive to copy from (default A:)\n"
           "      --dry-run          with --install: show what would run (the files a\n"
           "                         self-extractor would write), change nothing\n"
           "      --no-record        keep no record of the installations made\n"
           "      --installed        list the installations recorded, and exit\n"
           "      --uninstall N      remove the files installation N wrote that are still\n"
           "                         as written (a changed one is kept), and the folders\n"
           "                         it made when empty; then exit\n"
           "  -h, --help             this text\n"
           "      --version          the program's version and licence\n"
           "\n"
           "Without --drive (any --drive replaces the whole map):\n"
           "  A:  the sample diskette\n"
           "  C:  $XDG_DATA_HOME/kaldo-install/C, else ~/.local/share/kaldo-install/C;\n"
           "      made on first use, with a folder TREIBER\n"
           "The start is the drive whose folder holds the working directory, in that\n"
           "directory, else A:\\ or the first drive whose folder exists. The printer is lp\n"
           "when it is on the PATH; it is not ready while lpstat -d names no destination.\n"
           "\n"
           "A drive of your own to install to needs a folder in it for the drivers (its\n"
           "root is never accepted as the target), for example:\n"
           "  mkdir -p ~/treiber/TREIBER\n"
           "  " +
           p +
           " --drive A=treiber.img --drive C=$HOME/treiber\n"
           "\n"
           "Into the hard disk image of an emulator (86Box, QEMU; closed first):\n"
           "  " +
           p +
           " --drive A=treiber.img --drive C=$HOME/86box/dos.img,rw\n"
           "The WordPerfect 5.1 drivers on several images, without the screen:\n"
           "  for img in ~/vms/*.img; do\n"
           "    " +
           p +
           " --drive A=treiber.img --drive C=\"$img\",rw \\\n"
           "      --install WP51 --to 'C:\\WP51' || echo \"$img: exit $?\" >&2\n"
           "  done\n"
           "Undoing an installation:\n"
           "  " +
           p + " --installed; " + p +
           " --uninstall 3\n"
           "\n"
           "Environment:\n"
           "  COLORTERM      truecolor or 24bit: the terminal shows direct colour; when\n"
           "                 neither it nor terminfo says so, the terminal is asked\n"
           "  TERM           the terminal type: its terminfo entry gives the colours\n"
           "                 (fewer than 8: the monochrome display), the alternate\n"
           "                 screen and the mouse; dumb, or one that cannot place the\n"
           "                 cursor, is refused\n"
           "  LANG, LC_ALL   a locale that is not UTF-8 draws boxes with the terminal's\n"
           "                 line-drawing set; in C or POSIX the terminal is asked\n"
           "  NO_COLOR       set and not empty: as --mono, unless --colors is given\n"
           "  SHELL          the shell of \"Datei → Betriebssystem\" (else /bin/sh)\n"
           "  XDG_CACHE_HOME holds kaldo-install/run/ (else ~/.cache/kaldo-install/run/),\n"
           "                 where a host program on an image drive is copied to run\n"
           "  XDG_DATA_HOME  the folder that holds the default C:\n"
           "  XDG_STATE_HOME holds kaldo-install/installed.jsonl (else\n"
           "                 ~/.local/state/kaldo-install/), the record of installations\n"
           "\n"
           "Exit status:\n"
           "  0    after \"Ende\"; listed; installed\n"
           "  1    a fatal error of the window library, or --help, --version or --list\n"
           "       could not write their text\n"
           "  2    a bad command line, a printer that cannot be used, no home folder for\n"
           "       the default C:, or no terminal; an install refused before anything\n"
           "       ran (no such folder, no archive, a root, an unmapped drive, a line\n"
           "       over 127 characters, a write-protected image)\n"
           "  3    the driver archive ran and failed\n"
           "  4    a drive that cannot be read (no diskette, not FAT)\n"
           "  130  Ctrl+C while the window was smaller than 80 x 25\n"
           "  255  the start directory could not be entered again at the end\n"
           "\n"
           "Exit status of --installed and --uninstall N:\n"
           "  0    listed; every file of installation N removed\n"
           "  1    the record or the drive could not be read or written\n"
           "  2    a bad command line: no installation N, or one undone already\n"
           "  3    some files were changed or gone since, and were kept\n"
           "\n"
           "Report bugs to: " KALDO_BUG_ADDRESS "\n";
}

std::string version_text() {
    return "kaldo-install " KALDO_VERSION
           "\n"
           "Copyright (C) " KALDO_COPYRIGHT_YEARS
           " the KALDO installer authors\n"
           "License MIT: <https://opensource.org/licenses/MIT>\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

// The ".." steps stay in the result: "/usr/bin" gives "/usr/bin/../share/kaldo-install/diskette".
std::string diskette_folder(const std::string& program_dir) {
    const std::string installed = program_dir + "/../share/kaldo-install/diskette";
    if (is_directory(installed)) return installed;
    const std::string tree = program_dir + "/../share/diskette";
    if (is_directory(tree)) return tree;
    return installed;
}

std::string home_folder(const char* home, const char* passwd_home) {
    if (absolute(home)) return home;
    if (absolute(passwd_home)) return passwd_home;
    return "";
}

std::string data_home(const char* xdg_data_home, const char* home, const char* passwd_home) {
    if (absolute(xdg_data_home)) return xdg_data_home;
    const std::string base = home_folder(home, passwd_home);
    return base.empty() ? "" : base + "/.local/share";
}

std::string record_file(const char* xdg_state_home, const char* home, const char* passwd_home) {
    std::string state = absolute(xdg_state_home) ? std::string(xdg_state_home) : "";
    if (state.empty()) {
        const std::string base = home_folder(home, passwd_home);
        if (base.empty()) return "";
        state = base + "/.local/state";
    }
    return state + "/kaldo-install/installed.jsonl";
}

std::string default_record_file() {
    return record_file(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"),
                       home_from_passwd().c_str());
}

std::string default_c_folder() {
    // Held in a named string so that the pointer from c_str() stays valid during the call below.
    const std::string from_passwd = home_from_passwd();
    const std::string data =
        data_home(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), from_passwd.c_str());
    // Without this test an empty base would turn into "/kaldo-install/C" at the root of the file
    // system.
    return data.empty() ? "" : data + "/kaldo-install/C";
}

int apply_default_drives(Options& options, const char* program, std::string& message) {
    if (!options.drives_given) {
        // Found beside the program itself, never through a path of the build. Without /proc
        // a program started by its path still tells its folder.
        char exe[PATH_MAX];
        const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string path = n > 0 ? std::string(exe, static_cast<std::size_t>(n))
                                 : std::string(program != nullptr ? program : "");
        const auto slash = path.rfind('/');
        const std::string diskette =
            diskette_folder(slash == std::string::npos ? "." : path.substr(0, slash));
        options.machine.drives[0] = diskette;

        const std::string c = default_c_folder();
        if (c.empty()) {
            message =
                "no home folder for drive C: (HOME is not set and the password database has "
                "none); give one with --drive C=DIR";
            return 2;
        }
        // A home is the account's, never made here (as root, HOME=/nonexistent would make
        // /nonexistent); XDG_DATA_HOME names the data folder itself, made when missing.
        if (!absolute(std::getenv("XDG_DATA_HOME"))) {
            const std::string home = home_folder(std::getenv("HOME"), home_from_passwd().c_str());
            if (!is_directory(home)) {
                struct stat st {};
                message =
                    "no home folder for drive C: (" + home +
                    (::stat(home.c_str(), &st) == 0 ? " is not a folder" : " does not exist") +
                    "); give one with --drive C=DIR";
                return 2;
            }
        }
        // On first use, with a first target for the drivers.
        if (!is_directory(c)) {
            const std::string problem = make_directories(c + "/TREIBER");
            if (!problem.empty()) {
                message = "cannot make the folder of drive C: (" + problem +
                          "); give one with --drive C=DIR";
                return 2;
            }
        }
        options.machine.drives[2] = c;
    }
    if (!options.no_record) options.machine.record_file = default_record_file();
    if (options.machine.printer_command.empty() && options.machine.printer_file.empty() &&
        printer_command_problem("lp").empty()) {
        options.machine.printer_command = "lp";
    }
    return 0;
}

int check_printer(const Options& options, std::string& message) {
    const Config& m = options.machine;
    if (!m.printer_command.empty()) {
        message = printer_command_problem(m.printer_command);
        return message.empty() ? 0 : 2;
    }
    if (!m.printer_file.empty()) {
        // Not blocking: a named pipe without a reader would hold up the start.
        const int fd =
            ::open(m.printer_file.c_str(),
                   O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
        if (fd < 0) {
            message =
                "cannot open the printer file " + m.printer_file + ": " + std::strerror(errno);
            return 2;
        }
        ::close(fd);
    }
    return 0;
}

}  // namespace pc
