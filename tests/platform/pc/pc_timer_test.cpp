#include <string>

#include "platform/pc/pc_fixture.h"

namespace {

// A clock the test sets by hand.
struct ClockHost : pc::ScriptHost {
    uint64_t now = 0;
    uint64_t clock() override { return now; }
};

TEST(TimerTest, TicksOfTheDayAndTheMidnightFlagOnceAfterEachWrap) {
    constexpr uint64_t day = pc::kTicksPerDay;
    ClockHost host;
    host.now = 3 * day + day - 1;  // the last tick of day 3
    pc::reset(pc::Config{}, host);
    uint32_t ticks = 0;
    EXPECT_EQ(pc::bios_get_ticks(&ticks), 0);
    EXPECT_EQ(ticks, day - 1);
    host.now += 2;
    EXPECT_NE(pc::bios_get_ticks(&ticks), 0);
    EXPECT_EQ(ticks, 1u);
    EXPECT_EQ(pc::bios_get_ticks(&ticks), 0);  // cleared by the read
    host.now += 2 * day;                       // two midnights unread: one flag
    EXPECT_NE(pc::bios_get_ticks(&ticks), 0);
    EXPECT_EQ(ticks, 1u);
    EXPECT_EQ(pc::bios_get_ticks(nullptr), 0);
    host.now -= day;  // a clock set back is no midnight
    EXPECT_EQ(pc::bios_get_ticks(&ticks), 0);
    host.now += day;
    EXPECT_NE(pc::bios_get_ticks(&ticks), 0);
    pc::shutdown();
}

TEST(TimerTest, ResetStartsTheFlagFromTheCurrentDay) {
    ClockHost host;
    host.now = 5 * uint64_t{pc::kTicksPerDay} + 100;
    pc::reset(pc::Config{}, host);
    uint32_t ticks = 0;
    EXPECT_EQ(pc::bios_get_ticks(&ticks), 0);
    EXPECT_EQ(ticks, 100u);
    pc::shutdown();
}

TEST(EquipmentTest, FloppyCountAndVideoFromTheConfiguration) {
    struct Case {
        const char* drives;  // letters mapped
        bool mono;
        uint16_t word;
    };
    // Bit 0: floppy drives present; bits 6-7: their number less one, counted up to the
    // highest mapped floppy letter (B: alone: two, A: without a diskette).
    const Case cases[] = {
        {"", false, 0x0020},   {"C", false, 0x0020},  {"A", false, 0x0021}, {"B", false, 0x0061},
        {"AB", false, 0x0061}, {"ABC", true, 0x0071}, {"BC", true, 0x0071}, {"", true, 0x0030},
    };
    pc::ScriptHost host;
    for (const Case& c : cases) {
        pc::Config config;
        config.mono = c.mono;
        for (const char* d = c.drives; *d; ++d)
            config.drives[*d - 'A'] = ::testing::TempDir();
        pc::reset(config, host);
        EXPECT_EQ(pc::bios_equipment(), c.word) << c.drives << " mono " << c.mono;
        pc::shutdown();
    }
}

}  // namespace
