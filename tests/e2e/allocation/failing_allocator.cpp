/*
 * Replaces the C++ allocation operators, the C allocators and mmap so that each call first hands
 * its own return address to FailHere. FailHere counts only calls whose address lies inside one
 * watched loaded object, and fails the call whose count equals the armed number. Watch finds that
 * object's address range by walking the loaded objects' segments. Arm resets the count and sets
 * the number, and Counted and Failed report on the run afterwards, so callers go Watch, Arm, run,
 * Disarm, then read. All shared state sits in atomics, since any thread may allocate.
 */
#include "failing_allocator.h"

#include <errno.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// The C library's own allocators, which the replacements below forward to.
extern "C" {
// Forwarding to these glibc entry points rather than to malloc and the rest keeps the replacements
// below from calling themselves.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

// Only atomics: the replacements run before main and on every thread.
std::atomic<uintptr_t> g_lo{0}, g_hi{0};
// 0 means no allocation is to fail; counts start at 1, so 0 never matches.
std::atomic<int64_t> g_failAt{0};
std::atomic<int64_t> g_count{0};
std::atomic<bool> g_failed{false};

// True when the caller at `returnAddress` is the watched library and this is the allocation to
// fail.
bool FailHere(void* returnAddress) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(returnAddress);
  if (a < g_lo.load(std::memory_order_relaxed) || a >= g_hi.load(std::memory_order_relaxed)) return false;
  // The count grows only for calls from the watched range. With Arm(3) the library's third
  // allocation gets n = 3 and fails, and later calls get 4, 5, ... and go through. With k = 0 no n
  // matches, so the run is only counted.
  const int64_t n = g_count.fetch_add(1, std::memory_order_relaxed) + 1;
  if (n != g_failAt.load(std::memory_order_relaxed)) return false;
  g_failed.store(true, std::memory_order_relaxed);
  return true;
}

void* NewOrNull(size_t size, size_t alignment, void* caller) {
  if (FailHere(caller)) return nullptr;
  // A zero-byte new must still give a distinct non-null pointer, so one byte is asked for; the
  // failure check comes first, so a zero-byte request also counts.
  if (size == 0) size = 1;
  return alignment > alignof(std::max_align_t) ? __libc_memalign(alignment, size) : __libc_malloc(size);
}

void* NewOrThrow(size_t size, size_t alignment, void* caller) {
  void* p = NewOrNull(size, alignment, caller);
  // The throwing forms of new report failure by bad_alloc, not by null.
  if (!p) throw std::bad_alloc();
  return p;
}

void* MapOrFail(void* address, size_t length, int protection, int flags, int fd, off_t offset, void* caller) {
  if (FailHere(caller)) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  // The raw system call is used because the name mmap in this program resolves to the replacement
  // below. On failure syscall returns -1, which is MAP_FAILED, with errno set.
  return reinterpret_cast<void*>(syscall(SYS_mmap, address, length, protection, flags, fd, offset));
}

struct Range {
  uintptr_t address, lo, hi;
};

int FindObject(dl_phdr_info* info, size_t, void* data) {
  Range& r = *static_cast<Range*>(data);
  // lo and hi become the lowest start and the highest end over the object's PT_LOAD segments. The
  // range is half open, as FailHere reads it.
  uintptr_t lo = UINTPTR_MAX, hi = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& h = info->dlpi_phdr[i];
    if (h.p_type != PT_LOAD) continue;
    const uintptr_t start = info->dlpi_addr + h.p_vaddr;
    if (start < lo) lo = start;
    if (start + h.p_memsz > hi) hi = start + h.p_memsz;
  }
  if (r.address < lo || r.address >= hi) return 0;
  r.lo = lo;
  r.hi = hi;
  // Returning nonzero stops dl_iterate_phdr at the object that holds the address; objects that
  // miss return 0 and the walk goes on.
  return 1;
}

}  // namespace

namespace failing_allocator {

bool Available() { return true; }

void Watch(const void* address) {
  Disarm();
  // Clearing the range before the walk means no call is counted against the previous object
  // meanwhile. If no loaded object holds the address, r keeps 0, 0 and FailHere counts nothing.
  g_lo = 0;
  g_hi = 0;
  Range r{reinterpret_cast<uintptr_t>(address), 0, 0};
  dl_iterate_phdr(FindObject, &r);
  g_lo = r.lo;
  g_hi = r.hi;
}

void Arm(int64_t k) {
  // The target is zeroed before the count and flag are reset, so that an allocation on another
  // thread during the reset cannot match a stale target; k is stored last.
  g_failAt = 0;
  g_count = 0;
  g_failed = false;
  g_failAt = k;
}

// The count is left as it stands, so Counted still reports the run just ended.
void Disarm() { g_failAt = 0; }

int64_t Counted() { return g_count.load(); }

bool Failed() { return g_failed.load(); }

}  // namespace failing_allocator

// ---- The replacements. The return address is taken here, in the function the library calls.

void* operator new(size_t size) { return NewOrThrow(size, 0, __builtin_return_address(0)); }
void* operator new[](size_t size) { return NewOrThrow(size, 0, __builtin_return_address(0)); }
void* operator new(size_t size, std::align_val_t a) {
  return NewOrThrow(size, size_t(a), __builtin_return_address(0));
}
void* operator new[](size_t size, std::align_val_t a) {
  return NewOrThrow(size, size_t(a), __builtin_return_address(0));
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return NewOrNull(size, 0, __builtin_return_address(0));
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return NewOrNull(size, 0, __builtin_return_address(0));
}
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return NewOrNull(size, size_t(a), __builtin_return_address(0));
}
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return NewOrNull(size, size_t(a), __builtin_return_address(0));
}

extern "C" {

void* malloc(size_t size) {
  // errno is set to ENOMEM, as the C library does when memory runs out.
  if (FailHere(__builtin_return_address(0))) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  if (FailHere(__builtin_return_address(0))) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) {
  if (FailHere(__builtin_return_address(0))) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(p, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  if (FailHere(__builtin_return_address(0))) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_memalign(alignment, size);
}

void* memalign(size_t alignment, size_t size) {
  if (FailHere(__builtin_return_address(0))) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
  // Invalid alignments are refused before counting, so they never use up a failure point. With
  // 8-byte pointers, 24 passes 24 % 8 == 0 but 24 & 23 = 16, so it gives EINVAL.
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  if (FailHere(__builtin_return_address(0))) return ENOMEM;
  void* p = __libc_memalign(alignment, size);
  // On every failure *out is left unchanged and errno is not touched, since the error is the
  // return value.
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  return MapOrFail(address, length, protection, flags, fd, offset, __builtin_return_address(0));
}

void* mmap64(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  return MapOrFail(address, length, protection, flags, fd, offset, __builtin_return_address(0));
}

}  // extern "C"
