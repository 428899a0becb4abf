// Tones on the PC speaker, tick waits and the warning beep for refused input.
#pragma once

#include <cstdint>

extern uint16_t warnFrequenz;  // Hz, 200 at start
extern uint16_t warnDauer;     // ticks, 2 at start
extern uint16_t warnAktiv;     // non-zero: refused input beeps (the callers check it)

void SndTon(uint16_t frequenz);  // 0 switches the speaker off
// Busy-waits anzahl ticks (einheit non-zero) or seconds (einheit 0).
void SndWarten(uint16_t einheit, uint16_t anzahl);
// warnFrequenz for warnDauer ticks, then off; does not look at warnAktiv.
void Warnton();
// Warnton when warnAktiv is set: how refused input answers.
void WarntonWennAktiv();
