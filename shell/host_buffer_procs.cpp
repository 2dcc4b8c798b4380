/*
 * Forwards buffer requests to the host's buffer procedure table, checking the table again on every
 * call, and builds on those forwarders a row allocator that sizes its first request from the free
 * space the host reports. Nothing is cached between calls, so a table that changes is seen at
 * once.
 */
#include "shell/host_buffer_procs.h"

#include <algorithm>

bool BufferProcsAvailable(const HostBufferProcs* procs, bool* newer) {
  // A null table or a version below 2 is refused without touching newer; only a version above 2
  // sets it.
  if (!procs || procs->version < 2) return false;
  if (procs->version > 2) {
    if (newer) *newer = true;
    return false;
  }
  // A table missing any one of the eight procedures, spare6 included, is refused as a whole.
  return procs->count >= 8 && procs->allocate && procs->lock && procs->unlock && procs->free &&
         procs->space && procs->spare6 && procs->allocate64 && procs->space64;
}

int16_t AllocateHostBuffer(const HostBufferProcs* procs, int32_t size, HostBufferId* id) {
  *id = nullptr;
  // id was cleared first, so a refused request leaves nothing to free.
  if (!BufferProcsAvailable(procs)) return kResultNoMemory;
  return procs->allocate(size, id);
}

int16_t AllocateHostBuffer64(const HostBufferProcs* procs, int64_t size, HostBufferId* id) {
  *id = nullptr;
  if (!BufferProcsAvailable(procs)) return kResultNoMemory;
  return procs->allocate64(size, id);
}

void* LockHostBuffer(const HostBufferProcs* procs, HostBufferId id, uint8_t moveHigh) {
  return BufferProcsAvailable(procs) ? procs->lock(id, moveHigh) : nullptr;
}

void UnlockHostBuffer(const HostBufferProcs* procs, HostBufferId id) {
  if (BufferProcsAvailable(procs)) procs->unlock(id);
}

void FreeHostBuffer(const HostBufferProcs* procs, HostBufferId id) {
  if (BufferProcsAvailable(procs)) procs->free(id);
}

int32_t HostBufferSpace(const HostBufferProcs* procs) {
  return BufferProcsAvailable(procs) ? procs->space() : 0;
}

int64_t HostBufferSpace64(const HostBufferProcs* procs) {
  return BufferProcsAvailable(procs) ? procs->space64() : 0;
}

int16_t AllocateLargestHostBuffer(const HostBufferProcs* procs, int32_t rowBytes, int16_t minRows,
                                  int16_t maxRows, int16_t divisor, int16_t* rows,
                                  HostBufferId* id) {
  *id = nullptr;
  if (rowBytes <= 0 || divisor <= 0) return kResultParamError;
  // Example: 1,000,000 free bytes, divisor 2 and 1,000-byte rows give fit 500; with maxRows 300
  // the loop starts at 300 rows. An unusable table reports 0 space, so fit is 0.
  const int32_t fit = HostBufferSpace(procs) / divisor / rowBytes;
  int16_t err = 0;
  for (int32_t k = std::min<int32_t>(fit, maxRows); k >= minRows; --k) {
    // k * rowBytes stays within the space the host reported, so it fits an int32.
    err = AllocateHostBuffer(procs, int32_t(int64_t(rowBytes) * k), id);
    // Success is judged by the id the host filled in, not by err.
    if (*id) {
      *rows = int16_t(k);
      return err;
    }
  }
  return err;
}
