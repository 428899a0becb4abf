/*
 * Checks the allocator's fault injection and its count of live blocks. Tests compare that count
 * with its value at their start, and switch a lasting fault off before they end, since the state
 * is shared.
 */
#include "platform/pc/memory.h"

#include <gtest/gtest.h>

namespace {

TEST(MemoryTest, TheNthAllocationFailsOnceAndLiveBlocksAreCounted) {
    const long live = pc::mem_live_blocks();
    // Counted from this call: a and b succeed, c is the third and fails, d succeeds again. That
    // leaves three live blocks.
    pc::mem_fail_nth(3);
    void* a = pc::mem_alloc(10);
    void* b = pc::mem_alloc(0);  // a zero-byte block is still a block
    void* c = pc::mem_alloc(10);
    void* d = pc::mem_alloc(10);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(d, nullptr);
    EXPECT_EQ(pc::mem_live_blocks(), live + 3);
    pc::mem_free(a);
    pc::mem_free(b);
    pc::mem_free(c);  // nullptr is allowed and counts nothing
    pc::mem_free(d);
    EXPECT_EQ(pc::mem_live_blocks(), live);
}

TEST(MemoryTest, ZeroSwitchesThePendingFaultOff) {
    pc::mem_fail_nth(1);
    pc::mem_fail_nth(0);
    void* a = pc::mem_alloc(4);
    EXPECT_NE(a, nullptr);
    pc::mem_free(a);
    // Armed again, the fault hits the next allocation once and is then spent.
    pc::mem_fail_nth(1);
    EXPECT_EQ(pc::mem_alloc(4), nullptr);
    void* b = pc::mem_alloc(4);
    EXPECT_NE(b, nullptr);
    pc::mem_free(b);
}

TEST(MemoryTest, FromTheNthAllocationOnEveryOneFailsUntilSwitchedOff) {
    const long live = pc::mem_live_blocks();
    pc::mem_fail_from(2);
    void* a = pc::mem_alloc(8);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(pc::mem_alloc(8), nullptr);
    EXPECT_EQ(pc::mem_alloc(8), nullptr);
    pc::mem_free(a);
    EXPECT_EQ(pc::mem_alloc(8), nullptr);  // freeing does not end it
    pc::mem_fail_from(0);
    void* b = pc::mem_alloc(8);
    EXPECT_NE(b, nullptr);
    pc::mem_free(b);
    EXPECT_EQ(pc::mem_live_blocks(), live);
}

}  // namespace
