// The library's allocations: plain malloc/free, and arenas of mapped blocks, countable and
// breakable for tests, and bounded by the heap's limit.
#include "platform/pc/memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/pc/pc.h"

namespace pc {

namespace {

long g_fail_countdown = 0;
long g_exhaust_countdown = 0;  // counts down to the allocation from which all fail
bool g_exhausted = false;
long g_live = 0;
// Until a machine sets its own, the default (no dynamic initialiser: an allocation may come
// before this file's globals are set up).
bool g_limit_set = false;
std::size_t g_limit = 0;
std::size_t g_used = 0;

// What a block really takes, so that the limit bounds the process's memory: a glibc chunk is
// the request and an 8-byte size header, rounded up to 16 bytes, at least 32. Counted from
// malloc_usable_size (the chunk less its header; the bare request under a sanitizer), so that a
// block costs the same when it is allocated and when it is freed.
constexpr std::size_t kHeader = 8, kGranule = 16, kMinChunk = 32;
std::size_t cost(std::size_t usable) {
    return std::max(kMinChunk, (usable + kHeader + kGranule - 1) & ~(kGranule - 1));
}

std::size_t limit() {
    return g_limit_set ? g_limit : default_heap_limit();
}

// Whether the allocation now asked for is made to fail; each allocation asks once.
bool made_to_fail() {
    if (g_exhaust_countdown > 0 && --g_exhaust_countdown == 0) g_exhausted = true;
    const bool nth = g_fail_countdown > 0 && --g_fail_countdown == 0;
    return nth || g_exhausted;
}

bool fits(std::size_t cost) {
    const std::size_t room = limit();
    return cost <= room && g_used <= room - cost;
}

std::size_t block_size(std::size_t block) {
    return block == 0 ? kArenaFirstBlock : kArenaBlock;
}

// A block of the arena: the first as it comes, the others at a multiple of their size, so that
// the kernel can back them with huge pages (a fault and a free per 2 MB, not per 4 KB).
char* map_block(std::size_t block) {
    const std::size_t size = block_size(block);
    constexpr int kProt = PROT_READ | PROT_WRITE, kFlags = MAP_PRIVATE | MAP_ANONYMOUS;
    if (block == 0) {
        void* p = ::mmap(nullptr, size, kProt, kFlags, -1, 0);
        return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
    }
    void* p = ::mmap(nullptr, 2 * size, kProt, kFlags, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = (start + size - 1) & ~(uintptr_t{size} - 1);
    if (aligned > start) ::munmap(p, aligned - start);
    if (const uintptr_t end = aligned + size; end < start + 2 * size)
        ::munmap(reinterpret_cast<void*>(end), start + 2 * size - end);
    auto* b = reinterpret_cast<char*>(aligned);
    ::madvise(b, size, MADV_HUGEPAGE);  // a hint: without it the block has small pages
    return b;
}

}  // namespace

std::size_t default_heap_limit() {
    static const std::size_t bytes = [] {
        constexpr std::size_t most = std::size_t{256} << 20;
        const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
        if (pages <= 0 || page <= 0) return most;
        return std::min(most, static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(page));
    }();
    return bytes;
}

void* mem_alloc(std::size_t size) {
    if (made_to_fail()) return nullptr;
    // malloc(0) may give nullptr, which a caller would take for "out of memory".
    if (size == 0) size = 1;
    if (size > limit() || !fits(cost(size))) return nullptr;
    void* block = std::malloc(size);
    if (block == nullptr) return nullptr;
    const std::size_t taken = cost(::malloc_usable_size(block));
    if (!fits(taken)) {
        std::free(block);
        return nullptr;
    }
    g_used += taken;
    ++g_live;
    return block;
}

void mem_free(void* block) {
    if (block == nullptr) return;
    g_used -= cost(::malloc_usable_size(block));
    std::free(block);
    --g_live;
}

void mem_fail_nth(long n) {
    g_fail_countdown = n < 0 ? 0 : n;
}

void mem_fail_from(long n) {
    g_exhaust_countdown = n < 0 ? 0 : n;
    g_exhausted = false;
}

long mem_live_blocks() {
    return g_live;
}

void mem_set_limit(std::size_t bytes) {
    g_limit = bytes;
    g_limit_set = true;
}

std::size_t mem_used() {
    return g_used;
}

namespace {

uint32_t carve(MemArena& a, std::size_t size, std::size_t align) {
    if (made_to_fail() || size > kArenaBlock) return 0;
    // In the current block, or at the start of the next, the rest of this one lost.
    std::size_t block = a.current;
    std::size_t at = (a.free + align - 1) & ~(align - 1);
    std::size_t cost = at - a.free + size;
    if (a.mapped == 0) {
        at = 0;
    } else if (at + size > block_size(block)) {
        ++block;
        cost = block_size(a.current) - a.free + size;
        at = 0;
    }
    if (block >= kArenaBlocks || !fits(cost)) return 0;
    if (block == a.mapped) {
        char* b = map_block(block);
        if (b == nullptr) return 0;
        a.blocks[a.mapped++] = b;
    }
    a.current = block;
    a.free = at + size;
    a.charged += cost;
    a.lastCost = cost;
    g_used += cost;
    ++a.pieces;
    ++g_live;
    a.last = static_cast<uint32_t>(((block + 1) << kArenaOffsetBits) | at);
    return a.last;
}

}  // namespace

uint32_t mem_arena_alloc(MemArena& a, std::size_t size, std::size_t align) {
    return carve(a, size, align);
}

bool mem_arena_alloc_pair(MemArena& a, ArenaPiece first, ArenaPiece second, uint32_t refs[2]) {
    // Both in the current block and no failure to come: as the two calls would, in one go.
    const bool armed = g_fail_countdown > 0 || g_exhaust_countdown > 0 || g_exhausted;
    const std::size_t at = (a.free + first.align - 1) & ~(first.align - 1);
    const std::size_t second_at = (at + first.size + second.align - 1) & ~(second.align - 1);
    const std::size_t end = second_at + second.size;
    if (!armed && a.mapped > 0 && end <= block_size(a.current) && fits(end - a.free)) {
        const auto base = static_cast<uint32_t>((a.current + 1) << kArenaOffsetBits);
        refs[0] = base | static_cast<uint32_t>(at);
        refs[1] = base | static_cast<uint32_t>(second_at);
        a.charged += end - a.free;
        g_used += end - a.free;
        a.lastCost = end - (at + first.size);
        a.free = end;
        a.pieces += 2;
        g_live += 2;
        a.last = refs[1];
        return true;
    }
    refs[0] = carve(a, first.size, first.align);
    if (refs[0] == 0) return false;
    refs[1] = carve(a, second.size, second.align);
    if (refs[1] != 0) return true;
    mem_arena_give_back(a, refs[0]);
    return false;
}

void mem_arena_give_back(MemArena& a, uint32_t ref) {
    if (ref == 0 || ref != a.last) return;
    // Where the piece began tells where the free part was: before its padding in its block,
    // or (at the start of a block) the lost rest of the block before. A block mapped for the
    // piece stays for the next.
    const std::size_t at = ref & ((uint32_t{1} << kArenaOffsetBits) - 1);
    if (at != 0) {
        a.free -= a.lastCost;
    } else if (a.current == 0) {
        a.free = 0;
    } else {
        const std::size_t rest = a.lastCost - a.free;
        --a.current;
        a.free = block_size(a.current) - rest;
    }
    a.charged -= a.lastCost;
    g_used -= a.lastCost;
    a.last = 0;
    --a.pieces;
    --g_live;
}

void mem_arena_free(MemArena& a) {
    for (std::size_t i = 0; i < a.mapped; ++i)
        ::munmap(a.blocks[i], block_size(i));
    g_used -= a.charged;
    g_live -= a.pieces;
    a = MemArena{};
}

}  // namespace pc
