#include "platform/pc/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/pc/pc.h"

namespace {

TEST(MemoryTest, TheNthAllocationFailsOnceAndLiveBlocksAreCounted) {
    const long live = pc::mem_live_blocks();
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

// The limit in force for a test, put back afterwards.
struct MemoryLimitTest : ::testing::Test {
    ~MemoryLimitTest() override { pc::mem_set_limit(pc::default_heap_limit()); }
};

TEST_F(MemoryLimitTest, EachBlockCostsWhatTheAllocatorKeepsOfTheLimit) {
    // glibc's chunks on 64 bits: the request and an 8-byte header in 16-byte steps, 32 at least.
    const struct {
        std::size_t request, cost;
    } cases[] = {{0, 32},  {1, 32},  {24, 32},     {25, 48},
                 {40, 48}, {41, 64}, {1000, 1008}, {4096, 4112}};
    pc::mem_set_limit(SIZE_MAX);
    for (const auto& c : cases) {
        const std::size_t before = pc::mem_used();
        void* block = pc::mem_alloc(c.request);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(pc::mem_used() - before, c.cost) << c.request;
        pc::mem_free(block);
        EXPECT_EQ(pc::mem_used(), before) << c.request;
    }
}

TEST_F(MemoryLimitTest, AnAllocationThatWouldPassTheLimitFailsAsAnyOther) {
    const long live = pc::mem_live_blocks();
    pc::mem_set_limit(pc::mem_used() + 10 * 32);
    std::vector<void*> blocks;
    for (int i = 0; i < 10; ++i) {
        blocks.push_back(pc::mem_alloc(1));
        ASSERT_NE(blocks.back(), nullptr) << i;
    }
    EXPECT_EQ(pc::mem_alloc(1), nullptr);
    EXPECT_EQ(pc::mem_alloc(SIZE_MAX), nullptr);  // no overflow into a small cost
    EXPECT_EQ(pc::mem_live_blocks(), live + 10);
    // A freed block makes room for one of its size, not for a larger one.
    pc::mem_free(blocks.back());
    EXPECT_EQ(pc::mem_alloc(25), nullptr);
    blocks.back() = pc::mem_alloc(24);
    EXPECT_NE(blocks.back(), nullptr);
    // Lowered below what is taken: the blocks stay, and freeing them works as before.
    pc::mem_set_limit(0);
    EXPECT_EQ(pc::mem_alloc(0), nullptr);
    for (void* b : blocks)
        pc::mem_free(b);
    EXPECT_EQ(pc::mem_live_blocks(), live);
}

}  // namespace
