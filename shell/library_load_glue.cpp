// The loader's side of the entry notification: DllMain with the attach reason once every
// static initialiser of the library has run, and with the detach reason first thing at
// unload, before the registry's releases.
//
// Initialisers of one priority run in link order, so this file is linked last into every
// library (kx_link_library_load in cmake/KxPlugin.cmake). The detach call goes on the
// runtime's exit list, which a library's unload runs in reverse order of registration:
// registered after the records' releases, it runs before them.
#include <cstdlib>

#include "platform/win32/module_handle.h"
#include "shell/library_load.h"

namespace {

void NotifyDetach() { DllMain(OwnModuleHandle(), DLL_PROCESS_DETACH, nullptr); }

struct LibraryAttach {
  LibraryAttach() {
    DllMain(OwnModuleHandle(), DLL_PROCESS_ATTACH, nullptr);
    std::atexit(NotifyDetach);
  }
};
const LibraryAttach libraryAttach;

}  // namespace
