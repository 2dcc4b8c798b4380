// The library's module handle and its entry notification.
//
// At load the start-up glue (library_load_glue.cpp, linked last into every library) calls
// DllMain with the attach reason after all the library's static initialisers, and registers
// the detach call so that at unload it comes before the registry's releases.
#pragma once

#include "platform/hostapi/host_api.h"
#include "platform/win32/win32_types.h"

// The module the library was loaded as; NULL until DllMain first runs.
extern HINSTANCE ModuleInstance;

// Stores module in ModuleInstance, whatever the reason; always TRUE.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

// With no plug-in reference, ModuleInstance. With one, the module the host's access suite
// reports for it (the second module of its platform record when present, else the first),
// which then also becomes ModuleInstance; when the host cannot say, ModuleInstance as it
// stands. Passes on what HostSuiteAccess throws.
HINSTANCE GetModuleInstance(HostPluginRef plugin);
