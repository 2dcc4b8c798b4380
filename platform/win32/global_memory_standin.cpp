#include "platform/win32/global_memory.h"

#include <sys/mman.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

// Global memory belongs to the process, not to the library that allocated it: a host may
// unload a plug-in between two calls and load it again, and the handles it kept must still
// hold their bytes and still be known to every Global function. So the table is made once per
// process, never destroyed, and every copy of this code that the process loads finds the same
// table. The one place all copies can see is the environment; the variable names the table's
// address together with a descriptor the table keeps open (closed on exec) and that
// descriptor's file identity, so a value inherited by another program, or by this one after
// an exec, is recognised as foreign and never followed.
constexpr const char* kTableVariable = "KX_WIN32_GLOBAL_MEMORY";
constexpr uint64_t kTableLayout = 0x4B58474D454D0001ull;  // changes with GlobalTable's layout

struct SharedTable {
  uint64_t layout = kTableLayout;
  GlobalTable table;
};

// The identity of the descriptor the table keeps: device and inode of a file of its own.
struct TableMark {
  int fd = -1;
  unsigned long long device = 0, inode = 0;
};

bool MarkIdentity(TableMark* mark) {
  struct stat st {};
  if (fstat(mark->fd, &st) != 0) return false;
  mark->device = static_cast<unsigned long long>(st.st_dev);
  mark->inode = static_cast<unsigned long long>(st.st_ino);
  return true;
}

SharedTable* FindSharedTable() {
  const char* value = getenv(kTableVariable);
  if (!value) return nullptr;
  unsigned long long address = 0;
  TableMark named;
  if (sscanf(value, "%llx:%d:%llx:%llx", &address, &named.fd, &named.device, &named.inode) != 4) {
    return nullptr;
  }
  TableMark open{named.fd};
  if (!MarkIdentity(&open) || open.device != named.device || open.inode != named.inode) {
    return nullptr;
  }
  auto* shared = reinterpret_cast<SharedTable*>(static_cast<uintptr_t>(address));
  return shared->layout == kTableLayout ? shared : nullptr;
}

SharedTable* NewSharedTable() {
  // Never deleted: the table lives as long as the process, whichever library made it.
  auto* shared = new SharedTable;
#if defined(__SANITIZE_ADDRESS__)
  // Once the library that made it is unloaded nothing of ours points at the table; it and the
  // blocks it holds are the process's, as on Windows, not leaks.
  __lsan_ignore_object(shared);
#endif
  TableMark mark;
  mark.fd = memfd_create("kx-win32-global-memory", MFD_CLOEXEC);
  if (mark.fd >= 0 && MarkIdentity(&mark)) {
    char value[96];
    snprintf(value, sizeof value, "%llx:%d:%llx:%llx",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(shared)), mark.fd,
             mark.device, mark.inode);
    setenv(kTableVariable, value, 1);
  }
  return shared;
}

GlobalTable& Table() {
  static GlobalTable& table = [] {
    SharedTable* shared = FindSharedTable();
    return std::ref((shared ? shared : NewSharedTable())->table);
  }();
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
