// The elementary functions the plug-ins' results depend on, in place of the C library's: each
// system's library rounds a small share of arguments differently, and the same image must give
// the same bytes everywhere. They use only IEEE basic operations on doubles and integers (no
// fused multiply-add, no long double, no library calls), so every compiler and system computes
// the same bits.
//
// The single-precision functions are correctly rounded (to nearest, ties to even) for every
// argument, with C's special values: NaN in gives NaN; Expf overflows to +inf and underflows
// through the subnormals to +0; Logf(+-0) is -inf and Logf(negative) NaN; Cbrtf keeps the sign
// and +-0; Powf follows C's table for zeros, infinities, NaN, -1 and negative bases.
// The double functions are within one unit in the last place.
#pragma once

#include <cstdint>

namespace kx::prims {

float Expf(float x);
float Logf(float x);
float Powf(float x, float y);
float Cbrtf(float x);

// Expf and Logf of n floats, element by element the same bits as the single calls, several
// at a time on the vector path the processor offers; d may be s.
void ExpfRow(const float* s, float* d, int32_t n);
void LogfRow(const float* s, float* d, int32_t n);

double Exp(double x);
double Erf(double x);

}  // namespace kx::prims
