// Host handles. Every piece of handle work goes through the wrappers below, which take the
// host's handle procedures (the filter record's table, possibly NULL) and test them at every
// call. A usable table is forwarded to; otherwise an emulation on movable global memory
// stands in. Either way a handle points at its data pointer, so dereferencing it once gives
// the handle's bytes, locked or not.
//
// Nothing records which side made a handle: a handle must go back to the table it came from,
// which holds because callers always pass the filter record's table.
#pragma once

#include <cstdint>

#include "platform/hostapi/host_api.h"

// True for a table that the wrappers will use: version 1, at least 8 procedures, and new,
// dispose, getSize, setSize, lock and unlock all present. A newer version is never used;
// when newer is given it is set for such a table (it is left alone otherwise).
bool HandleProcsAvailable(const HostHandleProcs* procs, bool* newer = nullptr);

// Sizes are narrowed to int32 for the host; callers keep them well within that range.
HostHandle NewHostHandle(const HostHandleProcs* procs, int64_t size);  // NULL on failure
void DisposeHostHandle(const HostHandleProcs* procs, HostHandle h);
// The handle's data. An emulated handle is locked for its whole life, so this is just its
// data pointer (NULL for a NULL handle), and unlocking it changes nothing.
void* LockHostHandle(const HostHandleProcs* procs, HostHandle h, uint8_t moveHigh);
void UnlockHostHandle(const HostHandleProcs* procs, HostHandle h);
int64_t HostHandleSize(const HostHandleProcs* procs, HostHandle h);
// The host's answer, or on the emulated side the emulation's error (0 on success).
int16_t ResizeHostHandle(const HostHandleProcs* procs, HostHandle h, int64_t size);

// ---- The emulation ---------------------------------------------------------------------
// An emulated handle is the address of a 12-byte record in a locked global block: the data
// pointer (to a second locked, zero-initialised global block of the requested size) and the
// tag 'FOTO'. Both blocks stay locked from creation to disposal; the handle value never
// changes, a resize changes only the data pointer.

constexpr uint32_t kEmulatedHandleTag = HostFourCC("FOTO");
constexpr int32_t kEmulatedHandleRecordBytes = 12;

// The emulation's last error; nothing reports it to the host.
enum : int16_t {
  kEmulatedNoError = 0,
  kEmulatedNoMemory = -108,    // an allocation or lock failed, or a resize found no data
  kEmulatedNilHandle = -109,   // size or dispose of a NULL handle, or no block behind data
  kEmulatedNilResize = -111,   // resize of a NULL handle
};
extern int16_t EmulatedMemError;

// NULL with -108 when either block cannot be had (a 0-byte request included).
HostHandle EmulatedNewHandle(int32_t size);
void EmulatedDisposeHandle(HostHandle h);
int64_t EmulatedHandleSize(HostHandle h);  // 0 on failure
void EmulatedResizeHandle(HostHandle h, int64_t size);
// A new handle holding a copy of h's data, or NULL; h must be a live emulated handle.
HostHandle EmulatedDuplicateHandle(HostHandle h);

// Plain locked, zero-initialised global blocks addressed by their data; these leave
// EmulatedMemError alone.
void* EmulatedNewPointer(int32_t size);
void EmulatedDisposePointer(void* p);
// Size of the global block of a pointer from EmulatedNewPointer or of an emulated handle's
// data pointer.
int64_t EmulatedPointerSize(const void* p);

// Forwarders to the global memory functions.
void* EmulatedGlobalLock(void* block);
int32_t EmulatedGlobalUnlock(void* block);
void* EmulatedGlobalHandle(const void* data);
// Does nothing; kept with the emulation's other entry points.
void EmulatedNoOperation();
