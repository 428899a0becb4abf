// DOS on the host filesystem: the int 21h services and the C run time built on them, as the
// library calls them. Drives are host folders or diskette images (a file or a block device
// holding a FAT12 or FAT16 volume, read-only as a write-protected diskette); names are 8.3 in
// code page 437; a drive that is not ready (a missing folder or image) or holds no volume DOS
// can read goes through the int 24h handler in force. Uses the machine of platform/pc only
// (the console is the BIOS teletype, a child program runs through the host); no host is
// included here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/host.h"
#include "platform/pc/pc.h"

namespace pc {

// ---------------------------------------------------------------------------------------------
// DOS (int 21h and the run time built on it)

// DOS error codes as the calls return them (0 = success).
enum DosError : uint16_t {
    kDosOk = 0,
    kDosInvalidFunction = 1,
    kDosFileNotFound = 2,
    kDosPathNotFound = 3,
    kDosTooManyFiles = 4,
    kDosAccessDenied = 5,
    kDosInvalidHandle = 6,
    kDosNoMemory = 8,
    kDosEnvironment = 10,
    kDosInvalidData = 13,
    kDosInvalidDrive = 15,
    kDosNoMoreFiles = 18,
    kDosWriteProtect = 19,
    kDosNotReady = 21,
    kDosUnknownMedia = 26,
    kDosSectorNotFound = 27,
    kDosReadFault = 30,
    kDosFailOnInt24 = 83,
};

// Attribute bits.
constexpr uint8_t kAttrReadOnly = 0x01, kAttrHidden = 0x02, kAttrSystem = 0x04, kAttrVolume = 0x08,
                  kAttrDirectory = 0x10, kAttrArchive = 0x20;

uint8_t dos_select_drive(uint8_t drive);  // 0Eh (0 = A:); gives the number of drives (26)
uint8_t dos_current_drive();              // 19h
// The current directory of a drive (0 = default, 1 = A:) as "C:\PATH", at most 64 characters
// with the drive letter, colon and backslash, so a buffer of 65 bytes holds any.
uint16_t dos_get_cwd(uint8_t drive, char* buffer, std::size_t size);
uint16_t dos_chdir(const char* path);  // 3Bh; a drive letter changes that drive's directory

struct DosFind {
    uint8_t attrib = 0;
    uint16_t time = 0, date = 0;
    uint32_t size = 0;
    char name[13] = {};  // 8.3, upper case, NUL-terminated
    // Search state (DTA reserved area).
    uint32_t search_id = 0;
};
uint16_t dos_find_first(const char* pattern, uint8_t attr_mask, DosFind* find);  // 4Eh
uint16_t dos_find_next(DosFind* find);                                           // 4Fh

// Text files read in text mode, line by line as the C run time's fgets: CR LF comes as LF (a
// lone CR stays), a Ctrl+Z ends the file; at most size - 1 bytes, ending after a LF. The result
// is the number of bytes stored (0 at the end of the file), and the buffer is NUL-terminated
// after them (the bytes may hold NULs themselves).
int dos_open(const char* path, uint16_t* error);  // handle (>= 5) or -1
std::size_t dos_read_line(int handle, char* buffer, std::size_t size);
// The same bytes as dos_read_line with a buffer of most + 1 (most at most kDosLineMost), not
// copied: *line points at them in the file's buffer until the next call on the handle. No
// NUL follows them.
constexpr std::size_t kDosLineMost = 4096;
std::size_t dos_read_line_in_place(int handle, std::size_t most, const char** line);
void dos_close(int handle);

constexpr int kHandleConsole = 1;
constexpr int kHandlePrinter = 4;
// Handle 1: through the BIOS teletype (TAB to the next multiple of 8, LF as CR LF as the run
// time writes text). Handle 4: the printer.
std::size_t dos_write(int handle, const char* data, std::size_t size);

// int 17h 02h, status of printer port (0 = LPT1): 90h ready, 08h (I/O error, busy) when not.
uint8_t bios_printer_status(uint8_t port);

// Printouts since the machine was built that did not reach the printer whole: its command
// ended with a failure or was ended, its file could not be written, it timed out. Kept after
// shutdown, for the host to tell at the end of the program.
int printer_failures();
// Why the last of them failed: the command's own words on its error output, else how it
// ended, or what the sink did ("" when none failed).
std::string printer_failure_reason();
// Why LPT1 was last found not ready although its command can be run (lp without a
// destination, "lpstat -d: no system default destination"); "" when it was not.
std::string printer_unready_reason();

// For the host's check at start: why the printer command line cannot be started (its first
// word as the printer finds it: a name with a slash as it is, else along PATH), or "".
std::string printer_command_problem(const std::string& command_line);

// The program's environment.
const char* dos_getenv(const char* name);  // nullptr when not set
bool dos_putenv(const char* setting);      // "NAME=VALUE" ("NAME=" removes); false when full

uint16_t dos_version();  // 30h: AL major (low byte), AH minor

// Critical errors (int 24h). The handler gets the device error word (AH flags, AL drive,
// 0 = A:) and the error code (0-12, 2 = drive not ready).
enum CritAction : uint8_t { kCritIgnore = 0, kCritRetry = 1, kCritAbort = 2, kCritFail = 3 };
struct CritAnswer {
    CritAction action;
    uint16_t error;  // for kCritFail: the error number the failing call returns (0: 83)
};
using CritHandler = CritAnswer (*)(uint16_t device_word, uint16_t error_code);
CritHandler dos_get_vector24();              // 35h
void dos_set_vector24(CritHandler handler);  // 25h; nullptr: DOS's own, the call fails (21)

// Runs a command line through the interpreter named by COMSPEC; -1 when it cannot be started.
// "command" alone is the interactive shell, which the host runs. Any other line is split into
// words at blanks and tabs (DOS passes no quoting): the first names the program, a DOS path
// relative to the current drive and directory ("A:\X\Y.EXE", "Y"; without an extension
// .COM, .EXE and .BAT are tried in that order); each further word with a drive letter and
// colon or a backslash is a DOS path and goes to the program as its host path (a directory
// that does not exist yet as the path it will have), every other word as UTF-8. The program
// is started directly, never through a shell, in a pseudo-terminal of 80 x 25 whose output
// goes onto the emulated screen from the BIOS cursor on while the keys typed go to it; the
// result is 0 when it has ended. A program that cannot be started, or an argument that has no
// host path, gives a DOS message on the screen and 0; -1 only when no pseudo-terminal or
// process can be made. A program on an image drive is read from it: a self-extractor is
// unpacked from its bytes, a Linux program runs from a private copy removed when it ends, in
// the directory the program was started in. An argument on an image drive is refused with
// the write-protect message, as DOS's own answer to a write there would be; should a write
// service be added, it raises the critical error write-protect (code 0) through int 24h.
int dos_system(const char* command_line);
// How the last program dos_system ran ended, for the host side (an unattended installation,
// the record of installations); the installer's screen never looks at it. Reset by each
// dos_system call.
struct ProgramResult {
    enum class Kind { None, Child, SelfExtractor, Shell };
    Kind kind = Kind::None;
    bool started = false;  // a child process ran, or a self-extractor found its archive
    // A child's exit status (128 + the signal that ended it); a self-extractor's 0 when every
    // entry was written, 1 when it ended with its message. -1 when nothing ran.
    int status = -1;
};
ProgramResult dos_last_program();
// What dos_system would run for a command line (not the shell's), found as it finds it and
// changing nothing: no program is copied off an image, no folder made, nothing started. For
// a dry run.
struct CommandPlan {
    enum class Kind { Nothing, HostProgram, SelfExtractor };
    Kind kind = Kind::Nothing;
    // Why it would not run, as the DOS error dos_system would say it with (kDosFileNotFound:
    // no program; kDosWriteProtect: a place on a diskette image; kDosInvalidDrive,
    // kDosPathNotFound: a path without a host path), and the word it is about.
    uint16_t error = kDosOk;
    std::string word;
    // A host program: the file it is started from ("" for one read off an image, which runs
    // from a copy made at the start), its arguments as it gets them, its working folder.
    std::string program;
    std::vector<std::string> arguments;
    std::string directory;
    // A self-extractor: the DOS folder it unpacks into and that folder's host path, and the
    // entries of its archive in the order it would write them (listed: all of them; else up
    // to where the unpacking would end with its message).
    struct Entry {
        std::string path;  // beneath the target, code page 437, backslashes
        bool folder = false;
        bool sized = false;  // the archive gives the size
        uint64_t size = 0;
        bool skipped = false;  // left out: it would lead off the target, a link, a device
    };
    std::string target, target_host;
    bool listed = false;
    std::vector<Entry> files;
};
CommandPlan dos_plan_command(const char* command_line);

// What dos_system hands the host for the interactive shell: the user's shell ($SHELL, else
// /bin/sh, as it will be started; empty when none can be, and then nothing else is asked), the
// host folder of the current directory (empty when it has none: an image, a drive not ready)
// and the PROMPT of the environment.
ShellRequest shell_request(const char* command_line);
// The command line names the interactive shell: "command", case-insensitive, blanks around.
bool dos_is_shell_command(std::string_view command_line);
// 4Ch: ends the program with the exit code.
[[noreturn]] void dos_exit(int code);

// The life cycle, for the root that builds the emulated PC (platform/emulated_pc.cpp), after
// the machine's own reset: drives, start drive and directory, environment, files; the
// printer sink. Shutdown closes what is open.
void dos_reset(const Config& config);
void dos_shutdown();
void printer_reset(const Config& config);
void printer_shutdown();

// Host and test side.
// Whether config.start can be the start directory, before any machine is built: false, with a
// message for the command line, for a path not of the form C:\DIR (code page 437, no
// wildcards), an unmapped drive, a directory longer than 64 characters (drive letter, colon and
// backslash included), or one that does not exist on a drive whose folder does. A drive whose
// folder is missing (a floppy drive without a diskette) is not ready yet, not wrong.
bool dos_check_start(const Config& config, std::string& message);
// The host path of a DOS path (for a child program), or empty when it has none. A path never
// leaves its drive, and a drive that is not ready, or an image, has no paths (no critical
// error is raised).
// With may_be_missing, a path whose last existing directory is followed by components that do
// not exist (a target a child will create) gives the path they will have: each named as DOS
// names it, a valid 8.3 name, and nothing of the first one's name on the host (an entry DOS
// does not show, such as a link leading off the drive, is never gone through).
std::string dos_host_path(const char* path, bool may_be_missing = false);
// The next n accesses to the drive (0 = A:) meet "drive not ready".
void dos_fault_not_ready(uint8_t drive, int count);

}  // namespace pc
