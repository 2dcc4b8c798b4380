// The kernels of the luminance way and of the tonal limitation. Planes, rows, columns, the
// step in floats, padding, alignment and in-place use follow the frame in
// sharpen/kernel_frame.h. None of them clamps its result. The path argument is for the tests.
#pragma once

#include <cstdint>

#include "sharpen/kernel_path.h"

// Y = (R x 0.25 + G x 0.5) + B x 0.25.
template <KernelPath P = kFilterPath>
void ExtractYChannelKx(float* luminance, const float* red, const float* green, const float* blue,
                       int32_t rows, int32_t columns, int32_t step);

// Adds (Yn - Yo) x opacity to R, then G, then B, in place. The three colour planes are
// destinations (16-byte aligned) and must be three different planes.
template <KernelPath P = kFilterPath>
void SetYChannelOutputKx(float* red, float* green, float* blue, const float* unsharpenedY,
                         const float* sharpenedY, int32_t rows, int32_t columns, int32_t step,
                         float opacity);

// Mixes the sharpened value s over the unsharpened x with a weight interpolated across the
// tones of x: w = clamp(S x wS + ((1 - (S + H)) x wM + H x wH)) with k = 1 - 2x,
// S = max(k, 0), H = max(-k, 0); result = s x w + x x (1 - w). The destination may be the
// sharpened plane.
template <KernelPath P = kFilterPath>
void ApplyTonalMaskKx(float* destination, const float* unsharpened, const float* sharpened,
                      int32_t rows, int32_t columns, int32_t step, float shadowWeight,
                      float midtoneWeight, float highlightWeight);
