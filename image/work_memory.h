// Work memory of one operation, released when the operation ends, also when an exception
// passes. Taking it throws NO_MEMORY_ERROR when the allocator has none.
#pragma once

#include <cstdint>
#include <memory>

#include "image/no_memory_error.h"
#include "platform/prims/memory.h"

struct FreeBytesDeleter {
  void operator()(void* p) const { FreeBytes(p); }
};
struct FreePlaneDeleter {
  void operator()(void* p) const { FreePlane(p); }
};

using WorkBytes = std::unique_ptr<uint8_t[], FreeBytesDeleter>;
using WorkPlane = std::unique_ptr<float[], FreePlaneDeleter>;

inline WorkBytes TakeWorkBytes(int32_t size) {
  WorkBytes bytes(AllocBytes(size));
  if (!bytes) throw NO_MEMORY_ERROR{};
  return bytes;
}

// A three-channel interleaved float image; *step receives its row step.
inline WorkPlane TakeWorkPlaneC3(int32_t width, int32_t height, int32_t* step) {
  WorkPlane plane(AllocPlane32fC3(width, height, step));
  if (!plane) throw NO_MEMORY_ERROR{};
  return plane;
}
