#include "input/sound.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "input/pc_fixture.h"

namespace {

std::vector<std::pair<uint32_t, uint32_t>> toene() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const pc::ToneEvent& t : pc::tone_log())
        out.emplace_back(t.tick, t.frequency);
    return out;
}

TEST(WarningBeepTest, StartSettingsGive200HzForTwoTicksThenOff) {
    EXPECT_EQ(warnFrequenz, 200);
    EXPECT_EQ(warnDauer, 2);
    EXPECT_EQ(warnAktiv, 1);
    Maschine pc_(ohneMaus());
    const uint32_t t0 = pc_.host.now();
    Warnton();
    EXPECT_EQ(toene(), (std::vector<std::pair<uint32_t, uint32_t>>{{t0, 200}, {t0 + 2, 0}}));
    EXPECT_EQ(pc::speaker_frequency(), 0u);
    EXPECT_EQ(pc::port_in(0x61) & 0x03, 0);
}

TEST(SndTonTest, DivisorOfTheTimerClock) {
    Maschine pc_(ohneMaus());
    pc::port_out(0x61, 0x30);  // bits the speaker does not own stay as they are
    struct Fall {
        uint16_t hz;
        uint32_t klingt;
    };
    // 18 Hz needs a divisor beyond 16 bits: the timer gets its low 16 bits (66287 - 65536).
    for (const Fall f :
         {Fall{200, 1193180 / 5965}, Fall{1000, 1193180 / 1193}, Fall{18, 1193180 / 751}}) {
        SndTon(f.hz);
        EXPECT_EQ(pc::speaker_frequency(), f.klingt) << f.hz;
        EXPECT_EQ(pc::port_in(0x61), 0x33);
    }
    SndTon(0);
    EXPECT_EQ(pc::speaker_frequency(), 0u);
    EXPECT_EQ(pc::port_in(0x61), 0x30);
}

TEST(SndWartenTest, TicksSecondsAndNothing) {
    Maschine pc_(ohneMaus());
    struct Fall {
        uint16_t einheit, anzahl;
        uint32_t ticks;
    };
    for (const Fall f : {Fall{1, 0, 0}, Fall{0, 0, 0}, Fall{1, 1, 1}, Fall{1, 5, 5}, Fall{0, 1, 18},
                         Fall{0, 10, 182}}) {
        const uint32_t vorher = pc_.host.now();
        SndWarten(f.einheit, f.anzahl);
        EXPECT_EQ(pc_.host.now() - vorher, f.ticks) << f.einheit << " " << f.anzahl;
    }
}

TEST(SndWartenTest, AcrossMidnightEndsAfterTheWrap) {
    Maschine pc_(ohneMaus(), pc::kTicksPerDay - 1);
    SndWarten(1, 3);
    EXPECT_EQ(pc_.host.now(), 2u);
    uint32_t t = 0;
    EXPECT_EQ(SysTicks(&t), 0);  // the wait took the midnight flag itself
}

// A host whose clock jumps a few ticks at once, as when the process is stopped and resumed.
class SpringendeUhr : public pc::ScriptHost {
  public:
    SpringendeUhr(uint32_t start, uint32_t sprung) : ScriptHost(start), sprung_(sprung) {}
    uint64_t clock() override { return ScriptHost::clock() + (gesprungen_ ? sprung_ : 0); }
    void pump(pc::Poll poll) override {
        ScriptHost::pump(poll);
        // After the wait's first read of the count.
        if (poll == pc::Poll::Timer && ++timerAbfragen_ == 2) gesprungen_ = true;
    }

  private:
    uint32_t sprung_;
    bool gesprungen_ = false;
    int timerAbfragen_ = 0;
};

TEST(SndWartenTest, EndsWhenTheCountWrappedPastTheEndUnseen) {
    // The end lies before midnight; the clock jumps over both, so the count never shows the
    // end: the wait must not go on for a day.
    SpringendeUhr host(pc::kTicksPerDay - 3, 5);
    pc::Config config = ohneMaus();
    pc::reset(config, host);
    SndWarten(1, 2);
    uint32_t t = 0;
    SysTicks(&t);
    EXPECT_EQ(t, 2u);
    pc::shutdown();
}

// A host that sleeps as the terminal host does: at a poll of the clock the time jumps to the
// tick the program asked to be woken at; without one it stands still, and a wait that asked
// for none would never end.
class SchlafendeUhr : public pc::ScriptHost {
  public:
    explicit SchlafendeUhr(uint32_t start) : ScriptHost(start) {}
    uint64_t clock() override { return ScriptHost::clock() + geschlafen_; }
    void pump(pc::Poll poll) override {
        if (poll != pc::Poll::Timer) return ScriptHost::pump(poll);
        const auto wecken = pc::next_wake();
        if (!wecken || *wecken <= clock()) {
            if (++stehend_ > 1000) throw std::runtime_error("a wait asked for no wake-up");
            return;
        }
        ++schlaefe;
        geschlafen_ += *wecken - clock();
    }
    int schlaefe = 0;

  private:
    uint64_t geschlafen_ = 0;
    int stehend_ = 0;
};

TEST(SndWartenTest, AskToBeWokenAtTheirEndOnceAndNoLonger) {
    struct Fall {
        uint32_t start;
        uint16_t einheit, anzahl;
        uint32_t ende;  // ticks since midnight
    } faelle[] = {
        {1000, 1, 1, 1001},
        {1000, 1, 5, 1005},
        {1000, 0, 2, 1036},
        // Across midnight: woken at the end, where the midnight flag shows first.
        {pc::kTicksPerDay - 1, 1, 3, 2},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.start + f.anzahl);
        SchlafendeUhr host(f.start);
        pc::reset(ohneMaus(), host);
        SndWarten(f.einheit, f.anzahl);
        EXPECT_EQ(host.clock() % pc::kTicksPerDay, f.ende);
        EXPECT_EQ(host.schlaefe, 1);
        EXPECT_FALSE(pc::next_wake());
        pc::shutdown();
    }
}

}  // namespace
