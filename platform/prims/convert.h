// Conversions between the host's sample formats and float planes, and the split and merge of
// three-channel interleaved rows. Every call checks its arguments first (null -8, size not
// positive -6, step not positive -14, unknown rounding mode -213) and writes nothing when it
// refuses. Integer results are exact, so every vector path gives the scalar loop's bytes.
#pragma once

#include <cstdint>

#include "platform/prims/types.h"

// 8u / 16u -> 32f, exact and unscaled.
IppStatus ConvertPlane8u32f(const uint8_t* src, int32_t srcStep, float* dst, int32_t dstStep,
                            PlaneSize size);
IppStatus ConvertPlane16u32f(const uint16_t* src, int32_t srcStep, float* dst, int32_t dstStep,
                             PlaneSize size);

// 32f -> 8u / 16u. Only kRoundZero is accepted: the integer part of x, 0 for x <= 0 and for
// NaN, the type's maximum (255, 65535) at or above it.
IppStatus ConvertPlane32f8u(const float* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
                            PlaneSize size, int32_t roundMode);
IppStatus ConvertPlane32f16u(const float* src, int32_t srcStep, uint16_t* dst, int32_t dstStep,
                             PlaneSize size, int32_t roundMode);
// The same with a lower ceiling: values at or above `ceiling` become `ceiling`. The host's
// 16-bit samples end at 32768, so the transfer must never hand it more.
IppStatus ConvertPlane32f16uCeiling(const float* src, int32_t srcStep, uint16_t* dst,
                                    int32_t dstStep, PlaneSize size, int32_t roundMode,
                                    uint16_t ceiling);

// Three-channel interleaved rows (sample 0, 1, 2 of each pixel adjacent) into three planes
// that share one step, and back. Every one of the three plane pointers must be non-null.
IppStatus SplitC3P3_8u(const uint8_t* src, int32_t srcStep, uint8_t* const dst[3],
                       int32_t dstStep, PlaneSize size);
IppStatus SplitC3P3_16u(const uint16_t* src, int32_t srcStep, uint16_t* const dst[3],
                        int32_t dstStep, PlaneSize size);
IppStatus SplitC3P3_32f(const float* src, int32_t srcStep, float* const dst[3], int32_t dstStep,
                        PlaneSize size);
IppStatus MergeP3C3_8u(const uint8_t* const src[3], int32_t srcStep, uint8_t* dst,
                       int32_t dstStep, PlaneSize size);
IppStatus MergeP3C3_16u(const uint16_t* const src[3], int32_t srcStep, uint16_t* dst,
                        int32_t dstStep, PlaneSize size);
IppStatus MergeP3C3_32f(const float* const src[3], int32_t srcStep, float* dst, int32_t dstStep,
                        PlaneSize size);
