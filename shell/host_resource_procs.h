// The host's resource procedures. Each wrapper tests the table on every call and forwards only
// to a usable one (version 3, at least 4 procedures, all present); an unusable table gets a
// fixed answer: count 0, get NULL, add -108, and delete does nothing.
#pragma once

#include <cstdint>

#include "platform/hostapi/host_api.h"

// A newer version is never used; when newer is given it is set for such a table.
bool ResourceProcsAvailable(const HostResourceProcs* procs, bool* newer = nullptr);

int16_t CountHostResources(const HostResourceProcs* procs, int32_t type);
HostHandle GetHostResource(const HostResourceProcs* procs, int32_t type, int16_t index);
void DeleteHostResource(const HostResourceProcs* procs, int32_t type, int16_t index);
int16_t AddHostResource(const HostResourceProcs* procs, int32_t type, HostHandle data);
