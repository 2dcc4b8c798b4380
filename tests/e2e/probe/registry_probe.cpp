// Exports that let a test drive the suite registry and the module handle of a library built
// from the shell like the plug-ins, with the same start-up glue: the plug-ins themselves
// export PluginMain alone.
#include <cstdint>

#include "platform/win32/module_handle.h"
#include "shell/current_call.h"
#include "shell/library_load.h"
#include "shell/suite_registry.h"

#define KX_PROBE extern "C" __attribute__((visibility("default")))

namespace {

// What a default-priority initialiser of the library finds: DllMain has not run yet.
struct SeenAtInitialisation {
  HINSTANCE module = GetModuleInstance(nullptr);
  const char* record21Name = SuiteRegistryRecord(21).name;
};
const SeenAtInitialisation seenAtInitialisation;

// Runs what may throw; the result is 0, or what was thrown.
template <class F>
uint32_t Thrown(F f) {
  try {
    f();
  } catch (uint32_t e) {
    return e;
  }
  return 0;
}

}  // namespace

KX_PROBE HINSTANCE KxProbeOwnModule() { return OwnModuleHandle(); }
KX_PROBE HINSTANCE KxProbeModuleAtInitialisation() { return seenAtInitialisation.module; }
KX_PROBE const char* KxProbeRecord21NameAtInitialisation() {
  return seenAtInitialisation.record21Name;
}
KX_PROBE HINSTANCE* KxProbeModuleInstance() { return &ModuleInstance; }
KX_PROBE BOOL KxProbeDllMain(HINSTANCE module, DWORD reason) {
  return DllMain(module, reason, nullptr);
}
KX_PROBE void KxProbeSetBasicSuite(HostBasicSuite* suite) { CurrentBasicSuite = suite; }

KX_PROBE HostSuiteRef* KxProbeRecord(int n) { return &SuiteRegistryRecord(n); }
KX_PROBE uint32_t KxProbeAccess(int n, const void** suite) {
  return Thrown([&] { *suite = HostSuiteAccess(SuiteRegistryRecord(n)); });
}
KX_PROBE uint32_t KxProbeAcquire(int n) {
  return Thrown([&] { AcquireHostSuite(SuiteRegistryRecord(n)); });
}
KX_PROBE void KxProbeRelease(int n) { ReleaseHostSuite(SuiteRegistryRecord(n)); }
KX_PROBE void KxProbeReleaseAll() { ReleaseAllHostSuites(); }
KX_PROBE uint32_t KxProbeGetModuleInstance(HostPluginRef plugin, HINSTANCE* module) {
  return Thrown([&] { *module = GetModuleInstance(plugin); });
}
