#include "platform/terminal/terminal_sequencer.h"

#include <algorithm>

#include "platform/pc/pc.h"

namespace pc::term {

uint8_t live_shift_byte(const InputEvent& e) {
    uint8_t b = e.shift_keys & 0x03;
    if (e.mods.shift && b == 0) b = 0x02;
    if (e.mods.ctrl) b |= 0x04;
    if (e.mods.alt) b |= 0x08;
    if (e.num_lock) b |= 0x20;
    if (e.caps_lock) b |= 0x40;
    return b;
}

void InputSequencer::add(const InputEvent& e) {
    if (queue_.size() < kMaxQueued) queue_.push_back(e);
}

uint64_t InputSequencer::keys_read() {
    const auto waiting = static_cast<uint64_t>(std::max(0, m_.waiting_keys()));
    return waiting >= pushed_ ? 0 : pushed_ - waiting;
}

std::optional<InputSequencer::TimePoint> InputSequencer::deadline() const {
    if (!blocked_) return std::nullopt;
    return blocked_since_ + kValve;
}

bool InputSequencer::gate_open(const Gate& gate, bool after_keys, uint64_t read, TimePoint now) {
    const bool keys_done = waiting_ == 0 && read >= pushed_;
    if ((!gate.pending && (!after_keys || keys_done)) ||
        (blocked_ && now - blocked_since_ >= kValve)) {
        blocked_ = false;
        return true;
    }
    if (!blocked_) {
        blocked_ = true;
        blocked_since_ = now;
    }
    return false;
}

bool InputSequencer::may_change(Gate& gate, bool after_keys, uint64_t read, TimePoint now) {
    if (!gate_open(gate, after_keys, read, now)) return false;
    gate.pending = true;
    gate.armed = poll_ == gate.kind;  // the program reads it right after this pump
    return true;
}

bool InputSequencer::publish_shift(uint64_t read) {
    for (; popped_ < read && !unread_mods_.empty(); ++popped_)
        unread_mods_.pop_front();
    popped_ = read;
    uint8_t b = live_;
    if (!unread_mods_.empty() || pre_ != 0) {
        const uint8_t own = unread_mods_.empty() ? pre_ : unread_mods_.front();
        b |= own & 0x0C;
        if ((own & 0x02) && !(b & 0x03)) b |= 0x02;
    }
    if (b == published_) return false;
    published_ = b;
    m_.set_shift(b);
    return true;
}

// The key at the front of the queue: its modifiers first, then the key, as far as the gates
// let it go now. A full buffer is known before anything of it is given.
InputSequencer::KeyStep InputSequencer::offer_key(const InputEvent& e, bool stale, uint64_t& read,
                                                  TimePoint now, bool& news) {
    if (m_.waiting_keys() >= kKeyBufferSize) return KeyStep::Full;
    if (e.mods_live && !stale && live_shift_byte(e) != live_) {
        // A modifier change that came with the key: first the change, then the key.
        if (!may_change(shift_gate_, true, read, now)) return KeyStep::Wait;
        live_ = live_shift_byte(e);
        news |= publish_shift(read);
    }
    const uint8_t own =
        e.mods_live ? 0
                    : static_cast<uint8_t>((e.mods.shift ? 0x02 : 0) | (e.mods.ctrl ? 0x04 : 0) |
                                           (e.mods.alt ? 0x08 : 0));
    if (own != 0 && unread_mods_.empty() && pre_ != own) {
        // The key will be the next one read: its modifiers go down before it comes.
        if (!may_change(shift_gate_, true, read, now)) return KeyStep::Wait;
        pre_ = own;
        news |= publish_shift(read);
    }
    if (!gate_open(shift_gate_, false, read, now)) return KeyStep::Wait;
    if (!m_.push_key(e.keystroke)) return KeyStep::Full;
    ++pushed_;
    unread_mods_.push_back(own);
    pre_ = 0;
    news = true;
    read = keys_read();
    publish_shift(read);
    return KeyStep::Pushed;
}

bool InputSequencer::pump(Poll poll, TimePoint now) {
    bool news = false;
    poll_ = poll;
    // A change has been looked at once a poll of its kind has returned.
    for (Gate* gate : {&shift_gate_, &mouse_gate_}) {
        if (!gate->pending) continue;
        if (gate->armed)
            gate->pending = false;
        else if (poll == gate->kind)
            gate->armed = true;
    }
    uint64_t read = keys_read();
    news |= publish_shift(read);
    // queue_[0, waiting_) are keys that wait for room in the buffer; what follows them goes
    // on in its order.
    waiting_ = 0;
    while (waiting_ < queue_.size()) {
        const auto at = queue_.begin() + static_cast<std::ptrdiff_t>(waiting_);
        const InputEvent e = *at;
        if (e.kind == InputEvent::Key) {
            if (waiting_ > 0) {
                if (waiting_ < kMaxWaitingKeys) {
                    ++waiting_;
                } else {
                    queue_.erase(at);
                    m_.key_refused();
                }
                continue;
            }
            const KeyStep step = offer_key(e, stale_ > 0, read, now, news);
            if (step == KeyStep::Wait) break;
            if (step == KeyStep::Full) {
                waiting_ = 1;
                continue;
            }
            queue_.pop_front();
            if (stale_ > 0) --stale_;
        } else if (e.kind == InputEvent::Modifiers) {
            const uint8_t b = live_shift_byte(e);
            if (b != live_) {
                if (!may_change(shift_gate_, true, read, now)) break;
                live_ = b;
                news |= publish_shift(read);
                // The keys still waiting carry the state from before this change.
                stale_ = waiting_;
            }
            queue_.erase(at);
        } else if (e.kind == InputEvent::Mouse) {
            const uint8_t buttons = e.buttons & 0x03;
            InputEvent to = e;
            if (buttons != buttons_) {
                if (!may_change(mouse_gate_, true, read, now)) break;
                buttons_ = buttons;
                queue_.erase(at);
            } else {
                // Moves in a row: only where the pointer ends up matters.
                auto last = at;
                while (last + 1 != queue_.end() && last[1].kind == InputEvent::Mouse &&
                       (last[1].buttons & 0x03) == buttons_)
                    ++last;
                to = *last;
                if (to.col != col_ || to.row != row_) {
                    if (!may_change(mouse_gate_, false, read, now)) {
                        queue_.erase(at, last);
                        break;
                    }
                }
                const bool same = to.col == col_ && to.row == row_;
                queue_.erase(at, last + 1);
                if (same) continue;
            }
            col_ = to.col;
            row_ = to.row;
            m_.set_mouse(to.col, to.row, buttons_);
            news = true;
        } else {
            queue_.erase(at);  // late answers to the start-up queries
        }
    }
    waiting_ = 0;
    if (queue_.empty()) blocked_ = false;
    return news;
}

void InputSequencer::clear() {
    // Keys typed before the terminal went away are still the program's; what was held down
    // then, and every other change, is over.
    std::erase_if(queue_, [](const InputEvent& e) { return e.kind != InputEvent::Key; });
    stale_ = queue_.size();
    live_ = 0;
    for (uint8_t& m : unread_mods_)
        m = 0;  // what was held then is up now
    pre_ = 0;
    shift_gate_ = Gate{Poll::Shift};
    mouse_gate_ = Gate{Poll::Mouse};
    blocked_ = false;
    publish_shift(keys_read());
    if (buttons_ != 0 && col_ >= 0) {
        buttons_ = 0;
        m_.set_mouse(static_cast<uint16_t>(col_), static_cast<uint16_t>(row_), 0);
    }
    buttons_ = 0;
}

}  // namespace pc::term
