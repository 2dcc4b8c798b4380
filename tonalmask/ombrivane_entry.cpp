#include <cstdint>

#include "platform/hostapi/host_api.h"

extern "C" __attribute__((visibility("default"))) void PluginMain(int16_t, void*, intptr_t*,
                                                                  int16_t*) {}
