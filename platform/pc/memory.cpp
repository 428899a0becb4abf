// The library's allocations: plain malloc/free, countable and breakable for tests.
#include "platform/pc/memory.h"

#include <cstdlib>

namespace pc {

namespace {

long g_fail_countdown = 0;
long g_exhaust_countdown = 0;  // counts down to the allocation from which all fail
bool g_exhausted = false;
long g_live = 0;

}  // namespace

void* mem_alloc(std::size_t size) {
    if (g_exhaust_countdown > 0 && --g_exhaust_countdown == 0) g_exhausted = true;
    const bool nth = g_fail_countdown > 0 && --g_fail_countdown == 0;
    if (nth || g_exhausted) return nullptr;
    // malloc(0) may give nullptr, which a caller would take for "out of memory".
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) ++g_live;
    return block;
}

void mem_free(void* block) {
    if (block == nullptr) return;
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

}  // namespace pc
