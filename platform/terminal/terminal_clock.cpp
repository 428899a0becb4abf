#include "platform/terminal/terminal_clock.h"

#include <time.h>

#include <algorithm>
#include <cmath>

#include "platform/pc/pc.h"

namespace pc::term {

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

LocalTime local_time(const timespec& ts) {
    tm t{};
    const time_t s = ts.tv_sec;
    localtime_r(&s, &t);
    LocalTime out;
    out.day = days_from_civil(t.tm_year + 1900LL, static_cast<unsigned>(t.tm_mon + 1),
                              static_cast<unsigned>(t.tm_mday));
    out.seconds = t.tm_hour * 3600.0 + t.tm_min * 60.0 + std::min(t.tm_sec, 59) +
                  static_cast<double>(ts.tv_nsec) / 1e9;
    return out;
}

uint32_t ticks_of_day(double seconds) {
    if (seconds <= 0) return 0;
    const double ticks = std::floor(seconds * kTicksPerSecond);
    return ticks >= kTicksPerDay - 1 ? kTicksPerDay - 1 : static_cast<uint32_t>(ticks);
}

uint64_t clock_ticks(const LocalTime& t) {
    return static_cast<uint64_t>(t.day) * kTicksPerDay + ticks_of_day(t.seconds);
}

double seconds_to_next_tick(double seconds) {
    return seconds_to_tick(LocalTime{0, seconds}, ticks_of_day(seconds) + 1);
}

double seconds_to_tick(const LocalTime& now, uint64_t tick) {
    tick = std::max(tick, clock_ticks(now) + 1);
    const auto day = static_cast<int64_t>(tick / kTicksPerDay);
    const double at = static_cast<double>(day - now.day) * 86400.0 +
                      static_cast<double>(tick % kTicksPerDay) / kTicksPerSecond;
    // A little past the boundary, so that the tick has changed when the wait ends.
    return std::max(at - now.seconds, 0.0) + 0.0002;
}

}  // namespace pc::term
