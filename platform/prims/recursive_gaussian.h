// The two passes of the recursive (IIR) Gaussian of Young and van Vliet along the columns of a
// float plane, with the boundary values of Triggs and Sdika, all arithmetic in double. Each
// column x[0 .. n-1] is filtered in place:
// 1. forward, from a state that stood at x[0] for ever: h = x[0] / s and the delay line
//    ((a1 + a2 + a3) h, (a2 + a3) h, a3 h); y = x + d0, d0 = (0 x - (-a1) y) + d1,
//    d1 = (0 x - (-a2) y) + d2, d2 = 0 x - (-a3) y, each y stored as float (u);
// 2. backward from the end: with u+ = x[n-1] / s (the input's last value), v+ = u+ / s and
//    d_k = u[n-1-k] - u+, e_i = b2 (((m[i][0] d0 + m[i][1] d1) + m[i][2] d2) + v+); u[n-1]
//    becomes e0, the delay line (a1 e0 + a2 e1) + a3 e2, a2 e0 + a3 e1, a3 e0, and the other
//    elements, last to first, y = b2 x + d0 with the same feedback.
// These are the steps of the order-3 filter primitive (iir.h) run forward, then on the reversed
// column, so a column comes out bit for bit as that filter makes it; several columns share the
// vector lanes, which changes nothing in any lane. Columns are spread over the threads.
#pragma once

#include <cstdint>

#include "platform/prims/types.h"

struct RecursiveGaussianTaps {
  double a1, a2, a3;  // feedback of y[n-1], y[n-2], y[n-3]
  double s;           // 1 - (a1 + a2 + a3)
  double b2;          // the backward pass's input gain, B squared
  double m[3][3];     // the boundary matrix, each entry already scaled
};

// Refuses null pointers (-8), a region that is not positive or fewer than 3 rows (-6) and a
// step that is not positive (-14).
IppStatus RecursiveGaussianColumns32f_I(float* plane, int32_t step, PlaneSize roi, const RecursiveGaussianTaps* taps);
