// A recursion deep enough to run into the end of any stack, for the tests of a fault whose
// handler has no stack left to run on.
#pragma once

namespace kaldo_test {

// The volatile bound keeps the compiler from folding the recursion into a loop.
inline volatile unsigned g_never = ~0u;
[[gnu::noinline]] inline unsigned overflow_stack(unsigned n = 0) {
    volatile char pad[512];
    pad[0] = static_cast<char>(n);
    if (n == g_never) return n;
    return overflow_stack(n + 1) + static_cast<unsigned>(pad[0]);
}

}  // namespace kaldo_test
