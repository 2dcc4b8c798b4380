// Table look-ups of float planes. Both check their arguments first (null -8, size not
// positive -6, step not positive -14) and write nothing when they refuse.
#pragma once

#include <cstdint>

#include "platform/prims/types.h"

// Every pixel v of the region becomes table[i], i = (int)(v x scale) truncated toward zero and
// held within 0..n - 1: values that are negative or not a number read entry 0, values past
// the table its last entry; for v x scale in 0..n the index is the plain truncation. The
// product is rounded to float before the truncation, as a separate multiply would round it.
// Refuses n < 1 (-6). Rows are spread over the OpenMP threads outside a parallel region, and
// every vector path gives the same bits.
IppStatus LookUpScaled32f_C1IR(float* srcDst, int32_t step, PlaneSize roi, float scale, const float* table,
                               int32_t n);

// Cubic interpolation through the n points (levels[k], values[k]), levels rising strictly: a
// pixel in levels[0]..levels[n-1] takes the value at it of the cubic through the four levels
// around it (the nearest four at the ends; with n = 2 or 3 the line or parabola through all).
// Pixels outside that range, and those that are not a number, are copied unchanged. Refuses
// n < 2 (-106). src may be dst.
IppStatus LUTCubic32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi,
                          const float* values, const float* levels, int32_t n);
