// The screen left readable on the normal screen after a fatal-error end.
#pragma once

#include <cstdint>
#include <string>

#include "platform/terminal/terminal_charset.h"

namespace pc::term {

// The final screen as text for the normal screen after a fatal-error end: the rows above the
// cursor and the cursor's row up to the cursor (where the DOS prompt would follow), with their
// colours as SGR of the 16 ANSI colours (mono: as mode 7 shows them), blanks on black at the
// ends of rows dropped, each row ended by CR LF. Cells of 80 columns, character in the low
// byte, attribute in the high byte. The glyphs as the charset sends them (null: UTF-8), the
// line-drawing set off at the end of each row.
std::string screen_as_text(const uint16_t* cells, int cursor_row, int cursor_col, bool mono,
                           const Charset* charset = nullptr);

}  // namespace pc::term
