// The host's clock: the real time of day as BIOS ticks since midnight, and the wait for the
// next tick.
#pragma once

#include <cstdint>
#include <ctime>

namespace pc::term {

// The local time of day of a moment: days since 1970-01-01 and seconds since local midnight.
struct LocalTime {
    int64_t day = 0;
    double seconds = 0;
};
LocalTime local_time(const timespec& ts);
// BIOS ticks since midnight (18.20648267 per second), at most one day's count minus one.
uint32_t ticks_of_day(double seconds);
// The host clock: day * 1,573,040 + ticks of the day.
uint64_t clock_ticks(const LocalTime& t);
// Seconds from the time of day until the next tick boundary (always more than 0).
double seconds_to_next_tick(double seconds);
// Seconds from a moment until the clock (clock_ticks) reaches tick, just past its boundary; a
// tick already reached is the next one, so that a wait asked too late never spins.
double seconds_to_tick(const LocalTime& now, uint64_t tick);

}  // namespace pc::term
