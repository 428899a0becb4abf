// DOS on the host filesystem: the int 21h and int 24h services of drives and directories, and
// the small ones (version, command line, exit). The drives themselves are in dos_drive_map.h.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_drive_map.h"
#include "platform/dos/dos_image_write_parts.h"
#include "platform/dos/dos_install_parts.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_parts.h"
#include "platform/dos/host_path.h"
#include "platform/pc/host.h"

namespace pc {

using namespace dos_impl;

void dos_reset(const Config& config) {
    stages_reset();
    files_reset();
    listings_reset();
    drives_reset(config);
    env_reset(config);
}

void dos_shutdown() {
    stages_reset();
    remove_private_folder();
    files_reset();
    listings_reset();
}

uint8_t dos_select_drive(uint8_t drive) {
    speaker_flush();
    if (mapped(drive)) set_current_drive(drive);
    return kDriveCount;
}

uint8_t dos_current_drive() {
    speaker_flush();
    return static_cast<uint8_t>(current_drive());
}

uint16_t dos_get_cwd(uint8_t drive, char* buffer, std::size_t size) {
    speaker_flush();
    const int d = drive == 0 ? current_drive() : drive - 1;
    if (!mapped(d)) return kDosInvalidDrive;
    const std::string text = dos_directory(d, current_directory(d));
    if (buffer == nullptr || size <= text.size()) return kDosInvalidData;
    // Ignored: the directory DOS remembers is all there is to give.
    const Access a = access_drive(d);
    if (a.gate == Gate::Failed) return a.error;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return kDosOk;
}

uint16_t dos_chdir(const char* path) {
    speaker_flush();
    const SplitPath s = split_path(path, false, false);
    if (s.error != kDosOk) return s.error;
    const Access a = access_drive(s.drive);
    if (a.gate == Gate::Failed) return a.error;
    if (a.gate == Gate::Ignored) return kDosOk;  // as DOS: nothing read, nothing changed
    std::vector<std::string> names;
    if (const uint16_t e = a.drive->enter(s.dirs, names); e != kDosOk) return e;
    set_current_directory(s.drive, std::move(names));
    return kDosOk;
}

CritHandler dos_get_vector24() {
    speaker_flush();
    return crit_handler();
}

void dos_set_vector24(CritHandler handler) {
    speaker_flush();
    set_crit_handler(handler);
}

uint16_t dos_version() {
    return 6 | (22 << 8);
}

int dos_system(const char* command_line) {
    speaker_flush();
    const char* comspec = dos_getenv("COMSPEC");
    if (comspec == nullptr || *comspec == 0) return -1;
    if (command_line == nullptr) return 1;  // as the C run time: an interpreter is there
    int r;
    if (dos_is_shell_command(command_line)) {
        r = host().run_shell(shell_request(command_line));
        set_last_program({ProgramResult::Kind::Shell, true, r});
    } else {
        r = run_program(command_line);
    }
    // Before the commit: a writable image's files are looked at in their staging folder.
    install_look_after();
    // What the program wrote to writable images goes into them now, each as a whole.
    int letter = 0;
    if (ImageError error; !commit_stages(letter, error)) {
        install_look_dropped();
        say_image_fault(letter, error.fault);
        return -1;
    }
    return r;
}

ShellRequest shell_request(const char* command_line) {
    ShellRequest r;
    r.command_line = command_line;
    char here[4096];
    r.shell = shell_program(std::getenv("SHELL"), std::getenv("PATH"),
                            ::getcwd(here, sizeof here) != nullptr ? here : "/");
    if (r.shell.empty()) return r;  // nothing to run: the host says so
    char dir[kMaxDirectory + 1] = {};
    if (dos_get_cwd(0, dir, sizeof dir) == kDosOk) r.directory = dos_host_path(dir);
    const char* prompt = dos_getenv("PROMPT");
    r.prompt = prompt != nullptr ? prompt : "$p$g";
    return r;
}

bool dos_is_shell_command(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' ||
                             line.back() == '\n'))
        line.remove_suffix(1);
    if (line.size() != 7) return false;
    static constexpr std::string_view kCommand = "command";
    for (std::size_t i = 0; i < 7; ++i) {
        const char c = line[i];
        if ((c >= 'A' && c <= 'Z' ? c + 32 : c) != kCommand[i]) return false;
    }
    return true;
}

void dos_exit(int code) {
    speaker_flush();
    host().exit_program(code);
    std::abort();  // a host that returned would break the promise of 4Ch
}

std::string dos_host_path(const char* path, bool may_be_missing) {
    // Host side: no critical error; a drive that is not ready simply has no path.
    std::string host;
    host_path(split_path(path, false, false), may_be_missing, host);
    return host;
}

}  // namespace pc
