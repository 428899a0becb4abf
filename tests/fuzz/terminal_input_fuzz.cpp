// Fuzz target for the terminal input decoder (libFuzzer). Beyond crashes, leaks and hangs it
// checks what the host relies on: the way the bytes are split into reads never changes the
// events, the buffer stays bounded, and after the Esc timeout the next key arrives whole.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/terminal/terminal_input.h"

namespace {

using pc::term::Decoder;
using pc::term::InputEvent;

bool same(const InputEvent& a, const InputEvent& b) {
    return a.kind == b.kind && a.keystroke == b.keystroke && a.mods.shift == b.mods.shift &&
           a.mods.ctrl == b.mods.ctrl && a.mods.alt == b.mods.alt && a.mods_live == b.mods_live &&
           a.shift_keys == b.shift_keys && a.caps_lock == b.caps_lock && a.num_lock == b.num_lock &&
           a.col == b.col && a.row == b.row && a.buttons == b.buttons && a.motion == b.motion &&
           a.value == b.value;
}

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "terminal_input_fuzz: %s\n", what);
    std::abort();
}

std::vector<InputEvent> drain(Decoder& d) {
    std::vector<InputEvent> out;
    InputEvent e;
    while (d.next(e))
        out.push_back(e);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte chooses the protocol and the seed of the read sizes.
    const bool kitty = data[0] & 1;
    unsigned seed = data[0] >> 1;
    const auto* bytes = reinterpret_cast<const char*>(data + 1);
    const std::size_t n = size - 1;

    Decoder whole, pieces;
    whole.set_kitty(kitty);
    pieces.set_kitty(kitty);
    whole.feed(bytes, n);
    check(whole.buffered() <= Decoder::kMaxSequence, "buffer over its limit");
    for (std::size_t at = 0; at < n;) {
        seed = seed * 1103515245u + 12345u;
        std::size_t len = 1 + (seed >> 16) % 9;
        if (len > n - at) len = n - at;
        pieces.feed(bytes + at, len);
        check(pieces.buffered() <= Decoder::kMaxSequence, "buffer over its limit");
        at += len;
    }
    const auto a = drain(whole);
    const auto b = drain(pieces);
    check(a.size() == b.size(), "split reads changed the number of events");
    for (std::size_t i = 0; i < a.size(); ++i)
        check(same(a[i], b[i]), "split reads changed an event");
    check(whole.waiting() == pieces.waiting(), "split reads changed waiting()");

    if (whole.waiting()) whole.timeout();
    check(!whole.waiting(), "still waiting after the timeout");
    check(whole.buffered() == 0, "bytes left after the timeout");
    drain(whole);
    // Up: an escape sequence, so it also shows that no half sequence is left behind.
    whole.feed("\x1b[A", 3);
    const auto up = drain(whole);
    check(up.size() == 1 && up[0].kind == InputEvent::Key && up[0].keystroke == 0x4800,
          "the key after the input was lost");
    return 0;
}
