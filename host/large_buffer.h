// Memory for the host's photographs (document planes, delivered rows): large blocks are
// mapped on their own, 2 MiB-aligned, and go straight back to the system when freed.
// Contents are left uninitialised; callers write every byte they read.
#pragma once

#include <cstddef>

namespace kxhost {

// Throws std::bad_alloc when memory runs out. A size of 0 gives a valid, unusable block.
void* AllocateLargeBuffer(size_t bytes);
// p from AllocateLargeBuffer(bytes) with the same bytes; accepts NULL.
void FreeLargeBuffer(void* p, size_t bytes) noexcept;

struct LargeBufferDeleter {
  size_t bytes = 0;
  void operator()(void* p) const noexcept { FreeLargeBuffer(p, bytes); }
};

}  // namespace kxhost
