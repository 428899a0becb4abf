// The installer's menus: their definition tables and their set-up on menu bar 0.
#include "app/menus.h"

#include "platform/pc/cp437.h"

char itemTextFloppy[DRIVE_TEXT_LENGTH + 1] = "#Diskette          ";
char itemTextHardDisk[DRIVE_TEXT_LENGTH + 1] = "#Festplatte        ";
static_assert(sizeof "#Diskette          " == DRIVE_TEXT_LENGTH + 1 &&
                  sizeof "#Festplatte        " == DRIVE_TEXT_LENGTH + 1,
              "the drive texts keep 19 characters, so the pull-down is wide enough for a drive");

namespace {

constexpr auto kDatei = "#Datei"_cp;
constexpr auto kDateiHilfe = "Funktionen zum Arbeiten mit Dateien"_cp;
constexpr auto kInfo = "#Infodatei lesen"_cp;
constexpr auto kInfoHilfe = "Anzeige der Informationsdatei"_cp;
constexpr auto kKopieren = "#Treiber kopieren"_cp;
constexpr auto kKopierenHilfe =
    "Treiber automatisch auswählen & kopieren oder zuvor ausgewählte Treiber kopieren"_cp;
constexpr auto kShell = "#Betriebssystem"_cp;
constexpr auto kShellHilfe = "Kehrt zeitweise zum Betriebssystem zurück"_cp;
constexpr auto kEnde = "#Ende"_cp;
constexpr auto kEndeHilfe = "Beendet das Programm"_cp;

constexpr auto kOptionen = "#Optionen"_cp;
constexpr auto kOptionenHilfe = "Verändert die Programmumgebung"_cp;
constexpr auto kDisketteHilfe = "Diskettenlaufwerk auswählen, von dem kopiert werden soll"_cp;
constexpr auto kFestplatteHilfe = "Festplattenlaufwerk auswählen, auf das kopiert werden soll"_cp;
constexpr auto kQuelle = "#Quellverzeichnis Diskette"_cp;
constexpr auto kQuelleHilfe = "Aus welchem Verzeichnis soll der Treiber kopiert werden"_cp;
constexpr auto kZiel = "#Zielverzeichnis Festplatte"_cp;
constexpr auto kZielHilfe = "In welches Verzeichnis soll der Treiber kopiert werden"_cp;
constexpr auto kMaus = "#Maussteuerung"_cp;
constexpr auto kMausHilfe = "Mausempfindlichkeit einstellen"_cp;
constexpr auto kPalette = "Farb#palette wählen"_cp;
constexpr auto kPaletteHilfe = "Ermöglicht das Festlegen der Bildschirmfarben"_cp;

constexpr auto kHilfe = "F1=#Hilfe"_cp;
constexpr auto kHilfeHilfe = " Eröffnet Zugang zum Hilfesystem "_cp;
constexpr auto kBedienung = "#Bedienungshinweise"_cp;
constexpr auto kBedienungHilfe = "Allgemeine Programmbedienung und Hinweise zum Treiberkopieren"_cp;
constexpr auto kTasten = "Informationen Kurz#tasten"_cp;
constexpr auto kTastenHilfe = "Zeigt Hilfsbildschirm mit den wichtigsten Editiertasten."_cp;
constexpr auto kIndex = "Hilfe#index..."_cp;
constexpr auto kIndexHilfe = "Zeigt Auswahlliste für die Hilfeunterstützung"_cp;
constexpr auto kHotline = "Hot#line"_cp;
constexpr auto kHotlineHilfe = "Hilfe bei Fragen"_cp;
constexpr auto kUeber = "Übe#r"_cp;
constexpr auto kUeberHilfe = "Informationen über dieses Programm"_cp;

}  // namespace

const MenuDefRow menuFile[] = {
    {ID_FILE, kDatei.data(), kDateiHilfe.data()},
    {ID_READ_INFO, kInfo.data(), kInfoHilfe.data()},
    {ID_COPY_DRIVER, kKopieren.data(), kKopierenHilfe.data()},
    {ID_DOS_SHELL, kShell.data(), kShellHilfe.data()},
    {ID_END, kEnde.data(), kEndeHilfe.data()},
    {0, nullptr, nullptr},
};

const MenuDefRow menuOptions[] = {
    {ID_OPTIONS, kOptionen.data(), kOptionenHilfe.data()},
    {ID_FLOPPY, itemTextFloppy, kDisketteHilfe.data()},
    {ID_HARD_DISK, itemTextHardDisk, kFestplatteHilfe.data()},
    {ID_SOURCE_DIR, kQuelle.data(), kQuelleHilfe.data()},
    {ID_TARGET_DIR, kZiel.data(), kZielHilfe.data()},
    {0, TRENNER, nullptr},
    {ID_MOUSE_SPEED, kMaus.data(), kMausHilfe.data()},
    {ID_PALETTE, kPalette.data(), kPaletteHilfe.data()},
    {0, nullptr, nullptr},
};

// The hotline stands above the about item.
const MenuDefRow menuHelp[] = {
    {ID_HELP, kHilfe.data(), kHilfeHilfe.data()},
    {ID_HELP_USAGE, kBedienung.data(), kBedienungHilfe.data()},
    {ID_HELP_KEYS, kTasten.data(), kTastenHilfe.data()},
    {ID_HELP_INDEX, kIndex.data(), kIndexHilfe.data()},
    {ID_HOTLINE, kHotline.data(), kHotlineHilfe.data()},
    {ID_ABOUT, kUeber.data(), kUeberHilfe.data()},
    {0, nullptr, nullptr},
};

void SetDriveText(char* text, char letter) {
    if (letter != 0) {
        text[DRIVE_TEXT_POSITION] = letter;
        text[DRIVE_TEXT_POSITION + 1] = ':';
        text[DRIVE_TEXT_POSITION + 2] = 0;
    } else {
        text[DRIVE_TEXT_POSITION] = ' ';
        text[DRIVE_TEXT_POSITION + 1] = ' ';
    }
}

void SetUpMenus() {
    MnuSchatten(INSTALLER_BAR, 1);
    MnuRahmen(INSTALLER_BAR, 0);
    MnuHilfeTaste(INSTALLER_BAR, 1);
    MnuEinrichten(INSTALLER_BAR, menuFile);
    MnuEinrichten(INSTALLER_BAR, menuOptions);
    MnuEinrichten(INSTALLER_BAR, menuHelp);
    MnuAktivieren(INSTALLER_BAR);
}
