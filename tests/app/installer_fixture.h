// What the installer's session tests share: drives in a temporary folder, the status lines,
// and running the main loop until the script is used up.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/installer.h"
#include "app/menus.h"
#include "menu/menu.h"
#include "platform/pc/pc.h"
#include "platform/script/script_host.h"

namespace installer_test {

const std::string kStatusNormal =
    " [Alt] oder [F10] = Menü                                  [F9] = Tastenbelegung ";
const std::string kStatusInfo =
    " [Alt] oder [F10] = Menü   [F8] = Info drucken auf LPT1   [F9] = Tastenbelegung ";

// Drives A:, B: and C: in a fresh temporary folder; C: holds the directory TREIBER.
struct Laufwerke {
    std::filesystem::path wurzel;
    Laufwerke() {
        namespace fs = std::filesystem;
        std::string vorlage = (fs::temp_directory_path() / "kaldo-installer-XXXXXX").string();
        wurzel = ::mkdtemp(vorlage.data());
        for (const char* d : {"A", "B", "C/TREIBER"})
            fs::create_directories(wurzel / d);
    }
    ~Laufwerke() { std::filesystem::remove_all(wurzel); }
    pc::Config config(const char* start = "C:\\TREIBER", bool mono = false) const {
        pc::Config c;
        c.drives[0] = (wurzel / "A").string();
        c.drives[1] = (wurzel / "B").string();
        c.drives[2] = (wurzel / "C").string();
        c.start = start;
        c.mono = mono;
        return c;
    }
};

// A documentation of n lines "Zeile 1" to "Zeile n" at the path.
inline void nummerierteDoku(const std::filesystem::path& pfad, int n) {
    std::ofstream doc(pfad, std::ios::binary);
    for (int i = 1; i <= n; ++i)
        doc << "Zeile " << i << "\n";
}

// Every start shows two screens before the main loop: the about notice (Enter closes it) and
// the page on how to use the program (Esc closes it). The first steps of a session.
inline void eroeffnungSchliessen(pc::ScriptHost& host) {
    host.steps("Enter Esc");
}

// What the four choices leave: A: and C: chosen, the source and target paths set and marked.
inline void alleGewaehlt(const char* quelle, const char* ziel) {
    InstallerState& s = installerState;
    s.floppyLetters[0] = 'A';
    s.floppyCount = 1;
    s.floppyIndex = 0;
    s.hardDiskLetters[0] = 'C';
    s.hardDiskCount = 1;
    s.hardDiskIndex = 0;
    SetDriveText(itemTextHardDisk, 'C');
    std::snprintf(s.sourcePath, sizeof s.sourcePath, "%s", quelle);
    std::snprintf(s.targetPath, sizeof s.targetPath, "%s", ziel);
    for (uint16_t item : {ID_FLOPPY, ID_HARD_DISK, ID_SOURCE_DIR, ID_TARGET_DIR})
        MnuMarker(MnuMarkerArg(MARKE_SETZEN, item));
}

// Start-up with the two opening screens closed.
inline void starten(pc::ScriptHost& host, const char* programm) {
    eroeffnungSchliessen(host);
    InstallerStart(programm);
}

// Loop passes until the script is used up; false when the loop ended by itself.
inline bool laeuftBisSkriptEnde(int* code) {
    try {
        while (InstallerLoopPass(code)) {
        }
    } catch (const pc::ScriptEnd&) {
        return true;
    }
    return false;
}

}  // namespace installer_test
