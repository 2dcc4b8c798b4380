// Box (mean) filter of one-channel float planes: every output pixel is the mean of the mask's
// rectangle centred on it. Borders: kBorderConst (borderValue outside the region),
// kBorderReplicate, kBorderMirror (the mirror image without repeating the edge pixel) and
// kBorderInMem (the pixels around the region are read from memory, half the mask on every
// side); any other code is refused with kStsBorderErr and nothing written.
//
// Sums run in double, in this order, so that the bits do not depend on the vector path or on
// the thread count:
// - row sums: the row of n outputs is cut into 4 runs starting at k x ceil(n / 4); each run
//   starts with the sum of its first window from the left and slides: s = (s + entering) -
//   leaving;
// - column sums: at every row that is a multiple of 64 (and at the first row), the sum of the
//   window's row sums from the top; on the following rows acc = (acc + entering) - leaving;
// - the mean: (float)(acc x (1.0 / (mask width x mask height))).
// A flat area therefore comes back bit for bit. src and dst may be the same plane.
// A non-finite sample spoils only the windows that hold it: they come out as a direct sum
// would (NaN where a NaN or both infinities meet, else that infinity). The running sums carry
// the finite samples alone, so the other pixels keep a mean of finite values; on planes
// without a non-finite sample the order above is all there is.
#pragma once

#include <cstdint>

#include "platform/prims/types.h"

// Size of the work buffer for regions up to roi with the given mask (odd width and height, at
// least 1; others -33). dataType must be kDataType32f (-12) and channels 1 (-53). A buffer that
// would not fit a signed 32-bit byte count is refused (-6).
IppStatus FilterBoxBorderGetBufferSize(PlaneSize roi, PlaneSize mask, int32_t dataType, int32_t channels,
                                       int32_t* bufferSize);

// Filters src into dst over roi; buffer is at least the size the query gave for roi and mask.
IppStatus FilterBoxBorder32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi,
                             PlaneSize mask, int32_t border, float borderValue, uint8_t* buffer);
