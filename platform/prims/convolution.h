// Row and column convolution of one-channel float planes with a float kernel of `kernelSize`
// taps. The kernel is laid over the source with its tap `anchor` on the output pixel and tap 0
// on the smallest coordinate: dst(x, y) = sum over i of kernel[i] x src(x - anchor + i, y) for
// the row filter, and the same down the column for the column filter. The sum runs from tap 0
// up in single precision, one rounding per multiplication and per addition, whatever the
// vector path or thread count. Pixels outside the region are read from memory: the caller
// provides anchor pixels before and kernelSize - 1 - anchor after it. src and dst must not
// overlap.
#pragma once

#include <cstdint>

#include "platform/prims/types.h"

// Refuse null pointers (-8), a region that is not positive (-6), steps that are not positive
// (-14), a kernel size below 1 (-33) and an anchor outside the kernel (-34).
IppStatus FilterRow32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi,
                       const float* kernel, int32_t kernelSize, int32_t anchor);
IppStatus FilterColumn32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi,
                          const float* kernel, int32_t kernelSize, int32_t anchor);
