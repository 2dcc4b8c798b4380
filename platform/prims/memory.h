// Plane and byte allocators. Planes are 64-byte aligned and their row step is the row size
// in bytes rounded up to a multiple of 64, so every row starts aligned and may be read and
// written four floats at a time up to its padded end.
#pragma once

#include <cstdint>

#include "platform/prims/types.h"

// NULL with *step = 0 when a size is not positive, when step x height does not fit a signed
// 32-bit byte count, or when memory runs out.
float* AllocPlane32f(int32_t width, int32_t height, int32_t* step);
uint8_t* AllocPlane8u(int32_t width, int32_t height, int32_t* step);
uint16_t* AllocPlane16u(int32_t width, int32_t height, int32_t* step);
// Three-channel interleaved float image (row step = 12 x width rounded up to 64).
float* AllocPlane32fC3(int32_t width, int32_t height, int32_t* step);
// Accepts NULL.
void FreePlane(void* plane);

// Work buffers, 64-byte aligned; NULL when size is not positive or memory runs out.
uint8_t* AllocBytes(int32_t size);
void FreeBytes(void* bytes);  // accepts NULL
// Fills len bytes with value; refuses NULL (-8) and len < 1 (-6).
IppStatus FillBytes(uint8_t value, uint8_t* dst, int32_t len);

// While one of these lives, large blocks that are freed are kept for the next allocations of
// about their size instead of going back to the system; when the last one ends they all go
// back. A filter holds one for the length of a run, so the run's later planes find their
// memory already mapped and the host's process keeps nothing between runs. Thread-safe; the
// scopes of runs on several threads share one pool.
class PrimsRunMemory {
 public:
  PrimsRunMemory();
  ~PrimsRunMemory();
  PrimsRunMemory(const PrimsRunMemory&) = delete;
  PrimsRunMemory& operator=(const PrimsRunMemory&) = delete;
};
// Bytes freed and kept for reuse now (0 once no run is open).
int64_t PrimsPooledBytes();

// Test hook: the k-th allocation from now (1 = the next one, counting every allocator above)
// fails as if memory had run out. 0 disarms it. Thread-safe.
void PrimsFailAllocationAt(int64_t k);
// Number of successful allocations not yet freed (plane and byte allocators together).
int64_t PrimsLiveAllocations();
