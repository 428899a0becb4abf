// "Treiber kopieren": the four choices, the decision over the driver's documentation, and the
// run of the driver archive, which does the copying itself.
#include "app/copy.h"

#include <cstdio>
#include <cstring>

#include "app/applications.h"
#include "app/browser.h"
#include "app/doc.h"
#include "app/drives.h"
#include "app/installer.h"
#include "app/menus.h"
#include "app/texts.h"
#include "dialog/dlg.h"
#include "input/event.h"
#include "input/mouse.h"
#include "input/sound.h"
#include "menu/menu.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_install.h"
#include "platform/pc/cp437.h"
#include "screen/video.h"
#include "system/services.h"

namespace {

constexpr uint16_t kStatusZeile = 24;
constexpr auto kStatus =
    " [ESC] = Abbruch   [F8] = Info drucken auf LPT1  [EINGABE] = Treiber kopieren   "_cp;
static_assert(kStatus.size() == 81, "the status line fills row 24 exactly");

constexpr char kFehlerText[] = "  Fehler beim Kopieren aufgetreten!  \n\n";
constexpr auto kEndeText =
    "\n             Kopiervorgang beendet, bitte drücken Sie eine Taste.               "_cp;
static_assert(kEndeText.size() == 82, "a line break and 80 characters");

// The archive writes over the picture from here on.
constexpr uint16_t kAusgabeSpalte = 0, kAusgabeZeile = 2;

// What DOS's command interpreter takes: 127 characters and the terminator.
constexpr std::size_t kZeilenPuffer = 128;

bool markiert(uint16_t item) {
    return MnuMarker(MnuMarkerArg(MARKE_ABFRAGEN, item)) != 0;
}

void loeschen(uint16_t item) {
    MnuMarker(MnuMarkerArg(MARKE_LOESCHEN, item));
}

// Stops at the first choice that does not succeed; the caller looks at the markers.
void auswahlErgaenzen() {
    if (!markiert(ID_FLOPPY) && ChooseFloppyDrive() != 1) return;
    if (!markiert(ID_HARD_DISK) && ChooseHardDisk() != 1) return;
    if (!markiert(ID_SOURCE_DIR) && ChooseSourceDir() != 1) return;
    if (!markiert(ID_TARGET_DIR)) ChooseTargetDir();
}

bool alleGewaehlt() {
    return markiert(ID_FLOPPY) && markiert(ID_HARD_DISK) && markiert(ID_SOURCE_DIR) &&
           markiert(ID_TARGET_DIR);
}

bool traegtTaste(const Event& e, uint16_t taste) {
    return e.typ == EVENT_TASTE && e.taste == taste;
}

// Hands every event to the viewer until Enter or Esc is read, or the viewer could not load
// the document; gives the last event read.
Event entscheidung() {
    Event e{};
    e.typ = EVENT_NULL;
    for (;;) {
        const uint16_t geladen = DocHandleEvent(installerState.docPath, &e);
        EvtLesen(&e);
        if (traegtTaste(e, TASTE_ESC) || traegtTaste(e, TASTE_ENTER) || geladen == 0) return e;
    }
}

// The paths hold DOS's upper-case drive letters.
void laufwerkSetzen(char buchstabe) {
    SysLaufwerkSetzen(static_cast<uint16_t>(buchstabe - 'A'));
}

void konsole(const char* text, std::size_t n) {
    pc::dos_write(pc::kHandleConsole, text, n);
}

// The archive writes over the picture, which comes back after the key.
bool vorDemLauf(const DriverRun&, void*) {
    MausVerbergen();
    VidPufferSichern(0, 0, SCHIRM_SPALTEN, SCHIRM_ZEILEN, installerState.screenSave);
    VidSetzeCursor(kAusgabeSpalte, kAusgabeZeile);
    return true;
}

// What the record of installations notes of this copy.
pc::InstallInfo installation(const char* quelle, const char* archiv, const char* ziel) {
    const char* name = std::strrchr(quelle, '\\');
    const char* anwendung = ApplicationName(name != nullptr ? name + 1 : quelle);
    return {quelle, anwendung != nullptr ? anwendung : "", archiv, ziel};
}

}  // namespace

void CopyDriver(uint16_t item) {
    InstallerState& s = installerState;
    auswahlErgaenzen();
    if (!alleGewaehlt()) {
        DlgHinweis(noticeCopyPreconditions, DLG_WARNUNG);
        return;
    }

    ToggleDocumentation(item);
    VidSchreibe(0, kStatusZeile, kStatus.data());
    const Event letztes = entscheidung();
    ToggleDocumentation(0);
    if (!traegtTaste(letztes, TASTE_ENTER)) {
        if (traegtTaste(letztes, TASTE_ESC)) DlgHinweis(noticeCancelled, DLG_NORMAL);
        return;
    }

    DriverRun lauf{};
    switch (RunDriverArchive(s.sourcePath, s.targetPath, lauf, &vorDemLauf, nullptr)) {
        case DriverRunResult::NoDriverFile:
            DlgHinweis(noticeNoDriverFile, DLG_WARNUNG);
            return;
        case DriverRunResult::CommandTooLong:
            DlgHinweis(noticeCommandTooLong, DLG_WARNUNG);
            return;
        case DriverRunResult::NotStarted:
            konsole(kFehlerText, sizeof kFehlerText - 1);
            break;
        case DriverRunResult::Ran:
        case DriverRunResult::Held:
            // A further copy asks again for the hard disk and both directories.
            SetDriveText(itemTextHardDisk, 0);
            loeschen(ID_HARD_DISK);
            loeschen(ID_TARGET_DIR);
            loeschen(ID_SOURCE_DIR);
            break;
    }

    FesterTon();
    konsole(kEndeText.data(), kEndeText.size() - 1);
    // The key stays in the buffer: the main loop takes it.
    while (KbdBereit() == 0) {
    }
    VidPufferZeigen(0, 0, SCHIRM_SPALTEN, SCHIRM_ZEILEN, s.screenSave);
    MausZeigen();
}

DriverRunResult RunDriverArchive(const char* source, const char* target, DriverRun& run,
                                 BeforeDriverRun beforeRun, void* context) {
    laufwerkSetzen(source[0]);
    pc::dos_chdir(source);
    pc::DosFind archiv;
    if (pc::dos_find_first("*.exe", 0, &archiv) != pc::kDosOk || std::strlen(source) == 3)
        return DriverRunResult::NoDriverFile;
    std::memcpy(run.archive, archiv.name, sizeof run.archive);

    // Refused before anything runs: DOS would cut the line, and the archive would unpack into
    // a directory nobody chose.
    const int laenge = std::snprintf(run.commandLine, sizeof run.commandLine, "%s\\%s  %s", source,
                                     archiv.name, target);
    if (laenge < 0 || static_cast<std::size_t>(laenge) >= sizeof run.commandLine)
        return DriverRunResult::CommandTooLong;
    static_assert(sizeof run.commandLine == kZeilenPuffer);

    if (beforeRun != nullptr && !beforeRun(run, context)) return DriverRunResult::Held;
    laufwerkSetzen(target[0]);
    pc::dos_install_begin(installation(source, run.archive, target));
    const int ergebnis = pc::dos_system(run.commandLine);
    pc::dos_install_end();
    return ergebnis == -1 ? DriverRunResult::NotStarted : DriverRunResult::Ran;
}
