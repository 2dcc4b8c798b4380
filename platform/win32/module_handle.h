// Module handles. A module is a loaded executable or shared library, and its handle is its
// load base: unique while it stays loaded, and what the resource calls use to tell the
// library that owns its resources from any other module in the process.
#pragma once

#include "platform/win32/win32_types.h"

// The module that holds address, or NULL when no loaded module does.
HMODULE ModuleHandleOfAddress(const void* address);

// The module this copy of the platform layer is linked into. Every plug-in links its own copy, so
// inside a plug-in this is the plug-in's own module.
HMODULE OwnModuleHandle();
