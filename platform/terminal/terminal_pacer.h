// When the terminal host sends a frame and when it may sleep. The program polls without pause,
// so that it waits shows only as a run of polls without news; a frame goes out then, when it
// blocks, so that the intermediate states of a picture being drawn never reach the terminal,
// and while it works no frame is held back longer than kHoldAtMost.
#pragma once

#include <chrono>

namespace pc::term {

class FramePacer {
  public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    static constexpr int kIdlePumps = 50;  // polls without news before the host sleeps
    // After a wake that brought nothing but the clock, a few passes of the program's loop see
    // it; then it may sleep again.
    static constexpr int kIdleAfterQuietWake = kIdlePumps - 16;
    static constexpr auto kBusyGap = std::chrono::microseconds(200);  // longer: it works
    static constexpr auto kHoldAtMost = std::chrono::milliseconds(10);

    // At the start of a poll: the program waits, so the host presents and then sleeps.
    bool waits(TimePoint now) {
        if (now - last_poll_end_ > kBusyGap) idle_ = 0;
        return idle_ >= kIdlePumps;
    }
    // The host's sleep has ended; the program works from now on.
    void woke(TimePoint now, bool input) {
        work_since_ = now;
        idle_ = input ? 0 : kIdleAfterQuietWake;
    }
    // What the program drew since it last blocked has waited long enough to be shown.
    bool due(TimePoint now) const { return now - work_since_ >= kHoldAtMost; }
    void presented(TimePoint now) { work_since_ = now; }
    // At the end of a poll.
    void polled(TimePoint now, bool news) {
        idle_ = news ? 0 : idle_ + 1;
        last_poll_end_ = now;
    }
    void start(TimePoint now) { work_since_ = last_poll_end_ = now; }

  private:
    int idle_ = 0;
    TimePoint work_since_{}, last_poll_end_{};
};

}  // namespace pc::term
