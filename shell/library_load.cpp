#include "shell/library_load.h"

#include "shell/suite_registry.h"

HINSTANCE ModuleInstance = nullptr;

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD /*reason*/, LPVOID /*reserved*/) {
  ModuleInstance = module;
  return TRUE;
}

HINSTANCE GetModuleInstance(HostPluginRef plugin) {
  if (!plugin) return ModuleInstance;

  const HostAccessSuite* suite = AccessSuiteRef.Access();
  HostAccessRef access = nullptr;
  if (!suite->getPluginAccess || suite->getPluginAccess(plugin, &access) != 0 || !access)
    return ModuleInstance;

  // A failed second query says nothing about this library's module either, so the stored
  // handle stays: clearing it would send every later resource look-up to no module.
  suite = AccessSuiteRef.Access();
  HostPlatformAccess platform{};
  if (!suite->getPlatformAccess || suite->getPlatformAccess(access, &platform) != 0)
    return ModuleInstance;

  ModuleInstance = static_cast<HINSTANCE>(platform.secondModule ? platform.secondModule
                                                                : platform.firstModule);
  return ModuleInstance;
}
