// The layer blend modes and the local auto-levels correction of the kernel family. Planes,
// rows, columns, the step in floats, padding, alignment and in-place use follow the frame in
// sharpen/kernel_frame.h, except where LocalAutoLevelsKx says otherwise. None of them is
// called by a filter run; they complete the family as a library. The path argument is for
// the tests.
#pragma once

#include <cstdint>

#include "sharpen/kernel_path.h"

// clamp((b + a) - 1).
template <KernelPath P = kFilterPath>
void BlendModeLinearBurnKx(float* destination, const float* a, const float* b, int32_t rows,
                           int32_t columns, int32_t step);

// clamp(b + a).
template <KernelPath P = kFilterPath>
void BlendModeLinearDodgeKx(float* destination, const float* a, const float* b, int32_t rows,
                            int32_t columns, int32_t step);

// Overlay of the blend layer v on the base layer u, unclamped: where u < 0.5 (false for NaN)
// (v x u) x 2, else 1 - ((1 - u) x (1 - v)) x 2. Both are computed everywhere and weighted by
// 1 or 0, so a non-finite input poisons either side.
template <KernelPath P = kFilterPath>
void BlendModeOverlayKx(float* destination, const float* blend, const float* base, int32_t rows,
                        int32_t columns, int32_t step);

// (1 - (c - a)) x v + (v - a), unclamped: v itself for a = 0, c = 1. The one kernel whose
// destination comes last and whose rows are packed: row r starts r x columns floats into
// every plane. Columns must be a multiple of 4 (then every row of the 16-byte aligned
// destination is aligned too and no group of four straddles two rows), and every plane holds
// rows x columns floats.
template <KernelPath P = kFilterPath>
void LocalAutoLevelsKx(const float* source, const float* low, const float* high,
                       float* destination, int32_t rows, int32_t columns);
