// The Linux command line of the program: how the emulated PC and the terminal are set up.
#pragma once

#include <string>

#include "platform/pc/pc.h"

namespace pc {

// None: a terminal without colours (its terminfo entry has fewer than 8), never asked for.
enum class ColorMode { Auto, Ansi16, Palette256, Truecolor, None };
// The characters the terminal is sent: Auto from the locale (and in the C or POSIX locale
// from the terminal's answer).
enum class CharsetChoice { Auto, Utf8, Latin1, Ascii };
enum class SoundMode { Bell, Tone, Off };

struct Options {
    Config machine;
    ColorMode colors = ColorMode::Auto;
    CharsetChoice charset = CharsetChoice::Auto;
    SoundMode sound = SoundMode::Bell;
    bool drives_given = false;  // at least one --drive: no default map
    bool help = false;
    bool version = false;
    // Without the screen: --list, or --install FOLDER --to DOSPATH (with --dry-run), from the
    // floppy drive --from names (0: A:). With the screen: --no-intro.
    bool list = false;
    std::string install;
    std::string to;
    char from = 0;
    bool dry_run = false;
    bool no_intro = false;
    bool unattended() const { return list || !install.empty(); }
    // The record of installations: --no-record keeps none; --installed lists it, --uninstall N
    // undoes installation N.
    bool no_record = false;
    bool installed = false;
    int uninstall = 0;
};

// Parses argv. Gives 0 when the program may go on (help and version included), 2 for a bad
// command line, with the reason in message.
int parse_options(int argc, char** argv, Options& options, std::string& message);

// NO_COLOR set and not empty (the environment's no_color) gives the monochrome display, as
// --mono does, unless --colors was given.
void apply_no_color(Options& options, const char* no_color);

// The text of --help.
std::string usage_text(const char* program);

// The text of --version: name, version, copyright and licence.
std::string version_text();

// The sample diskette beside the program in program_dir: share/kaldo-install/diskette of an
// installed tree, else share/diskette of the source tree the build folder is in; the
// installed one, which is then missing (a drive without a diskette), when neither is there.
std::string diskette_folder(const std::string& program_dir);

// The user's home: HOME when it is an absolute path, else the one in the password database;
// "" when there is none.
std::string home_folder(const char* home, const char* passwd_home);

// The base folder of the program's data by the base-directory rules: XDG_DATA_HOME when it is
// an absolute path, else HOME/.local/share, HOME from the environment when absolute, else from
// the password database; "" when there is none.
std::string data_home(const char* xdg_data_home, const char* home, const char* passwd_home);

// The record of installations: XDG_STATE_HOME when it is an absolute path, else
// HOME/.local/state, then kaldo-install/installed.jsonl; "" when there is no home.
std::string record_file(const char* xdg_state_home, const char* home, const char* passwd_home);
// record_file() from this process's environment and password database entry.
std::string default_record_file();

// The folder of the default C:, data_home()/kaldo-install/C from this process's environment
// and password database entry; "" when there is no home.
std::string default_c_folder();

// Without --drive: A: = the sample diskette, C: = default_c_folder(), created on first use with
// a folder TREIBER in it (below the home, which must exist, or XDG_DATA_HOME); 2 with the reason
// in message when there is no home for it or the folder cannot be made. Without --printer and
// --printer-file: lp when it is on the PATH. program is argv[0], which tells the program's folder
// when /proc does not. Unless --no-record, installations are recorded in default_record_file().
int apply_default_drives(Options& options, const char* program, std::string& message);

// The printer checked before the terminal is taken over: the command's first word is an
// executable file (a name with a slash as it is, else along PATH), the file can be opened for
// appending (created when missing). 0, or 2 with the reason in message.
int check_printer(const Options& options, std::string& message);

}  // namespace pc
