// Memory for the host's photographs (document planes, delivered rows): large blocks are
// mapped on their own with huge pages requested where the system offers them, so that the
// first write of a 100-megapixel document does not take a fault for every 4 KiB. Contents are
// left uninitialised; callers write every byte they read.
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
