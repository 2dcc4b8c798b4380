// One-dimensional recursive (IIR) filter of order 3 on float data with double taps and double
// arithmetic, in transposed direct form II. With taps b0..b3 and a0..a3 (divided by a0 at the
// set-up, so a0 acts as 1) and the delay line d0, d1, d2, each sample x gives
//   y = b0 x + d0;  d0 = (b1 x - a1 y) + d1;  d1 = (b2 x - a2 y) + d2;  d2 = b3 x - a3 y
// and is replaced by y rounded to float. The delay line carries over from one call to the
// next, so a long signal may be filtered in pieces.
#pragma once

#include <cstdint>

#include "platform/prims/types.h"

constexpr int32_t kIirOrder3 = 3;

// Bytes of a filter state of the given order (3 only; others -5).
IppStatus IirGetStateSize64f32f(int32_t order, int32_t* stateSize);

// Sets up a state in `state` (stateSize bytes) from taps b0..b3, a0..a3 and an initial delay
// line (null: zeros). Refuses null state or taps (-8), an order other than 3 (-5) and a0 = 0
// (-10).
IppStatus IirInit64f32f(uint8_t* state, const double* taps, int32_t order, const double* delayLine);

// Replaces the delay line (null: zeros). A state that was not set up is refused (-13).
IppStatus IirSetDelayLine64f32f(uint8_t* state, const double* delayLine);

// Filters len samples in place, carrying the delay line on. Refuses null pointers (-8),
// len < 1 (-6) and a state that was not set up (-13).
IppStatus Iir64f32f_I(float* srcDst, int32_t len, uint8_t* state);
