#include "platform/pc/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/pc/pc.h"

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

// ---------------------------------------------------------------------------------------------
// Arenas

// A reference names its block (from 1) in the top 11 bits and the offset in the low 21.
uint32_t blockOf(uint32_t ref) {
    return ref >> 21;
}
uint32_t offsetOf(uint32_t ref) {
    return ref & 0x1FFFFF;
}

// Pieces are allocations for the hook and the live count, cost the limit their bytes with the
// padding before them, keep what is written into them across blocks, and go all at once.
TEST_F(MemoryLimitTest, ArenaPiecesAreAllocationsCarvedInOrderAndFreedWhole) {
    pc::mem_set_limit(SIZE_MAX);
    const long live = pc::mem_live_blocks();
    const std::size_t used = pc::mem_used();
    auto arena = std::make_unique<pc::MemArena>();
    const uint32_t a = pc::mem_arena_alloc(*arena, 5, 1);
    const uint32_t b = pc::mem_arena_alloc(*arena, 12, 4);
    EXPECT_EQ(blockOf(a), 1u);
    EXPECT_EQ(offsetOf(a), 0u);
    EXPECT_EQ(offsetOf(b), 8u);
    EXPECT_EQ(pc::mem_used() - used, 20u);
    EXPECT_EQ(pc::mem_live_blocks(), live + 2);
    // The third allocation from now fails, whichever kind it is.
    pc::mem_fail_nth(3);
    void* plain = pc::mem_alloc(8);
    EXPECT_NE(pc::mem_arena_alloc(*arena, 1, 1), 0u);
    EXPECT_EQ(pc::mem_arena_alloc(*arena, 1, 1), 0u);
    pc::mem_free(plain);
    EXPECT_EQ(pc::mem_live_blocks(), live + 3);
    // Some 5 MB in pieces of 1000, each filled with its number: three blocks and more.
    std::vector<uint32_t> refs;
    for (int i = 0; i < 5000; ++i) {
        const uint32_t r = pc::mem_arena_alloc(*arena, 1000, 8);
        ASSERT_NE(r, 0u) << i;
        std::memset(pc::mem_arena_at(*arena, r), i & 0xFF, 1000);
        refs.push_back(r);
    }
    EXPECT_EQ(blockOf(refs.back()), 4u);
    for (int i = 0; i < 5000; ++i) {
        const auto* p = static_cast<const unsigned char*>(pc::mem_arena_at(*arena, refs[i]));
        ASSERT_TRUE(p[0] == (i & 0xFF) && p[999] == (i & 0xFF)) << i;
    }
    pc::mem_arena_free(*arena);
    EXPECT_EQ(pc::mem_live_blocks(), live);
    EXPECT_EQ(pc::mem_used(), used);
    // Freed, it starts again at its first block.
    EXPECT_EQ(pc::mem_arena_alloc(*arena, 3, 1), a);
    pc::mem_arena_free(*arena);
}

// A piece that does not fit into the rest of its block starts the next, the rest counted as
// taken; one that fits exactly ends the block. Given back, a piece leaves the arena as it was.
TEST_F(MemoryLimitTest, ArenaBlockBoundaries) {
    pc::mem_set_limit(SIZE_MAX);
    const long live = pc::mem_live_blocks();
    const std::size_t used = pc::mem_used();
    auto arena = std::make_unique<pc::MemArena>();
    ASSERT_NE(pc::mem_arena_alloc(*arena, 60000, 1), 0u);
    const uint32_t over = pc::mem_arena_alloc(*arena, 8000, 1);
    EXPECT_EQ(blockOf(over), 2u);
    EXPECT_EQ(offsetOf(over), 0u);
    EXPECT_EQ(pc::mem_used() - used, 65536u + 8000u);
    pc::mem_arena_give_back(*arena, over);
    EXPECT_EQ(pc::mem_used() - used, 60000u);
    EXPECT_EQ(pc::mem_live_blocks(), live + 1);
    // The rest of the first block is there again: 5536 bytes exactly.
    const uint32_t rest = pc::mem_arena_alloc(*arena, 5536, 1);
    EXPECT_EQ(blockOf(rest), 1u);
    EXPECT_EQ(offsetOf(rest), 60000u);
    const uint32_t next = pc::mem_arena_alloc(*arena, 1, 1);
    EXPECT_EQ(blockOf(next), 2u);
    EXPECT_EQ(offsetOf(next), 0u);
    // Given back in the middle of a block, with the padding before it.
    const uint32_t aligned = pc::mem_arena_alloc(*arena, 12, 4);
    EXPECT_EQ(offsetOf(aligned), 4u);
    pc::mem_arena_give_back(*arena, next);  // not the last piece: nothing happens
    pc::mem_arena_give_back(*arena, aligned);
    EXPECT_EQ(pc::mem_used() - used, 65536u + 1u);
    EXPECT_EQ(pc::mem_arena_alloc(*arena, 2, 1), next + 1);
    // A whole block is a piece; more than one is none.
    EXPECT_EQ(offsetOf(pc::mem_arena_alloc(*arena, pc::kArenaBlock, 1)), 0u);
    EXPECT_EQ(pc::mem_arena_alloc(*arena, pc::kArenaBlock + 1, 1), 0u);
    EXPECT_EQ(pc::mem_live_blocks(), live + 5);
    pc::mem_arena_free(*arena);
    EXPECT_EQ(pc::mem_live_blocks(), live);
    EXPECT_EQ(pc::mem_used(), used);
}

