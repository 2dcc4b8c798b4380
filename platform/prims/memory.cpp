#include "platform/prims/memory.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#ifdef _WIN32
#include <malloc.h>
#endif
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>


#if defined(__linux__)
#include <sys/mman.h>
#endif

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

int64_t RoundUp(int64_t bytes, int64_t to) { return (bytes + to - 1) / to * to; }

void* AlignedHeapBlock(int64_t bytes, int64_t align) {
#if defined(_WIN32)
  return _aligned_malloc(size_t(RoundUp(bytes, align)), size_t(align));
#else
  return std::aligned_alloc(size_t(align), size_t(RoundUp(bytes, align)));
#endif
}

void FreeHeapBlock(void* p) {
#if defined(_WIN32)
  _aligned_free(p);
#else
  std::free(p);
#endif
}

// Planes of a large image are mapped on their own, 2 MiB-aligned: a fresh page costs a fault
// and a clear, and a run touches hundreds of megabytes. Huge pages are not requested: where
// freed huge pages go back to a hypervisor, a process's first ones cost far more than the
// faults they save. A block released while a run is open waits in the run's pool for the
// next plane of about its size, so the run's later planes find their pages already present;
// the pool is emptied when the last run closes, and the editor's process keeps nothing.
constexpr int64_t kHugePage = int64_t(1) << 21;
constexpr int64_t kLargeBlock = kHugePage;
constexpr int64_t kPage = 4096;

#if defined(__linux__)
void* SystemMap(int64_t bytes) {
  const int64_t span = bytes + kHugePage;
  void* raw = mmap(nullptr, size_t(span), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  char* const start = static_cast<char*>(raw);
  char* const base = reinterpret_cast<char*>(RoundUp(reinterpret_cast<intptr_t>(start), kHugePage));
  if (base > start) munmap(start, size_t(base - start));
  char* const end = base + bytes;
  char* const spanEnd = start + span;
  if (spanEnd > end) munmap(end, size_t(spanEnd - end));
  return base;
}
void SystemUnmap(void* p, int64_t bytes) { munmap(p, size_t(bytes)); }
#else
void* SystemMap(int64_t bytes) { return AlignedHeapBlock(bytes, kHugePage); }
void SystemUnmap(void* p, int64_t) { FreeHeapBlock(p); }
#endif

struct Mapping {
  void* base;
  int64_t bytes;
};

class LargeBlocks {
 public:
  // NULL when the system refuses the memory.
  void* Take(int64_t bytes) {
    const int64_t need = RoundUp(bytes, kPage);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (void* p = FromPool(need)) return p;
      // Blocks kept for reuse that do not fit go back before new memory is mapped, so a run
      // never holds more than it would without the pool.
      ReleasePool();
    }
    void* p = SystemMap(need);
    if (!p) return nullptr;
    try {
      std::lock_guard<std::mutex> lock(mutex_);
      sizes_.emplace(p, need);
    } catch (const std::bad_alloc&) {
      SystemUnmap(p, need);
      return nullptr;
    }
    return p;
  }

  // False when p is not a large block.
  bool Give(void* p) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = sizes_.find(p);
    if (it == sizes_.end()) return false;
    if (runs_ > 0) {
      try {
        pool_.push_back({p, it->second});
        return true;
      } catch (const std::bad_alloc&) {
      }
    }
    SystemUnmap(p, it->second);
    sizes_.erase(it);
    return true;
  }

  void OpenRun() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++runs_;
  }

  void CloseRun() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--runs_ == 0) ReleasePool();
  }

  int64_t PooledBytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    int64_t total = 0;
    for (const Mapping& m : pool_) total += m.bytes;
    return total;
  }

 private:
  // The smallest pooled block that holds `need` bytes without wasting more than a quarter.
  void* FromPool(int64_t need) {
    auto best = pool_.end();
    for (auto it = pool_.begin(); it != pool_.end(); ++it) {
      if (it->bytes >= need && it->bytes - need <= need / 4 && (best == pool_.end() || it->bytes < best->bytes)) {
        best = it;
      }
    }
    if (best == pool_.end()) return nullptr;
    void* p = best->base;
    pool_.erase(best);
    return p;
  }

  void ReleasePool() {
    for (const Mapping& m : pool_) {
      SystemUnmap(m.base, m.bytes);
      sizes_.erase(m.base);
    }
    pool_.clear();
  }

  std::mutex mutex_;
  std::unordered_map<void*, int64_t> sizes_;  // every large block, taken or pooled
  std::vector<Mapping> pool_;
  int runs_ = 0;
};

LargeBlocks& Large() {
  static LargeBlocks blocks;
  return blocks;
}

void* AlignedBlock(int64_t bytes) {
  if (InjectedFailure()) return nullptr;
  void* p = bytes >= kLargeBlock ? Large().Take(bytes) : AlignedHeapBlock(bytes, kAlign);
  if (p) g_live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

// Every large block starts on a 2 MiB boundary, so most small ones are known without a look-up.
void FreeBlock(void* p) {
  if (reinterpret_cast<uintptr_t>(p) % kHugePage != 0 || !Large().Give(p)) FreeHeapBlock(p);
}

void* AllocPlane(int32_t width, int32_t height, int32_t bytesPerPixel, int32_t* step) {
  *step = 0;
  if (width <= 0 || height <= 0) return nullptr;
  const int64_t rowBytes = int64_t(width) * bytesPerPixel;
  const int64_t padded = RoundUp(rowBytes, kAlign);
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
  FreeBlock(plane);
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

PrimsRunMemory::PrimsRunMemory() { Large().OpenRun(); }
PrimsRunMemory::~PrimsRunMemory() { Large().CloseRun(); }

int64_t PrimsPooledBytes() { return Large().PooledBytes(); }

void PrimsFailAllocationAt(int64_t k) { g_failCountdown.store(k < 0 ? 0 : k); }

int64_t PrimsLiveAllocations() { return g_live.load(); }
