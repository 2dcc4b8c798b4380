// Gaussian filter of one-channel float planes, in the three calls the image library makes: a
// size query for the set-up block (spec) and the work buffer, the set-up of the kernel in that
// block, and the filtering of any number of planes with that one pair.
//
// The kernel is the sampled Gaussian exp(-k^2 / 2 sigma^2), k = -r..r with kernel size 2r + 1,
// normalised to sum 1, applied along rows and then along columns. A flat area comes back bit
// for bit. Results do not depend on the vector path or on the number of threads. The filter
// spreads its rows over the OpenMP threads when called outside a parallel region and runs on
// the calling thread inside one.
#pragma once

#include <cstdint>

#include "platform/prims/types.h"

// Sizes in bytes of the set-up block and of the work buffer for filtering regions up
// to `roi` with a kernel of `kernelSize` taps. dataType must be kDataType32f and channels 1.
// Refuses a null output (-8), a region that is not positive (-6), a kernel size that is not odd
// and at least 3 (-33), another data type (-12) or channel count (-53), and a work buffer
// that would not fit a signed 32-bit byte count (-6).
IppStatus FilterGaussianGetSize(PlaneSize roi, int32_t kernelSize, int32_t dataType, int32_t channels,
                                int32_t* specSize, int32_t* bufferSize);

// Builds the kernel in spec (specSize bytes from the query with the same roi and kernel size).
// border: kBorderReplicate, the region's own first and last rows and columns stand for
// everything outside it (a strip of a larger plane is blurred as if it were the whole
// plane); kBorderInMem, the pixels around the region are read from memory, which needs a
// margin of r pixels on every side, and r must not exceed the region's width - 1 or height - 1
// (-33). Refuses sigma that is not a finite positive number (-5) and any other border (-225),
// besides the query's refusals.
IppStatus FilterGaussianInit(PlaneSize roi, int32_t kernelSize, float sigma, int32_t border,
                             int32_t dataType, int32_t channels, uint8_t* spec);

// Filters src into dst over roi (at most the size of the set-up). src and dst may be the same
// plane: the result is the blur of the values held before the call; other overlaps are not
// supported. borderValue is unused by the two borders offered. A spec that was not set up is
// refused (-13), as is a roi larger than the set-up's (-6).
IppStatus FilterGaussianBorder(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi,
                               float borderValue, const uint8_t* spec, uint8_t* buffer);
