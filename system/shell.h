// The DOS shell: after a confirmation box the program's screen, cursor and mouse state are
// put aside, the screen is cleared (at once or dissolving cell by cell), the command
// interpreter runs until the user types EXIT, and everything comes back as it was.
#pragma once

#include <cstdint>

// Box texts, library settings (code page 437). The format line's %s is the program file, the
// part of the path after its last backslash.
extern const char* sysShellTitel;       // "DOS-Shell"
extern const char* sysShellZeile1;      // "Es wird das Betriebssystem aufgerufen."
extern const char* sysShellZeile2;      // "Geben Sie EXIT ein, um zum Programm zurückzukehren."
extern const char* sysShellZeile2Name;  // "Geben Sie EXIT ein, um zu %s zurückzukehren."

// effekt 0 clears the screen at once, any other value dissolves it into blanks of that
// attribute; pfad (or nullptr) names the program in the box. 1 when the interpreter ran or
// the user declined (or no box could be shown); 0 when the screen could not be saved or the
// interpreter could not be started, each after its notice.
uint16_t SysDosShell(uint16_t effekt, const char* pfad);
// The "DOS-Shell" box: 1 when the user confirms, 0 when the user cancels or the box cannot be
// shown.
uint16_t i_SysShellFrage(const char* pfad);
// Blanks every cell of the screen in the order of an 11-bit shift register, 128 cells and
// cell (0, 0) per timer tick for 16 ticks. attribute 0 keeps each cell's attribute.
void i_SysAufloesen(uint16_t attribute);
