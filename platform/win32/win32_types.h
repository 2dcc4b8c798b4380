// The Win32 types and calling-convention words that the shell uses: on Windows those of
// <windows.h>, elsewhere those of our stand-in.
// Win32 is LLP64: LONG, DWORD and UINT stay 32-bit where Linux long is 64-bit, so every type
// is spelled with a fixed width; the handle and message-parameter types are pointer-sized.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
// The real thing; min and max stay the standard library's.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// The common-dialog header makes FindText a name for its own find dialog (FindTextA), which
// would silently rename the shell's text search in every file that sees <windows.h>: those
// files would then call a function that nothing defines.
#undef FindText
#else

#define WINAPI
#define CALLBACK
#define APIENTRY

typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef int32_t INT;
typedef int32_t LONG;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef size_t SIZE_T;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;

typedef void* HANDLE;
typedef HANDLE HGLOBAL;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HWND__* HWND;
typedef struct HRSRC__* HRSRC;

enum : BOOL { FALSE = 0, TRUE = 1 };

// Why a library's entry notification (DllMain) is called.
enum : DWORD {
  DLL_PROCESS_DETACH = 0,
  DLL_PROCESS_ATTACH = 1,
  DLL_THREAD_ATTACH = 2,
  DLL_THREAD_DETACH = 3,
};

#endif  // _WIN32
