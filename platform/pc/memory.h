// The one allocation function of the library: tests can make the n-th allocation fail and see
// the fallback each caller takes, and count what is still allocated. The heap has a limit, as
// a PC's memory has: an allocation that would pass it fails as a made-up failure does.
#pragma once

#include <cstddef>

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

}  // namespace pc
