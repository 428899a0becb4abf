// The installer's three menus (Datei, Optionen, F1=Hilfe) on menu bar 0, their item
// identifiers, and the two item texts that carry the chosen drives.
#pragma once

#include <cstdint>

#include "menu/menu.h"

constexpr uint16_t INSTALLER_BAR = 0;

// Titles and items; a choice delivers the item's identifier in EVENT_WAHL.
constexpr uint16_t ID_FILE = 100;
constexpr uint16_t ID_READ_INFO = 101;    // marked: documentation shown through this item
constexpr uint16_t ID_COPY_DRIVER = 102;  // marked: documentation shown during a copy
constexpr uint16_t ID_DOS_SHELL = 103;
constexpr uint16_t ID_END = 104;
constexpr uint16_t ID_OPTIONS = 300;
constexpr uint16_t ID_FLOPPY = 301;      // marked: a floppy drive is chosen
constexpr uint16_t ID_HARD_DISK = 302;   // marked: a hard-disk drive is chosen
constexpr uint16_t ID_SOURCE_DIR = 303;  // marked: a source directory is chosen
constexpr uint16_t ID_TARGET_DIR = 304;  // marked: a target directory is chosen
constexpr uint16_t ID_MOUSE_SPEED = 305;
constexpr uint16_t ID_PALETTE = 306;
constexpr uint16_t ID_HELP = MNU_HILFE;
constexpr uint16_t ID_HELP_USAGE = 31001;
constexpr uint16_t ID_HELP_KEYS = 31002;
constexpr uint16_t ID_HELP_INDEX = 31003;
constexpr uint16_t ID_ABOUT = 31004;
constexpr uint16_t ID_HOTLINE = 31005;

// The definition tables; the menu system reads them in place while the menus exist.
extern const MenuDefRow menuFile[];
extern const MenuDefRow menuOptions[];
extern const MenuDefRow menuHelp[];

// Texts of items 301 and 302: 19 characters, the drive letter and a colon go to positions
// 16 and 17 once a drive is chosen. Rewritten in place; the pull-down shows the change the
// next time it opens.
constexpr int DRIVE_TEXT_LENGTH = 19;
constexpr int DRIVE_TEXT_POSITION = 16;
extern char itemTextFloppy[DRIVE_TEXT_LENGTH + 1];
extern char itemTextHardDisk[DRIVE_TEXT_LENGTH + 1];

// letter 'A' to 'Z': "<letter>:" at positions 16 and 17, the text ends after them; letter 0:
// both positions become blanks again.
void SetDriveText(char* text, char letter);

// Start-up: the options of bar 0 (shadow, single frame, F1 opens the help menu), the three
// menus registered on it, and the bar drawn on row 0.
void SetUpMenus();
