// Exports that let a test read a plug-in's resources the way the plug-in's own code does:
// through this module's copy of the stand-in and the blob linked with it.
#include <cstdint>

#include "platform/win32/module_handle.h"
#include "platform/win32/resources.h"

#define KX_PROBE extern "C" __attribute__((visibility("default")))

KX_PROBE HMODULE KxProbeOwnModule() { return OwnModuleHandle(); }

// The resource's bytes as LockResource gives them and its size, or NULL.
KX_PROBE const void* KxProbeResource(HMODULE module, const char* name, const char* type,
                                     uint32_t* size) {
  HRSRC r = FindResourceA(module, name, type);
  *size = r ? SizeofResource(module, r) : 0;
  if (!r) return nullptr;
  HGLOBAL data = LoadResource(module, r);
  const void* bytes = LockResource(data);
  FreeResource(data);
  return bytes;
}

KX_PROBE int KxProbeString(HMODULE module, unsigned id, char* buffer, int max) {
  return LoadStringA(module, id, buffer, max);
}
