// The host's buffer procedures. Each wrapper tests the table on every call and forwards only
// to a usable one (version 2, at least 8 procedures, all present); there is no emulation, so
// an unusable table gets a fixed answer: allocations -108, locks NULL, space 0, and unlock and
// free do nothing.
#pragma once

#include <cstdint>

#include "platform/hostapi/host_api.h"

// A newer version is never used; when newer is given it is set for such a table.
bool BufferProcsAvailable(const HostBufferProcs* procs, bool* newer = nullptr);

// id is NULL before anything else, so a refused request leaves it NULL.
int16_t AllocateHostBuffer(const HostBufferProcs* procs, int32_t size, HostBufferId* id);
int16_t AllocateHostBuffer64(const HostBufferProcs* procs, int64_t size, HostBufferId* id);
void* LockHostBuffer(const HostBufferProcs* procs, HostBufferId id, uint8_t moveHigh);
void UnlockHostBuffer(const HostBufferProcs* procs, HostBufferId id);
void FreeHostBuffer(const HostBufferProcs* procs, HostBufferId id);
int32_t HostBufferSpace(const HostBufferProcs* procs);
int64_t HostBufferSpace64(const HostBufferProcs* procs);

// Allocates a buffer of whole rows: as many as the host's free space divided by divisor
// allows, at most maxRows, trying one row fewer after each refusal down to minRows. On success
// rows holds the row count and id the buffer; otherwise id is NULL, rows is untouched and the
// result is the last refusal's (0 when nothing was tried). rowBytes and divisor must be
// positive; otherwise nothing is tried and the result is -50.
int16_t AllocateLargestHostBuffer(const HostBufferProcs* procs, int32_t rowBytes, int16_t minRows,
                                  int16_t maxRows, int16_t divisor, int16_t* rows,
                                  HostBufferId* id);
