// The BIOS time of day (int 1Ah 00h), taken from the host's clock when it is read, and the
// wake-ups the program asks of the clock.
#include <optional>

#include "platform/pc/host.h"
#include "platform/pc/internal.h"
#include "platform/pc/pc.h"

namespace pc {

namespace {

uint64_t g_last_day = 0;
constexpr int kWakers = 2;
std::optional<uint64_t> g_wake[kWakers];

}  // namespace

namespace internal {

void timer_reset(const Config&) {
    g_last_day = host().clock() / kTicksPerDay;
    for (auto& w : g_wake)
        w.reset();
}

}  // namespace internal

uint8_t bios_get_ticks(uint32_t* ticks) {
    internal::pump(Poll::Timer);
    const uint64_t now = host().clock();
    const uint64_t day = now / kTicksPerDay;
    if (ticks) *ticks = static_cast<uint32_t>(now % kTicksPerDay);
    // A clock set back (the host's wall clock) is not a midnight.
    const uint8_t midnight = day > g_last_day ? 1 : 0;
    g_last_day = day;
    return midnight;
}

void wake_at(Waker who, uint32_t tick) {
    const uint64_t now = host().clock();
    const uint64_t at = now - now % kTicksPerDay + tick % kTicksPerDay;
    // A tick already passed today is tomorrow's (a wait across midnight).
    g_wake[static_cast<int>(who)] = at > now ? at : at + kTicksPerDay;
}

void wake_next_tick(Waker who) {
    g_wake[static_cast<int>(who)] = host().clock() + 1;
}

void wake_clear(Waker who) {
    g_wake[static_cast<int>(who)].reset();
}

std::optional<uint64_t> next_wake() {
    std::optional<uint64_t> first;
    for (const auto& w : g_wake)
        if (w && (!first || *w < *first)) first = w;
    return first;
}

}  // namespace pc
