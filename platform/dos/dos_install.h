// The record of installations: what each installation wrote into its target folder, kept in
// the user's state folder (Config::record_file, one JSON object a line), listed by
// --installed and undone by --uninstall N. Host side of DOS: the installer's screen never
// reads it.
#pragma once

#include <cstdio>
#include <string>

namespace pc {

// An installation as the installer has it, in code page 437: the diskette folder
// ("A:\WP51"), the browser's name for it, the archive's name, the target ("C:\TREIBER").
struct InstallInfo {
    std::string folder, application, archive, target;
};

// Before dos_system runs the archive: the target's tree as it is. Nothing is watched while
// the record is off (Config::record_file empty) or the target has no host folder.
void dos_install_begin(const InstallInfo& info);
// After dos_system: what the run wrote (files new or changed, with their size and SHA-256,
// and the folders it made), with how the program ended, appended to the record. A run that
// started nothing wrote nothing and is not recorded.
void dos_install_end();
// Why the record could not be written this run ("" when it could), for the host to say once
// the terminal is back: a record that fails never fails the copy.
std::string dos_install_problem();

// --installed: the entries, one line each, on out. 0, or 1 when the record cannot be read
// (an absent record is an empty list). Damaged lines are skipped with one warning on stderr.
int list_installed(const std::string& record_file, std::FILE* out);

// --uninstall N: removes the files of installation N that are still as they were written
// (size and SHA-256), never through a link, then the folders it made that are empty, and
// records the removal. The exit statuses:
constexpr int kUninstallDone = 0;      // every file removed
constexpr int kUninstallFailed = 1;    // the record or the target could not be read or written
constexpr int kUninstallRefused = 2;   // no installation N, or it was undone before
constexpr int kUninstallKeptSome = 3;  // some files were changed or missing and were kept
int uninstall(const std::string& record_file, int number, std::FILE* out);

}  // namespace pc
