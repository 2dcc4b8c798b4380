#include "platform/win32/global_memory.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// Larger requests are refused outright: a 32-bit size that was sign-extended on its way here
// must fail like an allocation, not reach the system allocator.
constexpr SIZE_T kMaxBlockBytes = SIZE_T(1) << 40;

// Bytes that are not zero-initialised start with this, so nothing can rely on them.
constexpr uint8_t kUninitialisedByte = 0xCD;

struct GlobalBlock {
  std::unique_ptr<uint8_t[]> bytes;  // NULL for a discarded block
  SIZE_T size = 0;
  int32_t locks = 0;
};

// NULL when the request is refused or memory runs out; unset bytes are filled with fill.
std::unique_ptr<uint8_t[]> NewBytes(SIZE_T size, uint8_t fill) {
  if (size > kMaxBlockBytes) return nullptr;
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
  if (bytes) std::memset(bytes.get(), fill, size);
  return bytes;
}

class GlobalTable {
 public:
  HGLOBAL Alloc(UINT flags, SIZE_T size) {
    if (InjectedFailure()) return nullptr;
    auto block = std::make_unique<GlobalBlock>();
    if (size > 0) {
      block->bytes = NewBytes(size, (flags & GMEM_ZEROINIT) ? 0 : kUninitialisedByte);
      if (!block->bytes) return nullptr;
      block->size = size;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    GlobalBlock* b = block.get();
    if (b->bytes) byData_[b->bytes.get()] = b;
    blocks_[b] = std::move(block);
    return b;
  }

  LPVOID Lock(HGLOBAL h) {
    std::lock_guard<std::mutex> lock(mutex_);
    GlobalBlock* b = Find(h);
    if (!b || !b->bytes) return nullptr;
    ++b->locks;
    return b->bytes.get();
  }

  BOOL Unlock(HGLOBAL h) {
    std::lock_guard<std::mutex> lock(mutex_);
    GlobalBlock* b = Find(h);
    if (!b) return FALSE;
    if (b->locks > 0) --b->locks;
    return b->locks > 0 ? TRUE : FALSE;
  }

  HGLOBAL HandleOf(LPCVOID data) {
    if (!data) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = byData_.find(data);
    return it == byData_.end() ? nullptr : it->second;
  }

  SIZE_T Size(HGLOBAL h) {
    std::lock_guard<std::mutex> lock(mutex_);
    GlobalBlock* b = Find(h);
    return b ? b->size : 0;
  }

  HGLOBAL ReAlloc(HGLOBAL h, SIZE_T size, UINT flags) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!Find(h)) return nullptr;
    }
    if (size == 0 || InjectedFailure()) return nullptr;
    std::unique_ptr<uint8_t[]> bytes = NewBytes(size, (flags & GMEM_ZEROINIT) ? 0 : kUninitialisedByte);
    if (!bytes) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    GlobalBlock* b = Find(h);
    if (!b) return nullptr;
    // The bytes always move, so a caller that kept the old address is caught out at once.
    if (b->bytes) {
      std::memcpy(bytes.get(), b->bytes.get(), b->size < size ? b->size : size);
      byData_.erase(b->bytes.get());
    }
    b->bytes = std::move(bytes);
    b->size = size;
    byData_[b->bytes.get()] = b;
    return b;
  }

  HGLOBAL Free(HGLOBAL h) {
    std::lock_guard<std::mutex> lock(mutex_);
    GlobalBlock* b = Find(h);
    if (!b) return h;
    if (b->bytes) byData_.erase(b->bytes.get());
    blocks_.erase(b);
    return nullptr;
  }

  void FailAllocationAt(int64_t k) { failCountdown_.store(k < 0 ? 0 : k); }

  int64_t LiveBlocks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return int64_t(blocks_.size());
  }

  int32_t LockCount(HGLOBAL h) {
    std::lock_guard<std::mutex> lock(mutex_);
    GlobalBlock* b = Find(h);
    return b ? b->locks : -1;
  }

 private:
  GlobalBlock* Find(HGLOBAL h) {
    auto it = blocks_.find(static_cast<GlobalBlock*>(h));
    return it == blocks_.end() ? nullptr : it->second.get();
  }

  bool InjectedFailure() {
    int64_t left = failCountdown_.load();
    while (left > 0) {
      if (failCountdown_.compare_exchange_weak(left, left - 1)) return left == 1;
    }
    return false;
  }

  std::mutex mutex_;
  std::unordered_map<GlobalBlock*, std::unique_ptr<GlobalBlock>> blocks_;
  std::unordered_map<const void*, GlobalBlock*> byData_;
  std::atomic<int64_t> failCountdown_{0};
};

// Built on first use, so the table exists whenever anything allocates, and released with
// the module that holds it.
GlobalTable& Table() {
  static GlobalTable table;
  return table;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) { return Table().Alloc(flags, bytes); }
LPVOID GlobalLock(HGLOBAL block) { return Table().Lock(block); }
BOOL GlobalUnlock(HGLOBAL block) { return Table().Unlock(block); }
HGLOBAL GlobalHandle(LPCVOID data) { return Table().HandleOf(data); }
SIZE_T GlobalSize(HGLOBAL block) { return Table().Size(block); }
HGLOBAL GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags) {
  return Table().ReAlloc(block, bytes, flags);
}
HGLOBAL GlobalFree(HGLOBAL block) { return Table().Free(block); }

void GlobalFailAllocationAt(int64_t k) { Table().FailAllocationAt(k); }
int64_t GlobalLiveBlocks() { return Table().LiveBlocks(); }
int32_t GlobalLockCount(HGLOBAL block) { return Table().LockCount(block); }
