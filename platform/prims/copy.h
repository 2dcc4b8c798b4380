// Copy of float planes.
#pragma once

#include <cstdint>

#include "platform/prims/types.h"

// Copies the size.width x size.height pixels of src into dst, row by row; nothing outside the
// region is touched. src == dst (same plane, same step) is harmless and leaves it unchanged.
IppStatus CopyPlane32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize size);
