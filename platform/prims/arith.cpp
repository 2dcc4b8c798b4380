/*
 * Element-wise arithmetic on float planes given as a base pointer and a row step. Every public
 * routine goes through one of three helpers: Map applies a per-pixel function to one source, Zip
 * combines two sources, and MapRows hands whole rows to a row function. Each helper returns
 * CheckArgs' nonzero status before touching a pixel. The in-place forms are the general forms
 * called with one buffer as both source and destination.
 */
#include "platform/prims/arith.h"

#include <cmath>

#include "platform/prims/maths.h"
#include "platform/prims/plane_loops.h"

using namespace kx::prims;

namespace {

// A template, so f is inlined into the plane loop; a failed check returns its status with the
// destination unwritten.
template <class F>
KX_ALWAYS_INLINE IppStatus Map(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize size, F f) {
  if (IppStatus st = CheckArgs({src, dst}, size, {srcStep, dstStep})) return st;
  MapPlane(src, srcStep, dst, dstStep, size, f);
  return kStsNoErr;
}

// Takes a row function rather than a per-pixel one, so exp and log can run their multi-pixel
// kernels. Each row start comes from RowOf with its own plane's step, so source and destination
// may differ in step.
IppStatus MapRows(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize size,
                  void (*row)(const float*, float*, int32_t)) {
  if (IppStatus st = CheckArgs({src, dst}, size, {srcStep, dstStep})) return st;
  for (int32_t y = 0; y < size.height; ++y) row(RowOf(src, srcStep, y), RowOf(dst, dstStep, y), size.width);
  return kStsNoErr;
}

// All three planes share one size while each keeps its own step; the check covers all three
// pointers and steps together.
template <class F>
KX_ALWAYS_INLINE IppStatus Zip(const float* src1, int32_t src1Step, const float* src2, int32_t src2Step, float* dst,
                               int32_t dstStep, PlaneSize size, F f) {
  if (IppStatus st = CheckArgs({src1, src2, dst}, size, {src1Step, src2Step, dstStep})) return st;
  ZipPlane(src1, src1Step, src2, src2Step, dst, dstStep, size, f);
  return kStsNoErr;
}

// The operations, written with the second operand first where order matters.
constexpr auto kAdd = [](float first, float second) { return second + first; };
// The second argument is the minuend or dividend: kSub(3, 10) is 7 and kDiv(2, 10) is 5, while
// kAdd and kMul give the same result in either order.
constexpr auto kSub = [](float first, float second) { return second - first; };
constexpr auto kMul = [](float first, float second) { return second * first; };
constexpr auto kDiv = [](float first, float second) { return second / first; };

}  // namespace

// The constant forms capture value in the lambda, so each pixel computes x op value.
KX_VECTOR_CLONES IppStatus AddConst32f(const float* src, int32_t srcStep, float value, float* dst, int32_t dstStep,
                                       PlaneSize size) {
  return Map(src, srcStep, dst, dstStep, size, [value](float x) { return x + value; });
}
KX_VECTOR_CLONES IppStatus SubConst32f(const float* src, int32_t srcStep, float value, float* dst, int32_t dstStep,
                                       PlaneSize size) {
  return Map(src, srcStep, dst, dstStep, size, [value](float x) { return x - value; });
}
KX_VECTOR_CLONES IppStatus MulConst32f(const float* src, int32_t srcStep, float value, float* dst, int32_t dstStep,
                                       PlaneSize size) {
  return Map(src, srcStep, dst, dstStep, size, [value](float x) { return x * value; });
}
KX_VECTOR_CLONES IppStatus DivConst32f(const float* src, int32_t srcStep, float value, float* dst, int32_t dstStep,
                                       PlaneSize size) {
  if (IppStatus st = CheckArgs({src, dst}, size, {srcStep, dstStep})) return st;
  // This runs after the argument check, so a bad pointer or size reports its own status first. A
  // zero divisor then returns before any pixel is written; a NaN divisor passes, since NaN == 0 is
  // false.
  if (value == 0.0f) return kStsDivByZeroErr;
  MapPlane(src, srcStep, dst, dstStep, size, [value](float x) { return x / value; });
  return kStsNoErr;
}

// Source and destination get the same pointer and step, so the in-place forms return exactly the
// statuses of the two-buffer forms.
IppStatus AddConstInPlace32f(float value, float* srcDst, int32_t srcDstStep, PlaneSize size) {
  return AddConst32f(srcDst, srcDstStep, value, srcDst, srcDstStep, size);
}
IppStatus SubConstInPlace32f(float value, float* srcDst, int32_t srcDstStep, PlaneSize size) {
  return SubConst32f(srcDst, srcDstStep, value, srcDst, srcDstStep, size);
}
IppStatus MulConstInPlace32f(float value, float* srcDst, int32_t srcDstStep, PlaneSize size) {
  return MulConst32f(srcDst, srcDstStep, value, srcDst, srcDstStep, size);
}
// A zero value leaves the plane unchanged and returns the divide-by-zero status.
IppStatus DivConstInPlace32f(float value, float* srcDst, int32_t srcDstStep, PlaneSize size) {
  return DivConst32f(srcDst, srcDstStep, value, srcDst, srcDstStep, size);
}

