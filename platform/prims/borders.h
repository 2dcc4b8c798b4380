// Border replication of one-channel float planes: a plane is surrounded by copies of its
// edge pixels, as the filters that read outside a region need it.
#pragma once

#include <cstdint>

#include "platform/prims/types.h"

// dst (dstRoi) = src (srcRoi) with src's pixel (0, 0) at dst's (left, top); every dst pixel
// outside takes the nearest src pixel. Refuses null pointers (-8), sizes that are not positive
// or a dst smaller than src plus top and left (-6), and steps that are not positive (-14).
// src and dst must not overlap.
IppStatus CopyReplicateBorder32f(const float* src, int32_t srcStep, PlaneSize srcRoi, float* dst, int32_t dstStep,
                                 PlaneSize dstRoi, int32_t top, int32_t left);

// In place: srcDst is the inner area's first pixel inside a plane of dstRoi pixels whose first
// pixel lies top rows above and left columns before it; the plane's pixels around the inner
// area take the nearest inner pixel. The same refusals.
IppStatus CopyReplicateBorderInPlace32f(float* srcDst, int32_t srcDstStep, PlaneSize srcRoi, PlaneSize dstRoi,
                                        int32_t top, int32_t left);
