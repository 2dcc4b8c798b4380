// Linear resize of one-channel float planes, in the calls the image library makes: a size
// query for the set-up block (spec), its set-up for a source and destination size, a query for the
// work buffer, and the resize.
//
// Geometry: destination pixel x samples the source at (x + 0.5) x srcWidth / dstWidth - 0.5
// (pixel centres aligned, rows likewise); samples before the first or past the last pixel take
// the edge pixel. Each value is interpolated along the row, then between the two rows, as
// a + f (b - a), so a flat plane stays flat to the bit. Results do not depend on the vector
// path or on the number of threads; rows are spread over the OpenMP threads outside a
// parallel region.
#pragma once

#include <cstdint>

#include "platform/prims/types.h"

// Interpolation codes of the size query; only linear is offered.
constexpr int32_t kInterpolationLinear = 2;

struct PlanePoint {
  int32_t x;
  int32_t y;
};

// Sizes of the set-up block and of the set-up's own buffer (always 0: the set-up needs
// none). Refuses null outputs (-8), sizes that are not positive (-6), another interpolation
// or antialiasing (-5) and a set-up block that would not fit a signed 32-bit byte count (-6).
IppStatus ResizeGetSize(PlaneSize srcSize, PlaneSize dstSize, int32_t interpolation, int32_t antialiasing,
                        int32_t* specSize, int32_t* initBufferSize);
IppStatus ResizeLinearInit(PlaneSize srcSize, PlaneSize dstSize, uint8_t* spec);
// The work buffer for writing tiles up to dstSize of the set-up; channels must be 1 (-53).
IppStatus ResizeGetBufferSize(const uint8_t* spec, PlaneSize dstSize, int32_t channels, int32_t* bufferSize);

// Writes the tile of dstSize pixels at dstOffset of the set-up's destination into dst (its
// first pixel). Only border kBorderReplicate is offered (-225); borderValue is unused and may
// be null. A tile outside the set-up's destination is refused (-6), an uninitialised spec too
// (-13).
IppStatus ResizeLinear32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlanePoint dstOffset,
                          PlaneSize dstSize, int32_t border, const float* borderValue, const uint8_t* spec,
                          uint8_t* buffer);
