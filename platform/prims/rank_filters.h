// Rank filters of one-channel float planes: the minimum and maximum over a rectangle centred on
// each pixel, and erosion and dilation with a structuring element (a mask of bytes, non-zero
// where a position takes part) anchored at ((width - 1) / 2, (height - 1) / 2): its centre when
// the sides are odd, the upper left of the four middle positions when they are even.
//
// Borders: kBorderReplicate, kBorderConst (borderValue outside the region), kBorderMirror and
// kBorderInMem (the pixels the mask reaches around the region read from memory); others are
// refused (-225).
// Results are exact (no arithmetic), the same on every vector path and thread count; a pixel
// that is not a number is taken only where it comes first in its window. src and dst may be
// the same plane.
#pragma once

#include <cstdint>

#include "platform/prims/types.h"

// Work buffer for regions up to roi and the mask (odd width and height, at least 1; others
// -33); dataType kDataType32f (-12), channels 1 (-53); a buffer beyond a signed 32-bit byte
// count is refused (-6).
IppStatus FilterMinMaxGetBufferSize(PlaneSize roi, PlaneSize mask, int32_t dataType, int32_t channels,
                                    int32_t* bufferSize);
IppStatus FilterMinBorder32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi,
                             PlaneSize mask, int32_t border, float borderValue, uint8_t* buffer);
IppStatus FilterMaxBorder32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi,
                             PlaneSize mask, int32_t border, float borderValue, uint8_t* buffer);

// Sizes of the set-up block and the work buffer of the morphology, with the same refusals as
// the query above except that the element's sides may be even.
IppStatus MorphologyGetSize(PlaneSize roi, PlaneSize mask, int32_t dataType, int32_t channels, int32_t* specSize,
                            int32_t* bufferSize);
// Copies the element (mask.width x mask.height bytes, row by row) into spec. An element with no
// non-zero byte is refused (-5), besides the query's refusals and a null pointer (-8).
IppStatus MorphologyInit(PlaneSize roi, const uint8_t* element, PlaneSize mask, int32_t dataType, int32_t channels,
                         uint8_t* spec);
// dst = the minimum (erosion) or maximum (dilation) of src over the element's positions. A spec
// that was not set up is refused (-13), as is a roi larger than the set-up's (-6).
IppStatus ErodeBorder32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi,
                         int32_t border, float borderValue, const uint8_t* spec, uint8_t* buffer);
IppStatus DilateBorder32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi,
                          int32_t border, float borderValue, const uint8_t* spec, uint8_t* buffer);
