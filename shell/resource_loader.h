// The library's own resources read into host handles (the table argument is the filter
// record's handle procedures, may be NULL). Resources come from the module GetModuleInstance
// gives without a plug-in reference.
#pragma once

#include <cstdint>

#include "platform/hostapi/host_api.h"

constexpr int32_t kStringResourceType = int32_t(HostFourCC("STR "));

// A new handle holding resource id of the four-character type, and its byte count in *size.
// Type 'STR ' reads a string resource (at most 254 characters) into a length byte, the
// characters and a zero byte; any other type reads the resource "#id" of that type as it is
// stored. NULL with *size 0 when the resource is missing or empty, or the handle cannot be
// made or filled.
HostHandle LoadResourceToHandle(const HostHandleProcs* procs, int32_t type, int32_t id,
                                int64_t* size);

// s (a CountedString255) receives string resource id; empty when there is none.
void LoadStringResource(const HostHandleProcs* procs, int32_t id, uint8_t* s);
