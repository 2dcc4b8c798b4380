#include "platform/win32/module_handle.h"

HMODULE ModuleHandleOfAddress(const void* address) {
  HMODULE module = nullptr;
  // No reference is taken: the caller asks which module holds the address, not to keep it.
  if (!address ||
      !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCSTR>(address), &module))
    return nullptr;
  return module;
}

HMODULE OwnModuleHandle() {
  // Any address inside this file lies in the module this copy was linked into.
  return ModuleHandleOfAddress(reinterpret_cast<const void*>(&OwnModuleHandle));
}
