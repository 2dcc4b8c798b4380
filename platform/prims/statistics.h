// Extremes of a float plane. NaN pixels are passed over wherever they are; only a plane of
// nothing but NaN gives NaN. Refusals (nothing written): NULL -8, size not positive -6, step not
// positive -14.
#pragma once

#include <cstdint>

#include "platform/prims/types.h"

IppStatus Min32f(const float* src, int32_t srcStep, PlaneSize size, float* min);
IppStatus Max32f(const float* src, int32_t srcStep, PlaneSize size, float* max);
