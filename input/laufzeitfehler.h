// The fatal-error entry, declared at the bottom of the library so that the window manager and
// the menu system can end the program on a broken invariant without standing on the layers
// above them. The reporter that defines it is system/fatal.cpp: a red window or, when no
// window can be shown, text on a cleared screen, and exit code 1.
#pragma once

#include <cstdint>

// Error numbers (the report's cause texts).
constexpr uint16_t LF_KEIN_SPEICHER = 0;     // no memory for a buffer
constexpr uint16_t LF_ZEIGER_UNGUELTIG = 1;  // a record lost its validation word
constexpr uint16_t LF_MENUE_ZU_HOCH = 2;
constexpr uint16_t LF_OPTION_ZU_LANG = 3;
constexpr uint16_t LF_HILFSTEXTE = 4;
constexpr uint16_t LF_ZEIGER_FEHLT = 5;
constexpr uint16_t LF_KEIN_INDEX = 6;
constexpr uint16_t LF_KEINE_FUNKTION = 7;
constexpr uint16_t LF_MKB_KETTE = 8;         // the chain of menu records is broken
constexpr uint16_t LF_DOPPELTE_ID = 9;       // duplicate menu identifier
constexpr uint16_t LF_MENUEZEILE_VOLL = 10;  // the menu bar takes no more titles
constexpr uint16_t LF_ANZAHL = 11;

// Reports the failed check (number 0-10, the checking function's name with "()", its module,
// the line of the check) and ends the program with exit code 1. Menus and windows are left as
// they are. Use: SysLaufzeitfehler(LF_ZEIGER_UNGUELTIG, "MnuMarker()", "mnumark", __LINE__);
[[noreturn]] void SysLaufzeitfehler(uint16_t nummer, const char* funktion, const char* modul,
                                    uint16_t zeile);
