// The input sequencer: decoded terminal input given to the machine in an order a polling
// program can follow.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "platform/pc/host.h"
#include "platform/terminal/terminal_input.h"

namespace pc::term {

// What the sequencer needs of the machine: the real one in the host, a fake in the tests.
class MachineInput {
  public:
    virtual ~MachineInput() = default;
    virtual bool push_key(uint16_t keystroke) = 0;  // false when the buffer is full
    virtual int waiting_keys() = 0;
    virtual void set_shift(uint8_t shift) = 0;
    virtual void set_mouse(uint16_t col, uint16_t row, uint8_t buttons) = 0;
    // A key found the buffer full and no room left here either: it is dropped, and the PC
    // beeps as its keyboard handler does.
    virtual void key_refused() = 0;
};

// Gives decoded input to the machine so that a polling program sees every change as it would
// on a PC, even when the terminal sends a burst:
//  - a keystroke goes into the BIOS buffer; while the buffer is full, up to kMaxWaitingKeys
//    keys wait here in their order, and a key beyond them is refused with the BIOS beep;
//  - a key of a legacy sequence holds its modifiers down in the shift byte while it is the next
//    key to be read: they go down first, the key follows once the program has looked (Alt
//    down, the Alt keystroke waiting, Alt up after the read); no key overtakes a change of
//    the shift byte the program has not looked at, nor any change that came before it;
//  - a change of the real modifier state (kitty reports, the Linux console) or of the mouse
//    buttons waits until the keys before it have been read and the program has looked at the
//    previous change of its kind (a shift-state or mouse poll since); a pointer move waits
//    for the last mouse change to be looked at, and moves in a row count as one; a program
//    that never looks gets the change after kValve all the same. Keys waiting for room in the
//    buffer hold no such change back beyond that: a program that tracks the mouse and reads
//    no keys meanwhile still sees the button go up.
class InputSequencer {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr auto kValve = std::chrono::milliseconds(250);
    static constexpr std::size_t kMaxQueued = 4096;     // beyond that, input is dropped
    static constexpr std::size_t kMaxWaitingKeys = 64;  // keys held while the buffer is full

    explicit InputSequencer(MachineInput& machine) : m_(machine) {}

    // A decoded event; a Mouse event already in screen cells (0-79, 0-24).
    void add(const InputEvent& e);
    // Gives the machine what it may have now; true when something reached it.
    bool pump(Poll poll, TimePoint now);
    bool empty() const { return queue_.empty(); }
    // When a held change will be given anyway, if one is held.
    std::optional<TimePoint> deadline() const;
    // After the terminal was away (shell, suspend): nothing held, modifiers and buttons up;
    // keys that were typed before stay queued, without the modifier state they came with.
    void clear();

  private:
    // A kind of change the program has to look at before the next one of its kind comes.
    struct Gate {
        Poll kind;             // the poll that looks at it
        bool pending = false;  // given, not yet looked at
        bool armed = false;    // the program polled for it: looked at after this pump
    };
    enum class KeyStep : uint8_t { Pushed, Wait, Full };
    bool gate_open(const Gate& gate, bool after_keys, uint64_t read, TimePoint now);
    bool may_change(Gate& gate, bool after_keys, uint64_t read, TimePoint now);
    KeyStep offer_key(const InputEvent& e, bool stale, uint64_t& read, TimePoint now, bool& news);
    bool publish_shift(uint64_t read);
    uint64_t keys_read();

    MachineInput& m_;
    // Input in its order. While the buffer is full the keys at the front wait there, and the
    // changes behind them go on.
    std::deque<InputEvent> queue_;
    // Keys at the front of the queue whose modifier state a later report has replaced.
    std::size_t stale_ = 0;
    uint64_t pushed_ = 0, popped_ = 0;
    // The shift byte bits of each key pushed and not read yet (legacy keys: their own
    // modifiers; the first is down while that key is the next to be read).
    std::deque<uint8_t> unread_mods_;
    uint8_t pre_ = 0;        // the modifiers of the legacy key about to be pushed, already down
    uint8_t live_ = 0;       // shift byte bits of the real modifier state
    uint8_t published_ = 0;  // the shift byte the machine has
    uint8_t buttons_ = 0;
    int col_ = -1, row_ = -1;
    Gate shift_gate_{Poll::Shift}, mouse_gate_{Poll::Mouse};
    Poll poll_ = Poll::Timer;  // the poll being answered
    std::size_t waiting_ = 0;  // during a pump: keys at the front that wait for room
    bool blocked_ = false;     // an event waits for a gate
    TimePoint blocked_since_{};
};

// The shift byte bits of a live modifier state (a kitty report or the Linux console).
uint8_t live_shift_byte(const InputEvent& e);

}  // namespace pc::term
