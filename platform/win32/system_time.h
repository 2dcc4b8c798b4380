// The system's clock as the shell reads it.
#pragma once

#include "platform/win32/win32_types.h"

#ifndef _WIN32

// Milliseconds since the system started, wrapping at 2^32.
DWORD GetTickCount();
#endif
