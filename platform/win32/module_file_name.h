// The file name of a module: GetModuleFileNameA with no module gives the process's
// executable. On Linux our stand-in answers only for the executable (a module handle gives
// 0), and a test may set the name it reports.
#pragma once

#include "platform/win32/win32_types.h"

#ifndef _WIN32

// Copies the executable's path into name (size bytes, zero byte included) and returns its
// length; a path that does not fit is cut to size - 1 characters and size is returned. 0 for
// a module handle, a NULL buffer or a size of 0.
DWORD GetModuleFileNameA(HMODULE module, LPSTR name, DWORD size);

// Test hook (Linux only): the path reported from now on; NULL restores the real one.
void SetExecutableFileNameForTest(const char* path);

#endif
