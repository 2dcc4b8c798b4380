// Movable global memory, the part of it that the host-handle emulation uses. On Windows the
// system's own calls; elsewhere our stand-in, in which a block is a record in a process-wide
// table: its bytes, its size, a lock count and whether it was created discarded. Every block is
// movable: its bytes may move when it is reallocated, and the address that a lock returns is
// the way back to the block (GlobalHandle). As on Windows, the blocks belong to the process:
// they outlive the library that allocated them, and a copy of the library loaded later finds
// them in the same table.
#pragma once

#include <cstdint>

#include "platform/win32/win32_types.h"

#ifndef _WIN32
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;

// A new block, zero-filled with GMEM_ZEROINIT. A movable block of 0 bytes is created
// discarded: it exists, but it has no bytes and cannot be locked. NULL when memory runs out.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// The block's bytes (counting one more lock), or NULL for a discarded or unknown block.
LPVOID GlobalLock(HGLOBAL block);
// Counts one lock less; TRUE while the block is still locked afterwards.
BOOL GlobalUnlock(HGLOBAL block);
// The block whose bytes start at data, or NULL when no block has its bytes there.
HGLOBAL GlobalHandle(LPCVOID data);
// The block's size in bytes; 0 for a discarded or unknown block.
SIZE_T GlobalSize(HGLOBAL block);
// Gives the block a new size; its bytes may move. Bytes added by growth are zero with
// GMEM_ZEROINIT. Returns the block, or NULL with the block exactly as it was when memory runs
// out or the new size is 0 (a discarded block would leave its lockers without their bytes).
HGLOBAL GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags);
// Frees the block, locked or not. NULL on success; the block itself when it is unknown.
HGLOBAL GlobalFree(HGLOBAL block);

#endif  // !_WIN32

#ifndef _WIN32
// Test hooks that only the stand-in offers.
// The k-th allocation from now (1 = the next; GlobalAlloc and GlobalReAlloc both count)
// fails as if memory had run out. 0 disarms it.
void GlobalFailAllocationAt(int64_t k);
// Blocks allocated and not yet freed.
int64_t GlobalLiveBlocks();
// The block's lock count, or -1 for an unknown block.
int32_t GlobalLockCount(HGLOBAL block);
#endif  // !_WIN32
