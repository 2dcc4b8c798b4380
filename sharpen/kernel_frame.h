// The frame shared by the sharpening kernels.
//
// A kernel computes one per-pixel formula over raw float planes. Its arguments are the plane
// pointers, then rows, columns and one row step counted in floats that serves every plane of
// the call, then its float parameters. Element (r, c) of a plane is at r x step + c.
//
// What every caller guarantees, and nothing checks:
// - destinations start on a 16-byte boundary and the step is a multiple of 4;
// - every plane is readable, and the destination writable, up to the next multiple of 4
//   floats past `columns` in each row: the last group of four covers that padding and its
//   lanes receive the formula of whatever the inputs hold there;
// - a destination is either the very plane of an input (same pointer, same step) or
//   overlaps no input at all.
// The library's plane allocator gives every plane and every channel view of it all three.
//
// Formulas are written once, over a lane type: Sse4 (four floats in an SSE register, the
// path the filter runs) or Scalar1 (one float, the scalar twin that the tests run beside
// it). Both round every operation to single precision in the written order, and min, max
// and clamp share one definition:
//   Min(a, b) = a < b ? a : b,  Max(a, b) = a > b ? a : b,  Clamp(v) = Max(Min(v, 1), 0),
// which is what minps and maxps compute: a NaN in either operand yields the second one, so
// Clamp(NaN) = 1, Clamp(+inf) = 1, Clamp(-inf) = 0 and Clamp(-0.0) = +0.0.
//
// Threads: ForEachGroup hands the rows to kx::ParallelFor (one region, static schedule, the
// runtime's thread count for the calling thread); a call too small to repay a region runs
// on the calling thread. A row's groups run in order on one thread and each group loads all
// its inputs before it stores, so in-place calls are race-free.
#pragma once

#include <emmintrin.h>

#include <cassert>
#include <cstdint>
#include <type_traits>

#include "platform/prims/parallel.h"
#include "sharpen/kernel_path.h"

namespace kx::kernels {

struct Sse4 {
  static constexpr int kLanes = 4;
  using Mask = __m128;
  __m128 v;

  static Sse4 Broadcast(float f) { return {_mm_set1_ps(f)}; }
  static Sse4 Load(const float* p) { return {_mm_loadu_ps(p)}; }
  void Store(float* p) const { _mm_store_ps(p, v); }

  friend Sse4 operator+(Sse4 a, Sse4 b) { return {_mm_add_ps(a.v, b.v)}; }
  friend Sse4 operator-(Sse4 a, Sse4 b) { return {_mm_sub_ps(a.v, b.v)}; }
  friend Sse4 operator*(Sse4 a, Sse4 b) { return {_mm_mul_ps(a.v, b.v)}; }
  friend Sse4 Min(Sse4 a, Sse4 b) { return {_mm_min_ps(a.v, b.v)}; }
  friend Sse4 Max(Sse4 a, Sse4 b) { return {_mm_max_ps(a.v, b.v)}; }
  // Sign bit flipped, NaN included.
  friend Sse4 Negate(Sse4 a) { return {_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))}; }
  // Strict and false when either side is NaN.
  friend Mask Less(Sse4 a, Sse4 b) { return _mm_cmplt_ps(a.v, b.v); }
  static Mask Either(Mask a, Mask b) { return _mm_or_ps(a, b); }
  // Bitwise: the lanes keep the exact bits of `yes` or `no`.
  friend Sse4 Select(Mask m, Sse4 yes, Sse4 no) {
    return {_mm_or_ps(_mm_and_ps(m, yes.v), _mm_andnot_ps(m, no.v))};
  }
};

struct Scalar1 {
  static constexpr int kLanes = 1;
  using Mask = bool;
  float v;

  static Scalar1 Broadcast(float f) { return {f}; }
  static Scalar1 Load(const float* p) { return {*p}; }
  void Store(float* p) const { *p = v; }

  friend Scalar1 operator+(Scalar1 a, Scalar1 b) { return {a.v + b.v}; }
  friend Scalar1 operator-(Scalar1 a, Scalar1 b) { return {a.v - b.v}; }
  friend Scalar1 operator*(Scalar1 a, Scalar1 b) { return {a.v * b.v}; }
  friend Scalar1 Min(Scalar1 a, Scalar1 b) { return a.v < b.v ? a : b; }
  friend Scalar1 Max(Scalar1 a, Scalar1 b) { return a.v > b.v ? a : b; }
  friend Scalar1 Negate(Scalar1 a) { return {-a.v}; }
  friend Mask Less(Scalar1 a, Scalar1 b) { return a.v < b.v; }
  static Mask Either(Mask a, Mask b) { return a || b; }
  friend Scalar1 Select(Mask m, Scalar1 yes, Scalar1 no) { return m ? yes : no; }
};

template <KernelPath P>
using Lanes = std::conditional_t<P == KernelPath::kVector, Sse4, Scalar1>;

// The constants of the family, broadcast once per call before the region.
template <class L>
struct UnitRange {
  L zero = L::Broadcast(0.0f);
  L one = L::Broadcast(1.0f);
  L Clamp(L v) const { return Max(Min(v, one), zero); }
};

inline bool IsDestinationAligned(const float* p) {
  return reinterpret_cast<uintptr_t>(p) % 16 == 0;
}

// group(i) for the first element index i of every lane group of every row: rows spread over
// the threads, groups of four in order along a row up to the first multiple of 4 at or past
// `columns`. rows < 1 visits nothing, columns < 1 visits rows but no group.
// A call over fewer pixels than this runs on the calling thread: waking the team would cost
// more than its share of the rows saves.
constexpr int64_t kMinForkPixels = int64_t(1) << 15;

template <class L, class Group>
void ForEachGroup(int32_t rows, int32_t columns, int32_t step, const Group& group) {
  assert(step % 4 == 0);
  auto row = [&group, columns, step](int64_t r) {
    // A private copy: the vector stores may alias anything, and a copy whose address never
    // escapes keeps the plane pointers and constants in registers along the row.
    const Group g = group;
    const int64_t base = r * step;
    for (int32_t j = 0; j < columns; j += 4) {
      for (int k = 0; k < 4; k += L::kLanes) g(base + j + k);
    }
  };
  if (int64_t(rows) * columns < kMinForkPixels) {
    for (int32_t r = 0; r < rows; ++r) row(r);
    return;
  }
  ParallelFor(rows, row);
}

}  // namespace kx::kernels
