#include "host/large_buffer.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kxhost {
namespace {

// Huge pages cover whole aligned 2 MiB ranges; smaller blocks stay with the ordinary heap.
constexpr size_t kHugePage = size_t(1) << 21;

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
#if defined(__linux__)
  if (Mapped(bytes)) {
    const size_t span = bytes + kHugePage;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    char* const start = static_cast<char*>(raw);
    char* const base = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1));
    if (base > start) munmap(start, size_t(base - start));
    const size_t tail = size_t(start + span - (base + bytes));
    if (tail > 0) munmap(base + bytes, tail);
    return base;
  }
#endif
  return ::operator new(bytes == 0 ? 1 : bytes);
}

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
