// One-dimensional operations on float vectors. They check their arguments first (null -8,
// length below 1 -6) and write nothing when they refuse.
#pragma once

#include <cstdint>

#include "platform/prims/types.h"

// srcDst[i] = value / srcDst[i] for len elements, in single precision (a zero element gives
// an infinity or, with value 0, not a number, as IEEE division does).
IppStatus DivCRev32f_I(float value, float* srcDst, int32_t len);

// Reverses the order of len elements in place.
IppStatus Flip32f_I(float* srcDst, int32_t len);
