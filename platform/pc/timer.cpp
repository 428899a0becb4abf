// The BIOS time of day (int 1Ah 00h), taken from the host's clock.
#include "platform/pc/host.h"
#include "platform/pc/internal.h"
#include "platform/pc/pc.h"

namespace pc {

namespace {

uint64_t g_last_day = 0;

}  // namespace

namespace internal {

void timer_reset(const Config&) {
    g_last_day = host().clock() / kTicksPerDay;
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

}  // namespace pc
