// Colour primitives on float data: the 3 x 4 colour twist of three planes and the conversion
// of interleaved RGB to CIE L*a*b*. Both check their arguments first (null -8, size not
// positive -6, step not positive -14) and write nothing when they refuse, and both may run in
// place. Rows are spread over the OpenMP threads outside a parallel region.
#pragma once

#include <cstdint>

#include "platform/prims/types.h"

// dst[c] = twist[c][0] x src[0] + twist[c][1] x src[1] + twist[c][2] x src[2] + twist[c][3],
// summed left to right in single precision. The three planes of each side share one row
// step. A pixel's three inputs are read before any of its outputs is written, so dst may be
// src.
IppStatus ColorTwist32f_P3R(const float* const src[3], int32_t srcStep, float* const dst[3], int32_t dstStep,
                            PlaneSize roi, const float twist[3][4]);

// Interleaved R, G, B in 0..1 to L* (0..100), a*, b*: the sRGB transfer function, the sRGB
// primaries and the D65 white (0.95047, 1, 1.08883), CIE 1976 L*a*b*. The colours of the RGB
// cube give a* within -87..99 and b* within -108..95. Values outside 0..1 follow the same
// formulas. src may be dst.
IppStatus RGBToLab32f_C3R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi);

// L* alone, bit for bit as RGBToLab32f_C3R computes it, from three planes that share one row
// step into one plane. dst may be one of the source planes.
IppStatus RGBToLabLightness32f_P3C1R(const float* const src[3], int32_t srcStep, float* dst, int32_t dstStep,
                                     PlaneSize roi);
