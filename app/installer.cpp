// The installer's spine: start-up, the main loop and the end sequence.
#include "app/installer.h"

#include <cstring>

#include "app/browser.h"
#include "app/copy.h"
#include "app/doc.h"
#include "app/drives.h"
#include "app/menus.h"
#include "app/texts.h"
#include "dialog/dlg.h"
#include "dialog/farbpalette.h"
#include "dialog/hlp.h"
#include "dialog/maustempo.h"
#include "input/event.h"
#include "input/mouse.h"
#include "input/sound.h"
#include "menu/menu.h"
#include "platform/dos/dos.h"
#include "platform/pc/cp437.h"
#include "platform/pc/pc.h"
#include "screen/palette.h"
#include "screen/video.h"
#include "screen/wintext.h"
#include "system/services.h"
#include "system/shell.h"

InstallerState installerState;

namespace {

constexpr uint16_t kModusMono = 7;
constexpr uint8_t kDesktopZeichen = 219;  // solid block
constexpr uint8_t kDesktopAttrFarbe = 0x01;
constexpr uint8_t kDesktopAttrMono = 0x07;
constexpr uint16_t kStatusZeile = 24;
constexpr uint16_t kZeigerMaskeFarbe = 0x04B2;  // character 178 in attribute 04h
constexpr uint16_t kZeigerMaskeMono = 0x0CB2;   // character 178 in attribute 0Ch

constexpr auto kStatusNormal =
    " [Alt] oder [F10] = Menü                                  [F9] = Tastenbelegung "_cp;
constexpr auto kStatusInfo =
    " [Alt] oder [F10] = Menü   [F8] = Info drucken auf LPT1   [F9] = Tastenbelegung "_cp;
static_assert(kStatusNormal.size() == 81 && kStatusInfo.size() == 81,
              "a status line fills row 24 exactly");

// argv[0]: the DOS shell item passes it on to its confirmation box.
const char* programmPfad = "";

constexpr auto kShellPrompt = "PROMPT=[Shell verlassen mit EXIT]$_$p$g"_cp;
constexpr uint16_t kShellEffekt = 7;  // dissolves into blanks on light grey

// Whether item 101 is marked (the documentation is shown through "Infodatei lesen").
uint16_t InfoMarkiert() {
    return MnuMarker(MnuMarkerArg(MARKE_ABFRAGEN, ID_READ_INFO));
}

// The loop reads through the menu system, which runs the bar and the pull-downs itself.
void EreignisLesen(Event* e) {
    MnuEingabe(e);
}

// Events the documentation viewer takes while item 101 is marked.
void AnDokumentation(const Event& e) {
    if (!InfoMarkiert()) return;
    DocHandleEvent(installerState.docPath, &e);
}

void SeiteZeigen(const TextPage& seite) {
    HlpSeite(seite.titel, seite.zeilen);
}

// The interpreter reminds the user how to come back. An environment without room for the
// prompt keeps the interpreter's own; the shell runs all the same.
void RunDosShell() {
    pc::dos_putenv(kShellPrompt.data());
    // DOS names the program's own path only from version 3 on.
    const bool mitPfad = (pc::dos_version() & 0xFF) >= 3 && programmPfad[0] != 0;
    SysDosShell(kShellEffekt, mitPfad ? programmPfad : nullptr);
}

// False when the choice ends the program; *exitCode then holds the code.
bool WahlAusfuehren(uint16_t wahl, int* exitCode) {
    switch (wahl) {
        case ID_END:
            *exitCode = ShutDown();
            return false;
        case ID_COPY_DRIVER:
            CopyDriver(ID_COPY_DRIVER);
            return true;
        case ID_FLOPPY:
            ChooseFloppyDrive();
            return true;
        case ID_HARD_DISK:
            ChooseHardDisk();
            return true;
        case ID_SOURCE_DIR:
            ChooseSourceDir();
            return true;
        case ID_TARGET_DIR:
            ChooseTargetDir();
            return true;
        case ID_MOUSE_SPEED:
            DlgMaustempo();
            return true;
        case ID_PALETTE:
            DlgFarbpalette();
            return true;
        case ID_HELP_USAGE:
            SeiteZeigen(pageUsage);
            return true;
        case ID_HELP_KEYS:
            SeiteZeigen(pageKeys);
            return true;
        case ID_HELP_INDEX:
            ShowHelpIndex();
            return true;
        case ID_ABOUT:
            DlgHinweis(noticeAbout, DLG_NORMAL);
            return true;
        case ID_HOTLINE:
            DlgHinweis(noticeHotline, DLG_NORMAL);
            return true;
        case ID_DOS_SHELL:
            RunDosShell();
            return true;
        case ID_READ_INFO:
            ToggleDocumentation(ID_READ_INFO);
            return true;
        default:
            return true;
    }
}

void TasteAusfuehren(const Event& e) {
    switch (e.taste) {
        case TASTE_CTRL_C:
            FesterTon();
            break;
        case TASTE_F1:  // reaches the loop only while the documentation is shown
        case TASTE_ALT_F1:
            ShowHelpIndex();
            break;
        case TASTE_F9:
            SeiteZeigen(pageKeys);
            break;
        default:
            AnDokumentation(e);
            break;
    }
}

bool Verteilen(const Event& e, int* exitCode) {
    switch (e.typ) {
        case EVENT_WAHL:
            return WahlAusfuehren(e.wahl, exitCode);
        case EVENT_TASTE:
            TasteAusfuehren(e);
            return true;
        case EVENT_L_PRESS:
        case EVENT_L_RELEASE:
            AnDokumentation(e);
            return true;
        default:
            return true;
    }
}

// The switch a user who knows the program starts it with.
bool OhneVorspann(const char* argument) {
    static constexpr char kSchalter[] = "/NOINTRO";
    if (argument == nullptr || std::strlen(argument) != sizeof kSchalter - 1) return false;
    for (std::size_t i = 0; kSchalter[i] != 0; ++i) {
        const char c = argument[i];
        if ((c >= 'a' && c <= 'z' ? c - 32 : c) != kSchalter[i]) return false;
    }
    return true;
}

}  // namespace

