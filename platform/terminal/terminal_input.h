// Decodes what a terminal sends (keys, mouse reports, replies) into PC input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/pckeys.h"

namespace pc::term {

struct InputEvent {
    enum Kind : uint8_t {
        Key,               // a keystroke for the BIOS buffer
        Modifiers,         // the modifier keys changed (kitty protocol)
        Mouse,             // a mouse report (SGR, or the older encodings)
        KittyReply,        // CSI ? flags u: the terminal speaks the kitty keyboard protocol
        DeviceAttributes,  // CSI ? ... c: the answer that ends the start-up queries
        SizeReply,         // CSI 8 ; rows ; cols t
        ModeReply,         // CSI ? mode ; state $ y: the answer to DECRQM
        StringReply,       // DCS ... ST: an answer such as XTGETTCAP's or DECRQSS's
        PositionReply,     // CSI row ; col R below row 1 (row 1 reads as a key)
    };
    Kind kind = Key;
    uint16_t keystroke = 0;  // Key: scan << 8 | character
    // Key: the modifiers of this key (legacy sequences) or held now (kitty reports);
    // Modifiers: the modifiers now down; Mouse: the modifier bits of the report.
    Mods mods;
    // Key, Modifiers: mods (and the fields below) is the state of the modifier keys now, as a
    // kitty report tells it; false when it only describes this key (legacy sequences).
    bool mods_live = false;
    uint8_t shift_keys = 0;  // mods_live: Shift keys down as in the shift byte (1 right, 2 left)
    bool caps_lock = false;  // mods_live: the lock states the report carries
    bool num_lock = false;
    // Mouse: terminal cell, 0-based; SizeReply: cols, rows; PositionReply: 1-based as reported.
    uint16_t col = 0, row = 0;
    uint8_t buttons = 0;  // Mouse: buttons down after the report (bit 0 left, 1 right)
    bool motion = false;  // Mouse: a move, not a press or release
    int value = 0;        // KittyReply: flags; ModeReply: the mode
    int mode_state = 0;   // ModeReply: 0 unknown, 1 set, 2 reset, 3/4 set/reset for good
    std::string text;     // StringReply: what came between ESC P and ST (or BEL)
};

// TERM names a terminal of the rxvt family (rxvt, rxvt-unicode, urxvt, mrxvt ...).
bool rxvt_family(const char* term);

class Decoder {
  public:
    // Longest sequence kept while it is unfinished; longer ones are dropped whole.
    static constexpr std::size_t kMaxSequence = 256;

    // Bytes read from the terminal, in order.
    void feed(const char* data, std::size_t size);
    // The next decoded event, in order; false when none is complete.
    bool next(InputEvent& out);
    // True when the bytes so far end in a lone Esc or an unfinished sequence: the host waits
    // for at most the Esc timeout, then calls timeout().
    bool waiting() const;
    // The timeout passed: what is buffered is taken as typed (a lone Esc is Esc, ESC [ is
    // Alt+[); the rest of an unfinished sequence is dropped.
    void timeout();
    // Whether kitty-protocol key reports are expected (releases and modifier keys then come).
    void set_kitty(bool on) { kitty_ = on; }
    bool kitty() const { return kitty_; }
    // Whether ESC before a whole key sequence is Alt with that key (the rxvt family sends Alt
    // so) rather than Esc followed by the key.
    void set_rxvt(bool on) { rxvt_ = on; }
    // Bytes held of an unfinished sequence (never more than kMaxSequence after a feed).
    std::size_t buffered() const { return buffer_.size(); }
    // Forgets buffered bytes, pending events, the mouse buttons and the modifiers held (after a
    // suspend, or when input is drained on the way out).
    void clear();

  private:
    enum class Skip : uint8_t { None, Csi, String, Dcs };
    using Fields = std::vector<std::vector<int>>;

    void decode(bool at_timeout);
    std::size_t skip(std::size_t pos);
    std::size_t decode_one(std::size_t pos, bool at_timeout);
    std::size_t escape(std::size_t pos, bool at_timeout);
    std::size_t csi(std::size_t pos, std::size_t start, bool alt, bool at_timeout);
    std::size_t ss3(std::size_t pos, std::size_t start, bool alt, bool at_timeout);
    std::size_t text(std::size_t pos, bool alt);
    void finish_csi(std::string_view body, char final_byte, bool alt);
    void functional_key(PcKey k, Mods mods, const Fields& f);
    void kitty_key(const Fields& f, bool alt);
    void kitty_report(PcKey k, uint16_t keystroke, int m, int event);
    void modifier_key(int code, int m, int event);
    bool set_live(int m, uint8_t own, bool own_down = false);
    void fill_live(InputEvent& e) const;
    void live_key(uint16_t keystroke);
    void modifiers_changed();
    void key(uint16_t keystroke, Mods mods);
    void alt_key(char ch);
    void mouse(int b, int x, int y, bool release);
    void mode_reply(std::string_view body);

    std::string buffer_;  // bytes of an unfinished sequence, at most kMaxSequence
    std::deque<InputEvent> events_;
    bool kitty_ = false;
    bool rxvt_ = false;
    Skip skip_ = Skip::None;  // dropping an overlong or a string sequence (a DCS kept)
    std::string dcs_;         // the DCS so far
    bool dcs_long_ = false;   // longer than kMaxSequence: dropped
    uint8_t buttons_ = 0;
    // The modifier state of kitty reports.
    Mods live_;
    uint8_t sides_ = 0;  // which modifier keys are down: Shift, Ctrl, Alt, each left and right
    bool caps_ = false, num_ = false;
};

}  // namespace pc::term