// A pair of pieces is carved, costs and fails as the two single pieces one after the other
// would, the first given back when the second cannot be had: across the first block's end,
// with padding, the n-th allocation made to fail, and up to the limit. Given back, the second
// leaves the arena as a single piece does.
TEST_F(MemoryLimitTest, ArenaPairsAreTheirTwoPiecesInOrder) {
    struct Step {
        uint32_t first, second;
        std::size_t used;
        long live;
        bool operator==(const Step&) const = default;
    };
    const std::size_t used = pc::mem_used();
    const auto run = [&](bool pairs) {
        pc::mem_set_limit(used + 200000);
        const long live = pc::mem_live_blocks();
        auto arena = std::make_unique<pc::MemArena>();
        std::vector<Step> trace;
        for (int i = 0; i < 3000; ++i) {
            pc::ArenaPiece a{1 + static_cast<std::size_t>(i * 37 % 255), i % 5 == 0 ? 8u : 1u};
            pc::ArenaPiece b{12, i % 3 == 0 ? 16u : 4u};
            // The second piece of the second step does not fit into the first block.
            if (i == 0) {
                a = {65478, 1};
                b = {12, 4};
            }
            if (i == 100 || i == 300) pc::mem_fail_nth(2);  // the second of this step
            if (i == 200) pc::mem_fail_nth(1);              // the first
            uint32_t refs[2] = {0, 0};
            if (pairs) {
                if (!pc::mem_arena_alloc_pair(*arena, a, b, refs)) refs[0] = refs[1] = 0;
            } else if ((refs[0] = pc::mem_arena_alloc(*arena, a.size, a.align)) != 0) {
                refs[1] = pc::mem_arena_alloc(*arena, b.size, b.align);
                if (refs[1] == 0) {
                    pc::mem_arena_give_back(*arena, refs[0]);
                    refs[0] = 0;
                }
            }
            if (i == 700) pc::mem_arena_give_back(*arena, refs[1]);
            trace.push_back(
                {refs[0], refs[1], pc::mem_used() - used, pc::mem_live_blocks() - live});
        }
        pc::mem_arena_free(*arena);
        EXPECT_EQ(pc::mem_live_blocks(), live);
        EXPECT_EQ(pc::mem_used(), used);
        return trace;
    };
    const std::vector<Step> pairs = run(true), singles = run(false);
    ASSERT_EQ(pairs.size(), singles.size());
    for (std::size_t i = 0; i < pairs.size(); ++i)
        ASSERT_EQ(pairs[i], singles[i]) << "step " << i;
    // The sequence reaches what it is meant to: a pair split by the first block's end, the
    // failures made, and the limit.
    EXPECT_EQ(blockOf(pairs[1].first), 1u);
    EXPECT_EQ(blockOf(pairs[1].second), 2u);
    for (const int i : {100, 200, 300}) {
        EXPECT_EQ(pairs[i].first, 0u) << i;
        EXPECT_NE(pairs[i + 1].first, 0u) << i;
    }
    EXPECT_EQ(pairs.back().first, 0u);
    EXPECT_GT(pairs.back().used, 199000u);
}

// The limit bounds the pieces as it bounds other blocks.
TEST_F(MemoryLimitTest, ArenaPiecesStopAtTheLimit) {
    const std::size_t used = pc::mem_used();
    pc::mem_set_limit(used + 1000);
    auto arena = std::make_unique<pc::MemArena>();
    for (int i = 0; i < 10; ++i)
        ASSERT_NE(pc::mem_arena_alloc(*arena, 100, 1), 0u) << i;
    EXPECT_EQ(pc::mem_arena_alloc(*arena, 1, 1), 0u);
    EXPECT_EQ(pc::mem_used(), used + 1000);
    pc::mem_arena_free(*arena);
    EXPECT_NE(pc::mem_arena_alloc(*arena, 1000, 1), 0u);
    pc::mem_arena_free(*arena);
}

}  // namespace
