// The one allocation function of the library: tests can make the n-th allocation fail and see
// the fallback each caller takes, and count what is still allocated. The heap has a limit, as
// a PC's memory has: an allocation that would pass it fails as a made-up failure does.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

void* mem_alloc(std::size_t size);  // nullptr when out of memory (or made to fail)
void mem_free(void* block);         // nullptr is allowed

// The n-th allocation from now fails (1 = the next one); 0 switches the fault off.
void mem_fail_nth(long n);
// Memory used up: from the n-th allocation from now on every allocation fails, until
// mem_fail_from(0).
void mem_fail_from(long n);
// Blocks allocated and not yet freed.
long mem_live_blocks();

// The heap's limit in bytes (Config::heap_limit, set by the machine's reset). Blocks already
// allocated stay when it is lowered below what they take.
void mem_set_limit(std::size_t bytes);
// What the live blocks take of the limit: each as the allocator really keeps it, the request
// with its header, rounded up to the allocator's granule.
std::size_t mem_used();

// ---------------------------------------------------------------------------------------------
// Arenas

// A large document's memory: pieces carved in order out of large blocks, all given back at
// once. Each piece is one allocation as mem_alloc counts them (the n-th may be made to fail,
// it is a live block until the arena is freed) and costs the limit the bytes it takes of its
// block: its size, the padding to its alignment, and the rest of a block that it did not fit
// into. Blocks are mapped when a piece first needs one and unmapped whole, so freeing a
// document of millions of pieces costs a few calls. A piece is named by a 32-bit reference
// (0 is none): the block's number and the offset in it, so that links between pieces stay
// small. The first block is small (a short document stays small), the others are huge pages.
constexpr std::size_t kArenaFirstBlock = std::size_t{64} << 10;
constexpr std::size_t kArenaBlock = std::size_t{2} << 20;
constexpr unsigned kArenaOffsetBits = 21;  // kArenaBlock = 1 << 21
constexpr std::size_t kArenaBlocks = (std::size_t{1} << (32 - kArenaOffsetBits)) - 1;

struct MemArena {
    char* blocks[kArenaBlocks] = {};
    std::size_t mapped = 0;   // blocks[0 .. mapped) are mapped
    std::size_t current = 0;  // the block being carved, when mapped > 0
    std::size_t free = 0;     // its first free offset
    std::size_t charged = 0;  // what the pieces cost the limit
    long pieces = 0;
    uint32_t last = 0;         // the last piece, while it can be given back
    std::size_t lastCost = 0;  // what it cost
};

// A piece of size bytes (at most kArenaBlock) at a multiple of align (a power of two up to
// 4096); 0 when out of memory or made to fail.
uint32_t mem_arena_alloc(MemArena& arena, std::size_t size, std::size_t align);
// Two pieces, as mem_arena_alloc for the first and then the second carves them (each is one
// allocation); false, with neither taken, when either cannot be had.
struct ArenaPiece {
    std::size_t size, align;
};
bool mem_arena_alloc_pair(MemArena& arena, ArenaPiece first, ArenaPiece second, uint32_t refs[2]);
// Gives the last piece back when ref names it (a piece whose partner could not be had).
void mem_arena_give_back(MemArena& arena, uint32_t ref);
// Unmaps every block; every reference into the arena is void.
void mem_arena_free(MemArena& arena);

inline void* mem_arena_at(const MemArena& arena, uint32_t ref) {
    constexpr uint32_t offset = (uint32_t{1} << kArenaOffsetBits) - 1;
    return arena.blocks[(ref >> kArenaOffsetBits) - 1] + (ref & offset);
}

}  // namespace pc
