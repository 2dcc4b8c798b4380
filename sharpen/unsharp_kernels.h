// The kernels of the double unsharp mask. Planes, rows, columns, the step in floats, padding,
// alignment and in-place use follow the frame in sharpen/kernel_frame.h; every destination
// may be the very plane of one of its inputs. The path argument is for the tests.
#pragma once

#include <cstdint>

#include "sharpen/kernel_path.h"

// clamp(x + (clamp(x - b) - (1 - clamp((1 - b) + x))) x amount): x + amount x (x - b) clipped
// to 0..1 for x and b within 0..1; the two inner clamps bound the difference for values
// outside that range.
template <KernelPath P = kFilterPath>
void ApplyUnsharpMaskKx(float* destination, const float* source, const float* blur, int32_t rows,
                        int32_t columns, int32_t step, float amount);

// As ApplyUnsharpMaskKx where the difference x - b lies strictly beyond +-threshold; every
// other pixel, a NaN difference included, keeps its source value bit for bit.
template <KernelPath P = kFilterPath>
void ApplyUnsharpMaskPhotoshopKx(float* destination, const float* source, const float* blur,
                                 int32_t rows, int32_t columns, int32_t step, float amount,
                                 float threshold);

// clamp(max(x, light) - x + clamp(min(dark, x))): the dark result counts only where it is
// darker than the source, the light one only where it is lighter. A pixel darkened by D and
// lightened by L ends at x - D + L, clipped to 0..1; where neither pass moved the source
// (a flat area), the source comes back bit for bit.
template <KernelPath P = kFilterPath>
void BrelAuxSseKx(float* destination, const float* source, const float* dark, const float* light,
                  int32_t rows, int32_t columns, int32_t step);
