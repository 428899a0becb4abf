#include <vector>

#include "platform/pc/pc_fixture.h"

namespace {

// Records what the host is told to play.
struct SpeakerHost : pc::ScriptHost {
    std::vector<uint32_t> played;
    void speaker(uint32_t frequency) override { played.push_back(frequency); }
};

struct SpeakerTest : ::testing::Test {
    SpeakerHost host;
    void SetUp() override { pc::reset(pc::Config{}, host); }
    void TearDown() override { pc::shutdown(); }
};

// What a program does to start a tone: gate on, then the divisor, low byte first.
void tone(uint32_t frequency) {
    const uint8_t gate = pc::port_in(0x61);
    if (frequency == 0) {
        pc::port_out(0x61, gate & ~0x03);
        return;
    }
    pc::port_out(0x61, gate | 0x03);
    pc::port_out(0x43, 0xB6);
    const uint32_t divisor = 1193180 / frequency;
    pc::port_out(0x42, divisor & 0xFF);
    pc::port_out(0x42, (divisor >> 8) & 0xFF);
}

TEST_F(SpeakerTest, ToneSequenceGivesOneEntryAt200HzThenOff) {
    const uint32_t now = host.now();
    tone(200);
    uint32_t ticks = 0;
    pc::bios_get_ticks(&ticks);  // any other service publishes the change
    tone(0);
    const auto& log = pc::tone_log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].frequency, 200u);
    EXPECT_EQ(log[0].tick, now);
    EXPECT_EQ(log[1].frequency, 0u);
    EXPECT_EQ(host.played, (std::vector<uint32_t>{200, 0}));
}

TEST_F(SpeakerTest, RepeatedStatesGiveNoEntries) {
    tone(0);
    EXPECT_TRUE(pc::tone_log().empty());
    tone(440);
    EXPECT_EQ(pc::speaker_frequency(), 440u);
    tone(440);
    EXPECT_EQ(pc::tone_log().size(), 1u);
    tone(0);
    pc::tone_log();
    tone(0);
    EXPECT_EQ(pc::tone_log().size(), 2u);
    pc::tone_log_clear();
    EXPECT_TRUE(pc::tone_log().empty());
    EXPECT_EQ(host.played, (std::vector<uint32_t>{440, 0}));
}

TEST_F(SpeakerTest, GateBitsAndDivisorRules) {
    pc::port_out(0x43, 0xB6);
    pc::port_out(0x42, 0);
    pc::port_out(0x42, 0);     // 0 counts as 65536
    pc::port_out(0x61, 0x01);  // gate without data: silent
    EXPECT_EQ(pc::speaker_frequency(), 0u);
    pc::port_out(0x61, 0x03);
    EXPECT_EQ(pc::speaker_frequency(), 18u);
    EXPECT_EQ(pc::port_in(0x61), 0x03);

    pc::port_out(0x43, 0x96);  // channel 2, low byte only
    pc::port_out(0x42, 100);
    EXPECT_EQ(pc::speaker_frequency(), 11931u);
    pc::port_out(0x43, 0x36);  // channel 0 (the clock): not the speaker
    pc::port_out(0x42, 200);
    EXPECT_EQ(pc::speaker_frequency(), 5965u);
    pc::port_out(0x43, 0xB6);
    pc::port_out(0x42, 0x4D);  // low byte alone does not load the count yet
    EXPECT_EQ(pc::speaker_frequency(), 5965u);
    pc::port_out(0x42, 0x17);
    EXPECT_EQ(pc::speaker_frequency(), 200u);
    EXPECT_EQ(pc::port_in(0x42), 0x4D);
    EXPECT_EQ(pc::port_in(0x42), 0x17);
}

TEST_F(SpeakerTest, ShutdownSilencesAToneLeftOn) {
    tone(1000);
    EXPECT_EQ(pc::speaker_frequency(), 1000u);
    pc::shutdown();
    EXPECT_EQ(host.played, (std::vector<uint32_t>{1000, 0}));
    pc::reset(pc::Config{}, host);
}

}  // namespace
