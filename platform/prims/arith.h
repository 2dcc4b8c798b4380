// Per-pixel arithmetic on float planes: with a constant, with a second plane, and the
// elementary functions. Single precision, one rounding per operation, no fused multiply-add;
// every code path gives the same bits.
//
// Shapes:
// - In place (...InPlace32f): the destination is also the source; each pixel is read before
//   it is written.
// - From a source: dst may be the source itself (same pointer and step); planes that overlap
//   in any other way are not supported.
// - With a second plane in place: srcDst = srcDst op src.
// - From two sources: dst = src2 op src1, the second operand first (src2 - src1,
//   src2 / src1); dst may be either source.
// Refusals (nothing written): NULL -8, width or height not positive -6, a row step not
// positive -14, a zero divisor constant -10.
#pragma once

#include <cstdint>

#include "platform/prims/types.h"

// Signatures shared by the constant and the two-plane forms, so a caller can hold the
// operation as data.
using ConstRoutine32f = IppStatus (*)(const float* src, int32_t srcStep, float value, float* dst,
                                      int32_t dstStep, PlaneSize size);
using PairRoutine32f = IppStatus (*)(const float* src1, int32_t src1Step, const float* src2,
                                     int32_t src2Step, float* dst, int32_t dstStep, PlaneSize size);

// With a constant, from a source: dst = src op value.
IppStatus AddConst32f(const float* src, int32_t srcStep, float value, float* dst, int32_t dstStep, PlaneSize size);
IppStatus SubConst32f(const float* src, int32_t srcStep, float value, float* dst, int32_t dstStep, PlaneSize size);
IppStatus MulConst32f(const float* src, int32_t srcStep, float value, float* dst, int32_t dstStep, PlaneSize size);
IppStatus DivConst32f(const float* src, int32_t srcStep, float value, float* dst, int32_t dstStep, PlaneSize size);

// With a constant, in place: srcDst = srcDst op value.
IppStatus AddConstInPlace32f(float value, float* srcDst, int32_t srcDstStep, PlaneSize size);
IppStatus SubConstInPlace32f(float value, float* srcDst, int32_t srcDstStep, PlaneSize size);
IppStatus MulConstInPlace32f(float value, float* srcDst, int32_t srcDstStep, PlaneSize size);
IppStatus DivConstInPlace32f(float value, float* srcDst, int32_t srcDstStep, PlaneSize size);

// With a second plane, in place: srcDst = srcDst op src.
IppStatus AddInPlace32f(const float* src, int32_t srcStep, float* srcDst, int32_t srcDstStep, PlaneSize size);
IppStatus SubInPlace32f(const float* src, int32_t srcStep, float* srcDst, int32_t srcDstStep, PlaneSize size);
IppStatus MulInPlace32f(const float* src, int32_t srcStep, float* srcDst, int32_t srcDstStep, PlaneSize size);
IppStatus DivInPlace32f(const float* src, int32_t srcStep, float* srcDst, int32_t srcDstStep, PlaneSize size);

// From two sources: dst = src2 op src1.
IppStatus Add32f(const float* src1, int32_t src1Step, const float* src2, int32_t src2Step, float* dst,
                 int32_t dstStep, PlaneSize size);
IppStatus Sub32f(const float* src1, int32_t src1Step, const float* src2, int32_t src2Step, float* dst,
                 int32_t dstStep, PlaneSize size);
IppStatus Mul32f(const float* src1, int32_t src1Step, const float* src2, int32_t src2Step, float* dst,
                 int32_t dstStep, PlaneSize size);
IppStatus Div32f(const float* src1, int32_t src1Step, const float* src2, int32_t src2Step, float* dst,
                 int32_t dstStep, PlaneSize size);

// Elementary functions: e^x, ln x, |x|, square root. Values without a real result (ln of
// x <= 0, the root of x < 0) give what the C library gives: -inf, NaN.
IppStatus Exp32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize size);
IppStatus Ln32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize size);
IppStatus Abs32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize size);
IppStatus Sqrt32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize size);
IppStatus ExpInPlace32f(float* srcDst, int32_t srcDstStep, PlaneSize size);
IppStatus LnInPlace32f(float* srcDst, int32_t srcDstStep, PlaneSize size);
IppStatus AbsInPlace32f(float* srcDst, int32_t srcDstStep, PlaneSize size);
IppStatus SqrtInPlace32f(float* srcDst, int32_t srcDstStep, PlaneSize size);
