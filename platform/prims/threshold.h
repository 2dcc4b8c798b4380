// Thresholds of float planes. Comparisons are strict: a pixel equal to a threshold keeps its
// value, and so does NaN. dst may be the source itself (same pointer and step).
// Refusals (nothing written): NULL -8, size not positive -6, step not positive -14, and for
// the two-sided forms a lower threshold above the upper one -18.
#pragma once

#include <cstdint>

#include "platform/prims/types.h"

// vLT where x < tLT, vGT where x > tGT, else x.
IppStatus ThresholdLTValGTVal32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize size,
                                 float tLT, float vLT, float tGT, float vGT);
IppStatus ThresholdLTValGTValInPlace32f(float* srcDst, int32_t srcDstStep, PlaneSize size, float tLT, float vLT,
                                        float tGT, float vGT);
// t where x > t, else x.
IppStatus ThresholdGT32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize size, float t);
// t where x < t, else x.
IppStatus ThresholdLT32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize size, float t);
