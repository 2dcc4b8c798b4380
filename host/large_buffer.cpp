/*
 * Hands out large blocks. On Linux, requests of 2 MiB or more are mapped on their own and trimmed
 * to a 2 MiB-aligned start, and smaller ones come from operator new. Freeing chooses the same path
 * from the size alone, so FreeLargeBuffer must get the allocation's byte count. A countdown shared
 * across threads lets a test make one chosen allocation throw.
 */
#include "host/large_buffer.h"

#include <atomic>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kxhost {
namespace {

// Huge pages cover whole aligned 2 MiB ranges; smaller blocks stay with the ordinary heap.
constexpr size_t kHugePage = size_t(1) << 21;

std::atomic<int64_t> g_failCountdown{0};

// True when the test hook says this allocation must fail.
bool InjectedFailure() {
  int64_t left = g_failCountdown.load(std::memory_order_relaxed);
  while (left > 0) {
    // Decrements only while the count is positive, and only the call that takes it from 1 to 0
    // fails: with k = 2, the next allocation passes and the second throws.
    if (g_failCountdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
      return left == 1;
  }
  return false;
}

bool Mapped(size_t bytes) {
#if defined(__linux__)
  return bytes >= kHugePage;
#else
  (void)bytes;
  return false;
#endif
}

}  // namespace

void* AllocateLargeBuffer(size_t bytes) {
  if (InjectedFailure()) throw std::bad_alloc();
#if defined(__linux__)
  if (Mapped(bytes)) {
    // One extra huge page of slack ensures that an aligned start with bytes after it lies inside
    // the mapping.
    const size_t span = bytes + kHugePage;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    char* const start = static_cast<char*>(raw);
    char* const base = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1));
    if (base > start) munmap(start, size_t(base - start));
    const size_t tail = size_t(start + span - (base + bytes));
    // Unmapping the unused head and tail leaves exactly bytes mapped at base, which is the range
    // FreeLargeBuffer unmaps.
    if (tail > 0) munmap(base + bytes, tail);
    return base;
  }
#endif
  // A zero-byte request asks for one byte, so a distinct non-null block comes back.
  return ::operator new(bytes == 0 ? 1 : bytes);
}

void FailLargeBufferAt(int64_t k) { g_failCountdown.store(k < 0 ? 0 : k); }

void FreeLargeBuffer(void* p, size_t bytes) noexcept {
  if (!p) return;
#if defined(__linux__)
  if (Mapped(bytes)) {
    munmap(p, bytes);
    return;
  }
#endif
  ::operator delete(p);
}

}  // namespace kxhost
