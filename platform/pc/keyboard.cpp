// The BIOS keyboard: the type-ahead buffer the host fills and int 16h reads.
#include <array>

#include "platform/pc/internal.h"
#include "platform/pc/pc.h"

namespace pc {

namespace {

// A ring: head is the oldest key, count says how many wait, and the next free slot is head +
// count, wrapped. Only count tells full from empty.
struct Keyboard {
    std::array<uint16_t, kKeyBufferSize> ring{};
    int head = 0;
    int count = 0;
    uint8_t shift = 0;
};

Keyboard g_keyboard;

}  // namespace

namespace internal {

void keyboard_reset(const Config&) {
    g_keyboard = Keyboard{};
}

}  // namespace internal

bool key_take(uint16_t* keystroke) {
    if (g_keyboard.count == 0) return false;
    *keystroke = g_keyboard.ring[g_keyboard.head];
    g_keyboard.head = (g_keyboard.head + 1) % kKeyBufferSize;
    --g_keyboard.count;
    return true;
}

uint16_t bios_key_read() {
    // The host is asked at least once even when a key already waits, which lets it present the
    // screen.
    do {
        internal::pump(Poll::Keyboard);
    } while (g_keyboard.count == 0);
    const uint16_t key = g_keyboard.ring[g_keyboard.head];
    g_keyboard.head = (g_keyboard.head + 1) % kKeyBufferSize;
    --g_keyboard.count;
    return key;
}

bool bios_key_peek(uint16_t* key) {
    internal::pump(Poll::Keyboard);
    if (g_keyboard.count == 0) return false;
    // The key stays in the buffer; a null pointer just asks whether one waits.
    if (key) *key = g_keyboard.ring[g_keyboard.head];
    return true;
}

uint8_t bios_shift_state() {
    internal::pump(Poll::Shift);
    return g_keyboard.shift;
}

bool key_push(uint16_t keystroke) {
    // A full buffer refuses the new key rather than overwrite the oldest.
    if (g_keyboard.count == kKeyBufferSize) return false;
    // With head on the last slot and one key waiting, the new key goes to slot 0.
    g_keyboard.ring[(g_keyboard.head + g_keyboard.count) % kKeyBufferSize] = keystroke;
    ++g_keyboard.count;
    return true;
}

void key_set_shift(uint8_t shift) {
    g_keyboard.shift = shift;
}

int key_waiting_count() {
    return g_keyboard.count;
}

}  // namespace pc
