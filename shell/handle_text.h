// Host handles that hold text, version numbers or bytes, through the handle wrappers of
// host_handles.h (the table argument is the filter record's handle procedures, may be NULL).
//
// A handle made from a C text or a CountedString255 holds only the characters: no zero byte,
// no length byte. A version handle holds three big-endian 32-bit numbers (major, minor, fix)
// in its first 12 bytes.
//
// Every routine that locks a handle unlocks it again only when the lock succeeded, and none
// hands back a handle it could not fill.
#pragma once

#include <cstdint>

#include "platform/hostapi/host_api.h"

// buffer (size bytes) receives the handle's bytes, at most size - 1 of them, and a zero byte
// behind them; a NULL handle or a failed lock leaves it empty. Nothing is written when size is
// below 1.
void HandleToCString(const HostHandleProcs* procs, HostHandle h, char* buffer, int64_t size);

// s receives the handle's first 254 bytes at most; empty for a NULL handle or a failed lock.
void HandleToCountedString(const HostHandleProcs* procs, HostHandle h, uint8_t* s);

// A new handle holding the characters, or NULL when it cannot be made or filled.
HostHandle CStringToHandle(const HostHandleProcs* procs, const char* text);
HostHandle CountedStringToHandle(const HostHandleProcs* procs, const uint8_t* s);

// The three numbers of a version handle. Nothing happens when h or an output is NULL;
// otherwise the outputs are 0 unless the handle locks and holds the whole word.
void ReadHandleVersion(const HostHandleProcs* procs, HostHandle h, int32_t* major,
                       int32_t* minor, int32_t* fix);

// s becomes "major.minor.fix" in decimal ("0.0.0" for a NULL or unlockable handle).
void HandleVersionText(const HostHandleProcs* procs, HostHandle h, uint8_t* s);

// A copy of source in a new handle at *destination: -50 when destination is NULL or already
// holds a handle; otherwise as AppendHostHandle.
int16_t CopyHandleToNew(const HostHandleProcs* procs, HostHandle* destination,
                        HostHandle source);

// Appends source's bytes to the handle at *destination, making it when *destination is NULL.
// An empty or NULL source does nothing (0). -50 for a NULL destination address; -108 when the
// destination cannot be made, grown or locked, or source cannot be locked: a destination made
// here is then disposed again (*destination NULL) and a grown one cut back to its old size.
int16_t AppendHostHandle(const HostHandleProcs* procs, HostHandle* destination,
                         HostHandle source);