void FesterTon() {
    SndTon(200);
    SndWarten(1, 2);
    SndTon(0);
}

void InstallerStart(const char* programPath, bool intro) {
    std::memset(&installerState, 0, sizeof installerState);
    programmPfad = programPath ? programPath : "";

    const bool mono = VidHoleModus() == kModusMono;
    VidFuelleBild(kDesktopZeichen, mono ? kDesktopAttrMono : kDesktopAttrFarbe);

    SetUpMenus();
    WinTabweite(8);
    CreateInfoWindow();  // hidden until a document is shown

    MausSoftCursor(0, mono ? kZeigerMaskeMono : kZeigerMaskeFarbe);
    PaletteEinrichten();  // the status row takes its colour from the current palette
    VidFuelleZelle(0, kStatusZeile, SCHIRM_SPALTEN, 1, mono ? kDesktopZeichen : ' ',
                   static_cast<uint8_t>(paletteTabelle[aktPalette].statusLine));

    MausSetzen(0, 0);
    MausZeigen();

    SysCursorAus();  // ShutDown puts it back as it was

    installerState.startDrive = SysLaufwerk();
    installerState.floppyIndex = installerState.startDrive <= 1 ? installerState.startDrive : 0;

    // A directory longer than the record's 64 characters is not cut (ShutDown would enter
    // another one): it stays unrecorded, as one that cannot be read, and ShutDown gives 255.
    char verzeichnis[80] = {};
    if (pc::dos_get_cwd(0, verzeichnis, sizeof verzeichnis) == pc::kDosOk &&
        std::strlen(verzeichnis) < sizeof installerState.startDir) {
        std::memcpy(installerState.startDir, verzeichnis, std::strlen(verzeichnis) + 1);
    }

    // The two opening screens: the about notice, then how to use the program.
    if (!intro) return;
    DlgHinweis(noticeAbout, DLG_NORMAL);
    SeiteZeigen(pageUsage);
}

bool InstallerLoopPass(int* exitCode) {
    VidSchreibe(0, kStatusZeile, InfoMarkiert() ? kStatusInfo.data() : kStatusNormal.data());
    Event e{};
    EreignisLesen(&e);
    return Verteilen(e, exitCode);
}

int ShutDown() {
    MnuEntfernen(INSTALLER_BAR);
    MausVerbergen();
    VidFuelleBild(' ', 0x07);
    SysCursorEin();
    SysLaufwerkSetzen(installerState.startDrive);
    if (installerState.startDir[0] == 0) return 255;
    return pc::dos_chdir(installerState.startDir) == pc::kDosOk ? 0 : 255;
}

int InstallerMain(int argc, char** argv) {
    bool intro = true;
    for (int i = 1; i < argc && argv != nullptr; ++i)
        if (OhneVorspann(argv[i])) intro = false;
    InstallerStart(argc > 0 && argv ? argv[0] : "", intro);
    int code = 0;
    while (InstallerLoopPass(&code)) {
    }
    return code;
}
