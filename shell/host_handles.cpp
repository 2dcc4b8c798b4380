/*
 * Routes each handle operation either to the host's handle procedures or to an emulation on
 * movable global memory, deciding anew at every call. An emulated handle is a small locked record
 * whose first pointer is the data and whose next four bytes hold the tag. The emulated handle
 * functions report their outcome in EmulatedMemError, which a caller reads straight after the
 * call. The pointer functions reuse the same locked-block helpers.
 */
#include "shell/host_handles.h"

#include <cstring>

#include "platform/win32/global_memory.h"

// One value shared by all emulated handle calls; each call overwrites it, so it only describes the
// most recent one.
int16_t EmulatedMemError = kEmulatedNoError;

namespace {

// Movable so GlobalReAlloc can relocate a block, zeroed so new and grown bytes start at 0.
constexpr UINT kMovableZeroed = GMEM_MOVEABLE | GMEM_ZEROINIT;

// An allocated and locked global block of size bytes, or NULL. A block that cannot be
// locked is freed again.
void* NewLockedBlock(int64_t size) {
  HGLOBAL block = GlobalAlloc(kMovableZeroed, SIZE_T(size));
  void* data = GlobalLock(block);
  // GlobalLock of a NULL block gives NULL, so this frees only a block that was allocated but would
  // not lock.
  if (!data && block) GlobalFree(block);
  return data;
}

// data must be a locked pointer from NewLockedBlock; GlobalHandle recovers its block, which is
// unlocked before being freed.
void FreeLockedBlock(const void* data) {
  HGLOBAL block = GlobalHandle(data);
  GlobalUnlock(block);
  GlobalFree(block);
}

// Host and emulated handles both dereference to their data pointer.
void* DataOf(HostHandle h) { return *h; }

}  // namespace

bool HandleProcsAvailable(const HostHandleProcs* procs, bool* newer) {
  // A null table or a version of 0 or below is refused without touching newer; only a version
  // above 1 sets it.
  if (!procs || procs->version <= 0) return false;
  if (procs->version > 1) {
    if (newer) *newer = true;
    return false;
  }
  return procs->count >= 8 && procs->newHandle && procs->dispose && procs->getSize &&
         procs->setSize && procs->lock && procs->unlock;
}

HostHandle NewHostHandle(const HostHandleProcs* procs, int64_t size) {
  const int32_t narrowed = static_cast<int32_t>(size);
  if (HandleProcsAvailable(procs)) return procs->newHandle(narrowed);
  return EmulatedNewHandle(narrowed);
}

void DisposeHostHandle(const HostHandleProcs* procs, HostHandle h) {
  if (HandleProcsAvailable(procs)) {
    procs->dispose(h);
  } else {
    EmulatedDisposeHandle(h);
  }
}

void* LockHostHandle(const HostHandleProcs* procs, HostHandle h, uint8_t moveHigh) {
  if (HandleProcsAvailable(procs)) return procs->lock(h, moveHigh);
  // Emulated data stays locked, so its current data pointer is the answer.
  return h ? DataOf(h) : nullptr;
}

void UnlockHostHandle(const HostHandleProcs* procs, HostHandle h) {
  if (HandleProcsAvailable(procs)) procs->unlock(h);
}

int64_t HostHandleSize(const HostHandleProcs* procs, HostHandle h) {
  if (HandleProcsAvailable(procs)) return procs->getSize(h);
  return EmulatedHandleSize(h);
}

int16_t ResizeHostHandle(const HostHandleProcs* procs, HostHandle h, int64_t size) {
  if (HandleProcsAvailable(procs)) return procs->setSize(h, static_cast<int32_t>(size));
  EmulatedResizeHandle(h, size);
  // Reports what EmulatedResizeHandle just stored, so callers see the emulation's error like a
  // host result.
  return EmulatedMemError;
}