KX_VECTOR_CLONES IppStatus Add32f(const float* src1, int32_t src1Step, const float* src2, int32_t src2Step, float* dst,
                                  int32_t dstStep, PlaneSize size) {
  return Zip(src1, src1Step, src2, src2Step, dst, dstStep, size, kAdd);
}
KX_VECTOR_CLONES IppStatus Sub32f(const float* src1, int32_t src1Step, const float* src2, int32_t src2Step, float* dst,
                                  int32_t dstStep, PlaneSize size) {
  return Zip(src1, src1Step, src2, src2Step, dst, dstStep, size, kSub);
}
KX_VECTOR_CLONES IppStatus Mul32f(const float* src1, int32_t src1Step, const float* src2, int32_t src2Step, float* dst,
                                  int32_t dstStep, PlaneSize size) {
  return Zip(src1, src1Step, src2, src2Step, dst, dstStep, size, kMul);
}
// Unlike DivConst32f, this checks no divisor: a zero pixel gives the IEEE quotient (an infinity,
// or NaN for 0/0) and no error status.
KX_VECTOR_CLONES IppStatus Div32f(const float* src1, int32_t src1Step, const float* src2, int32_t src2Step, float* dst,
                                  int32_t dstStep, PlaneSize size) {
  return Zip(src1, src1Step, src2, src2Step, dst, dstStep, size, kDiv);
}

// In place with a second plane is the two-source form writing over its second source.
IppStatus AddInPlace32f(const float* src, int32_t srcStep, float* srcDst, int32_t srcDstStep, PlaneSize size) {
  // srcDst serves as both the second source and the destination, with src as the first source.
  return Add32f(src, srcStep, srcDst, srcDstStep, srcDst, srcDstStep, size);
}
IppStatus SubInPlace32f(const float* src, int32_t srcStep, float* srcDst, int32_t srcDstStep, PlaneSize size) {
  return Sub32f(src, srcStep, srcDst, srcDstStep, srcDst, srcDstStep, size);
}
IppStatus MulInPlace32f(const float* src, int32_t srcStep, float* srcDst, int32_t srcDstStep, PlaneSize size) {
  return Mul32f(src, srcStep, srcDst, srcDstStep, srcDst, srcDstStep, size);
}
IppStatus DivInPlace32f(const float* src, int32_t srcStep, float* srcDst, int32_t srcDstStep, PlaneSize size) {
  return Div32f(src, srcStep, srcDst, srcDstStep, srcDst, srcDstStep, size);
}

// exp and log are our own correctly rounded functions, so every system gives the same bits;
// their row forms work on several pixels at a time and may write over their source.
IppStatus Exp32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize size) {
  // Through MapRows the arguments are checked once per plane, and ExpfRow is called once per row
  // with the row's width.
  return MapRows(src, srcStep, dst, dstStep, size, kx::prims::ExpfRow);
}
IppStatus Ln32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize size) {
  return MapRows(src, srcStep, dst, dstStep, size, kx::prims::LogfRow);
}
KX_VECTOR_CLONES IppStatus Abs32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize size) {
  return Map(src, srcStep, dst, dstStep, size, [](float x) { return std::fabs(x); });
}
// Square root is exactly rounded in both the scalar and the vector instruction.
KX_VECTOR_CLONES IppStatus Sqrt32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize size) {
  // A negative pixel yields NaN from std::sqrt, and no status reports it.
  return Map(src, srcStep, dst, dstStep, size, [](float x) { return std::sqrt(x); });
}

IppStatus ExpInPlace32f(float* srcDst, int32_t srcDstStep, PlaneSize size) {
  // Each one-plane in-place form is its two-plane form given one buffer and step, with the same
  // statuses.
  return Exp32f(srcDst, srcDstStep, srcDst, srcDstStep, size);
}
IppStatus LnInPlace32f(float* srcDst, int32_t srcDstStep, PlaneSize size) {
  return Ln32f(srcDst, srcDstStep, srcDst, srcDstStep, size);
}
IppStatus AbsInPlace32f(float* srcDst, int32_t srcDstStep, PlaneSize size) {
  return Abs32f(srcDst, srcDstStep, srcDst, srcDstStep, size);
}
IppStatus SqrtInPlace32f(float* srcDst, int32_t srcDstStep, PlaneSize size) {
  return Sqrt32f(srcDst, srcDstStep, srcDst, srcDstStep, size);
}
