// The library's allocations: plain malloc/free, countable and breakable for tests, and
// bounded by the heap's limit.
#include "platform/pc/memory.h"

#include <malloc.h>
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
    if (g_exhaust_countdown > 0 && --g_exhaust_countdown == 0) g_exhausted = true;
    const bool nth = g_fail_countdown > 0 && --g_fail_countdown == 0;
    if (nth || g_exhausted) return nullptr;
    // malloc(0) may give nullptr, which a caller would take for "out of memory".
    if (size == 0) size = 1;
    const std::size_t room = limit();
    if (size > room || g_used + cost(size) > room) return nullptr;
    void* block = std::malloc(size);
    if (block == nullptr) return nullptr;
    const std::size_t taken = cost(::malloc_usable_size(block));
    if (g_used + taken > room) {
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

}  // namespace pc
