// Cursor and drive services of the library.
#pragma once

#include <cstdint>

uint16_t SysLaufwerk();                     // current drive, 0 = A:
void SysLaufwerkSetzen(uint16_t laufwerk);  // 0 = A:; a drive that does not exist changes nothing
