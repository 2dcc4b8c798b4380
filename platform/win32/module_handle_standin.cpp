#include "platform/win32/module_handle.h"

#include <dlfcn.h>

HMODULE ModuleHandleOfAddress(const void* address) {
  Dl_info info;
  if (!address || dladdr(address, &info) == 0) return nullptr;
  return static_cast<HMODULE>(info.dli_fbase);
}

HMODULE OwnModuleHandle() {
  // Any address inside this file lies in the module this copy was linked into.
  return ModuleHandleOfAddress(reinterpret_cast<const void*>(&OwnModuleHandle));
}
