// The mouse driver interface: one detection, the pointer's shown/hidden state of this program,
// and positions in text cells.
#pragma once

#include <cstdint>

// Non-zero once a mouse driver answered the reset; read by the event poll, the screen output
// and the dialogs.
extern uint16_t mausDa;

uint16_t MausInit();       // button count; 255 without a driver
uint16_t MausZeigen();     // 1 when it showed the pointer, else 0
uint16_t MausVerbergen();  // 0 when it hid the pointer, 1 when it was hidden already
void MausStatus(uint16_t* buttons, uint16_t* col, uint16_t* row);
void MausSetzen(uint16_t col, uint16_t row);
void MausDruckInfo(uint16_t button, uint16_t* status, uint16_t* count, uint16_t* col,
                   uint16_t* row);
void MausLoslassInfo(uint16_t button, uint16_t* status, uint16_t* count, uint16_t* col,
                     uint16_t* row);
void MausBereichX(uint16_t min, uint16_t max);
void MausBereichY(uint16_t min, uint16_t max);
void MausSoftCursor(uint16_t screen_mask, uint16_t pointer_mask);
void MausHardCursor(uint16_t start_line, uint16_t end_line);
void MausBewegung(int16_t* horizontal, int16_t* vertical);
void MausTempo(uint16_t horizontal, uint16_t vertical);
void MausSchwelle(uint16_t threshold);
uint16_t MausSichern();  // 1 when the driver state was saved
uint16_t MausLaden();    // 1 when a saved state was restored
void MausSeiteSetzen(uint16_t page);
uint16_t MausSeiteLesen();              // 255 without a driver
uint16_t MausTextKoord(uint16_t mode);  // 0 off, 1 on, other values keep; gives the flag

// Back to the state at program start (driver not yet detected, saved state freed): for a
// machine that was built afresh, as the tests do between runs.
void i_MausZuruecksetzen();
