#include "platform/prims/memory.h"

#include <atomic>
#include <cstdlib>
#ifdef _WIN32
#include <malloc.h>
#endif
#include <cstring>
#include <limits>

namespace {

constexpr int64_t kAlign = 64;

std::atomic<int64_t> g_failCountdown{0};
std::atomic<int64_t> g_live{0};

// True when the test hook says this allocation must fail.
bool InjectedFailure() {
  int64_t left = g_failCountdown.load(std::memory_order_relaxed);
  while (left > 0) {
    if (g_failCountdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
      return left == 1;
    }
  }
  return false;
}

// The C runtime's aligned blocks: Windows' runtime has no aligned_alloc, and its aligned
// blocks go back through their own free.
void* SystemAlignedAlloc(size_t bytes) {
#ifdef _WIN32
  return _aligned_malloc(bytes, kAlign);
#else
  return std::aligned_alloc(kAlign, bytes);
#endif
}
void SystemAlignedFree(void* p) {
#ifdef _WIN32
  _aligned_free(p);
#else
  std::free(p);
#endif
}

void* AlignedBlock(int64_t bytes) {
  if (InjectedFailure()) return nullptr;
  void* p = SystemAlignedAlloc(size_t((bytes + kAlign - 1) / kAlign * kAlign));
  if (p) g_live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void* AllocPlane(int32_t width, int32_t height, int32_t bytesPerPixel, int32_t* step) {
  *step = 0;
  if (width <= 0 || height <= 0) return nullptr;
  const int64_t rowBytes = int64_t(width) * bytesPerPixel;
  const int64_t padded = (rowBytes + kAlign - 1) / kAlign * kAlign;
  const int64_t total = padded * height;
  if (padded > std::numeric_limits<int32_t>::max() || total > std::numeric_limits<int32_t>::max()) {
    return nullptr;
  }
  void* p = AlignedBlock(total);
  if (p) *step = int32_t(padded);
  return p;
}

}  // namespace

float* AllocPlane32f(int32_t width, int32_t height, int32_t* step) {
  return static_cast<float*>(AllocPlane(width, height, 4, step));
}
uint8_t* AllocPlane8u(int32_t width, int32_t height, int32_t* step) {
  return static_cast<uint8_t*>(AllocPlane(width, height, 1, step));
}
uint16_t* AllocPlane16u(int32_t width, int32_t height, int32_t* step) {
  return static_cast<uint16_t*>(AllocPlane(width, height, 2, step));
}
float* AllocPlane32fC3(int32_t width, int32_t height, int32_t* step) {
  return static_cast<float*>(AllocPlane(width, height, 12, step));
}

void FreePlane(void* plane) {
  if (!plane) return;
  g_live.fetch_sub(1, std::memory_order_relaxed);
  SystemAlignedFree(plane);
}

uint8_t* AllocBytes(int32_t size) {
  if (size <= 0) return nullptr;
  return static_cast<uint8_t*>(AlignedBlock(size));
}

void FreeBytes(void* bytes) { FreePlane(bytes); }

IppStatus FillBytes(uint8_t value, uint8_t* dst, int32_t len) {
  if (!dst) return kStsNullPtrErr;
  if (len < 1) return kStsSizeErr;
  std::memset(dst, value, size_t(len));
  return kStsNoErr;
}

void PrimsFailAllocationAt(int64_t k) { g_failCountdown.store(k < 0 ? 0 : k); }

int64_t PrimsLiveAllocations() { return g_live.load(); }
