/*
 * Forwards resource requests to the host's resource procedures, checking the table again on every
 * call. There is no local emulation, so without a usable table resources simply appear to be
 * absent.
 */
#include "shell/host_resource_procs.h"

bool ResourceProcsAvailable(const HostResourceProcs* procs, bool* newer) {
  // A null table or a version below 3 is refused without touching newer; only a version above 3
  // sets it.
  if (!procs || procs->version < 3) return false;
  if (procs->version > 3) {
    if (newer) *newer = true;
    return false;
  }
  return procs->count >= 4 && procs->countResources && procs->getResource &&
         procs->deleteResource && procs->addResource;
}

int16_t CountHostResources(const HostResourceProcs* procs, int32_t type) {
  return ResourceProcsAvailable(procs) ? procs->countResources(type) : 0;
}

HostHandle GetHostResource(const HostResourceProcs* procs, int32_t type, int16_t index) {
  return ResourceProcsAvailable(procs) ? procs->getResource(type, index) : nullptr;
}

void DeleteHostResource(const HostResourceProcs* procs, int32_t type, int16_t index) {
  if (ResourceProcsAvailable(procs)) procs->deleteResource(type, index);
}

int16_t AddHostResource(const HostResourceProcs* procs, int32_t type, HostHandle data) {
  return ResourceProcsAvailable(procs) ? procs->addResource(type, data) : int16_t(kResultNoMemory);
}