HostHandle EmulatedNewHandle(int32_t size) {
  // Cleared first so that a success leaves 0.
  EmulatedMemError = kEmulatedNoError;
  void* record = NewLockedBlock(kEmulatedHandleRecordBytes);
  if (!record) {
    EmulatedMemError = kEmulatedNoMemory;
    return nullptr;
  }
  void* data = NewLockedBlock(size);
  if (!data) {
    // The record is released too, so a failure leaves no block behind.
    FreeLockedBlock(record);
    EmulatedMemError = kEmulatedNoMemory;
    return nullptr;
  }
  HostHandle h = static_cast<HostHandle>(record);
  *h = data;
  // The tag follows the data pointer: with 8-byte pointers that is 8 + 4 = 12 bytes, the record's
  // full size.
  std::memcpy(static_cast<uint8_t*>(record) + sizeof(void*), &kEmulatedHandleTag,
              sizeof kEmulatedHandleTag);
  return h;
}

void EmulatedDisposeHandle(HostHandle h) {
  if (!h) {
    EmulatedMemError = kEmulatedNilHandle;
    return;
  }
  EmulatedMemError = kEmulatedNoError;
  // A resize whose new block would not lock left the data pointer NULL, so only a real data block
  // is freed.
  if (void* data = DataOf(h)) FreeLockedBlock(data);
  FreeLockedBlock(h);
}

int64_t EmulatedHandleSize(HostHandle h) {
  if (!h) {
    EmulatedMemError = kEmulatedNilHandle;
    return 0;
  }
  EmulatedMemError = kEmulatedNoError;
  HGLOBAL block = GlobalHandle(DataOf(h));
  if (!block) {
    EmulatedMemError = kEmulatedNilHandle;
    return 0;
  }
  return int64_t(GlobalSize(block));
}

void EmulatedResizeHandle(HostHandle h, int64_t size) {
  if (!h) {
    EmulatedMemError = kEmulatedNilResize;
    return;
  }
  if (!DataOf(h)) {
    EmulatedMemError = kEmulatedNoMemory;
    return;
  }
  EmulatedMemError = kEmulatedNoError;
  HGLOBAL block = GlobalHandle(DataOf(h));
  if (!block) {
    EmulatedMemError = kEmulatedNilHandle;
    return;
  }
  // Unlocked first so the reallocation may move the block; both paths below lock a block again,
  // keeping every emulated handle locked for life.
  GlobalUnlock(block);
  // GMEM_ZEROINIT zeroes the added bytes: growing a 10-byte block to 16 gives bytes 10 to 15 as 0.
  HGLOBAL resized = GlobalReAlloc(block, SIZE_T(size), kMovableZeroed);
  if (!resized) {
    // The old block is intact: lock it again so the handle keeps its data, locked as ever.
    GlobalLock(block);
    EmulatedMemError = kEmulatedNoMemory;
    return;
  }
  void* data = GlobalLock(resized);
  // A block that cannot be locked leaves the handle without data rather than with the
  // address of bytes that have moved.
  *h = data;
  if (!data) EmulatedMemError = kEmulatedNoMemory;
}

HostHandle EmulatedDuplicateHandle(HostHandle h) {
  // The copy takes the size of h's global block, as GlobalSize reports it.
  const int64_t n = int64_t(GlobalSize(GlobalHandle(DataOf(h))));
  HostHandle copy = EmulatedNewHandle(static_cast<int32_t>(n));
  // Bytes are copied only into a handle that was made; on failure EmulatedNewHandle has already
  // set EmulatedMemError.
  if (copy) std::memcpy(DataOf(copy), DataOf(h), size_t(n));
  return copy;
}

void* EmulatedNewPointer(int32_t size) { return NewLockedBlock(size); }

void EmulatedDisposePointer(void* p) { FreeLockedBlock(p); }

int64_t EmulatedPointerSize(const void* p) { return int64_t(GlobalSize(GlobalHandle(p))); }

void* EmulatedGlobalLock(void* block) { return GlobalLock(block); }
int32_t EmulatedGlobalUnlock(void* block) { return GlobalUnlock(block); }
void* EmulatedGlobalHandle(const void* data) { return GlobalHandle(data); }
void EmulatedNoOperation() {}
