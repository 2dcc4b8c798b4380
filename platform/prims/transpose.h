// Transposition of one-channel float planes.
#pragma once

#include <cstdint>

#include "platform/prims/types.h"

// dst(y, x) = src(x, y) for the srcRoi's pixels; dst is srcRoi.height wide and srcRoi.width
// high. Refuses null pointers (-8), a region that is not positive (-6) and steps that are not
// positive (-14). src and dst must not overlap.
IppStatus Transpose32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize srcRoi);
