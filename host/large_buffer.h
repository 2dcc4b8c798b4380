// Memory for the host's photographs (document planes, delivered rows): large blocks are
// mapped on their own, 2 MiB-aligned, and go straight back to the system when freed.
// Contents are left uninitialised; callers write every byte they read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kxhost {

// Throws std::bad_alloc when memory runs out. A size of 0 gives a valid, unusable block.
void* AllocateLargeBuffer(size_t bytes);
// p from AllocateLargeBuffer(bytes) with the same bytes; accepts NULL.
void FreeLargeBuffer(void* p, size_t bytes) noexcept;

// Test hook: the k-th allocation from now (1 = the next) throws std::bad_alloc as if memory
// had run out; 0 disarms. Thread-safe.
void FailLargeBufferAt(int64_t k);

struct LargeBufferDeleter {
  size_t bytes = 0;
  void operator()(void* p) const noexcept { FreeLargeBuffer(p, bytes); }
};

}  // namespace kxhost
