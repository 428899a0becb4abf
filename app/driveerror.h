// The installer's answer to DOS's critical errors while its directory browser reads a drive:
// the "Systemfehler" dialog with the diskette picture, "Wiederholen" or "Abbruch".
#pragma once

#include <cstdint>

#include "platform/dos/dos.h"

// A critical-error handler for DOS's int 24h vector (pc::dos_set_vector24). device_word: AH
// flags, AL the drive (0 = A:); error_code: 0-12 (2 = drive not ready). Retry when the user
// chooses "Wiederholen"; "Abbruch" fails the DOS call with the error's code; when the dialog
// cannot be shown, a beep and the error is ignored.
pc::CritAnswer DriveErrorDialog(uint16_t device_word, uint16_t error_code);
