// System services of the library: the critical-error hook with its "Systemfehler" box, the
// text cursor saved and hidden, and the current drive.
#pragma once

#include <cstdint>

#include "platform/dos/dos.h"

// The mode of SysKritEin that makes SysKritDialog the handler.
constexpr uint16_t KRIT_DIALOG = 505;

// A critical-error handler as the hook's entry calls it: the error code, AX as DOS passed it
// (AH flags, AL drive, 0 = A:), the device header BP:SI. SysKritDialog is one.
using SysKritHandler = uint16_t (*)(uint16_t code, uint16_t ax, uint16_t bp, uint16_t si);

// Saves the int 24h vector in force (unless it is the hook's own entry already, so that a
// second call keeps the first saving), makes SysKritDialog the handler with mode 505 (other
// modes keep the handler set before), and installs the hook's entry.
void SysKritEin(uint16_t modus);
// Puts the saved vector back; without a saving it changes nothing. The saving stays.
void SysKritAus();
// The "Systemfehler" box with the diskette picture, asking whether the access to drive
// 'A' + laufwerk is to be retried ("Wiederholen") or given up ("Abbruch"). Without its window,
// a beep. The hook's dialog and the installer's drive error dialog answer DOS by it, each in
// its own way.
enum class SysKritWahl : uint8_t { KeinFenster, Wiederholen, Abbruch };
SysKritWahl SysKritBox(uint16_t laufwerk);
// The hook's "Systemfehler" dialog: retry or give up the access to drive 'A' + AL. Gives ax + 1 to
// retry, ax to give up, 0 (after a beep) when its window cannot be shown.
uint16_t SysKritDialog(uint16_t code, uint16_t ax, uint16_t bp, uint16_t si);
// The hook's entry as int 24h: calls the handler and turns its answer into DOS's action:
// ax + 1 retries, ax fails the DOS call with the error code, no window ignores the error.
// Without a handler the error goes to the vector that was in force before.
pc::CritAnswer i_SysKritEintritt(uint16_t geraet, uint16_t code);

// Records position and shape of the text cursor (only while it counts as visible, so a second
// call keeps the first recording) and makes it invisible.
void SysCursorAus();
// Gives the cursor the recorded position and shape; it counts as visible again.
void SysCursorEin();

uint16_t SysLaufwerk();                     // current drive, 0 = A:
void SysLaufwerkSetzen(uint16_t laufwerk);  // 0 = A:; a drive that does not exist changes nothing

// Back to the start of a run (no vector saved, no handler, cursor visible, nothing recorded),
// for tests that start the program more than once.
void i_SysNeustart();
