// The library's own resources. On Windows the system's resource calls read the module's PE
// resources; elsewhere our stand-in reads the resource blob that the build links into the
// module (see platform/hostapi/resource_blob.h). Each call takes the module whose resources it
// reads; only the module this copy of the stand-in is linked into has any, so NULL or any
// other module finds nothing, as a foreign module without those resources would.
#pragma once

#include <cstdint>

#include "platform/win32/win32_types.h"

#ifndef _WIN32
// Resource types are texts in our blobs.
inline constexpr char RT_DIALOG[] = "DIALOG";
inline constexpr char RT_MENU[] = "MENU";
inline constexpr char RT_STRING[] = "STRING";
inline constexpr char RT_VERSION[] = "VERSION";

// An integer id passed where a name is expected: the id in the pointer's low 16 bits.
inline LPCSTR MAKEINTRESOURCEA(uint16_t id) {
  return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id));
}
inline bool IS_INTRESOURCE(LPCSTR name) {
  return (reinterpret_cast<uintptr_t>(name) >> 16) == 0;
}

// name: an integer id (MAKEINTRESOURCEA), "#" and the id in decimal ("#16000"), or a resource
// name; type: a type text ("PIPL", RT_DIALOG). Names and types ignore ASCII case. NULL when
// the module holds no such resource.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
// The resource's data, for LockResource. NULL for a NULL or foreign resource.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The resource's byte count; 0 for a NULL or foreign resource.
DWORD SizeofResource(HMODULE module, HRSRC resource);
// The address of the resource's bytes, which stay valid and read-only while the module is
// loaded.
void* LockResource(HGLOBAL data);
// Resources are never copied, so there is nothing to release; FALSE as on Windows.
BOOL FreeResource(HGLOBAL data);

// Copies string id into buffer: at most max - 1 characters, then a NUL; returns the number of
// characters copied. A missing string, a NULL buffer or max < 1 copies nothing and returns 0
// (with max >= 1 the buffer then holds an empty text).
int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int max);

#endif  // !_WIN32

#ifndef _WIN32
// Test view of the stand-in: how often each call was made since the last reset.
struct ResourceCallCounts {
  int find = 0, load = 0, size = 0, lock = 0, free = 0, loadString = 0;
};
ResourceCallCounts& ResourceCalls();
#endif  // !_WIN32
