// Cursor and drive services.
#include "system/services.h"

#include "platform/pc.h"

uint16_t SysLaufwerk() {
    return pc::dos_current_drive();
}

void SysLaufwerkSetzen(uint16_t laufwerk) {
    // DOS takes the drive in DL; a value beyond a byte names no drive and must not wrap to A:.
    if (laufwerk > 0xFF) return;
    pc::dos_select_drive(static_cast<uint8_t>(laufwerk));
}
