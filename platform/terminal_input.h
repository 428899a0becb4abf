// Decodes what a terminal sends (keys, mouse reports, replies) into PC input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/pckeys.h"

namespace pc::term {

struct InputEvent {
    enum Kind : uint8_t {
        Key,          // a keystroke for the BIOS buffer
        Modifiers,    // the modifier keys changed (kitty protocol; Linux console shift state)
        Mouse,        // an SGR mouse report
        KittyReply,   // CSI ? flags u: the terminal speaks the kitty keyboard protocol
        DeviceAttributes,  // CSI ? ... c: the answer that ends the start-up queries
        SizeReply,    // CSI 8 ; rows ; cols t
    };
    Kind kind = Key;
    uint16_t keystroke = 0;  // Key: scan << 8 | character
    Mods mods;               // Key: the modifiers held; Modifiers: the modifiers now down
    uint16_t col = 0, row = 0;  // Mouse: terminal cell, 0-based; SizeReply: cols, rows
    uint8_t buttons = 0;        // Mouse: buttons down after the report (bit 0 left, 1 right)
    bool motion = false;        // Mouse: a move, not a press or release
    int value = 0;              // KittyReply: flags
};

class Decoder {
public:
    // Bytes read from the terminal, in order.
    void feed(const char* data, std::size_t size);
    // The next decoded event, in order; false when none is complete.
    bool next(InputEvent& out);
    // True when the bytes so far end in a lone Esc or an unfinished sequence: the host waits
    // for at most the Esc timeout, then calls timeout().
    bool waiting() const;
    // The timeout passed: what is buffered is taken as typed (a lone Esc is Esc).
    void timeout();
    // Whether kitty-protocol key reports are expected (releases and modifier keys then come).
    void set_kitty(bool on) { kitty_ = on; }

private:
    std::string buffer_;
    std::deque<InputEvent> events_;
    bool kitty_ = false;
    uint8_t buttons_ = 0;
};

}  // namespace pc::term
