/*
 * Checks the keyboard of the emulated machine: a ring of sixteen keystrokes filled by key_push()
 * and emptied by bios_key_read(), and the shift byte beside it. Each keystroke is a word with the
 * scan code above the character, so "a" is 0x1E61.
 */
#include "platform/pc/pc_fixture.h"

namespace {

using KeyboardTest = PcTest;

TEST_F(KeyboardTest, BufferHoldsSixteenKeystrokesInOrder) {
    for (int i = 0; i < pc::kKeyBufferSize; ++i) {
        ASSERT_TRUE(pc::key_push(static_cast<uint16_t>(0x1E00 + i))) << i;
    }
    // A full buffer refuses the new key and keeps the old ones, as the reads below show.
    EXPECT_FALSE(pc::key_push(0x3B00));
    EXPECT_EQ(pc::key_waiting_count(), 16);
    uint16_t key = 0;
    ASSERT_TRUE(pc::bios_key_peek(&key));
    EXPECT_EQ(key, 0x1E00);
    EXPECT_EQ(pc::key_waiting_count(), 16);  // peeking leaves it
    EXPECT_EQ(pc::bios_key_read(), 0x1E00);
    EXPECT_TRUE(pc::key_push(0x3B00));  // the freed slot is used again (ring wraps)
    for (int i = 1; i < pc::kKeyBufferSize; ++i) {
        ASSERT_EQ(pc::bios_key_read(), 0x1E00 + i) << i;
    }
    EXPECT_EQ(pc::bios_key_read(), 0x3B00);
    EXPECT_FALSE(pc::bios_key_peek(&key));
    EXPECT_EQ(pc::key_waiting_count(), 0);
}

TEST_F(KeyboardTest, ReadWaitsThroughTheHostUntilAKeyArrives) {
    host.key("F10").key("a");
    const uint64_t polls = host.polls();
    EXPECT_EQ(pc::bios_key_read(), 0x4400);
    EXPECT_GE(host.polls() - polls, uint64_t{pc::ScriptHost::kIdlePolls});
    EXPECT_EQ(pc::bios_key_read(), 0x1E61);
    // With the script used up, waiting ends in an exception instead of going on forever.
    EXPECT_THROW(pc::bios_key_read(), pc::ScriptEnd);
}

TEST_F(KeyboardTest, ShiftByteAsTheHostSetsIt) {
    EXPECT_EQ(pc::bios_shift_state(), 0);
    pc::key_set_shift(pc::kShiftAlt | pc::kShiftLeft);
    EXPECT_EQ(pc::bios_shift_state(), 0x0A);
    pc::Config again = config;
    Restart(again);
    EXPECT_EQ(pc::bios_shift_state(), 0);
    EXPECT_EQ(pc::key_waiting_count(), 0);
}

}  // namespace
