#include "platform/prims/statistics.h"

#include <emmintrin.h>

#include "platform/prims/plane_loops.h"

using namespace kx::prims;

namespace {

// Keeps 16 running extremes, one per column modulo 16, folded at the end. Every update is
// better(x, e) ? x : e, false for NaN, so NaN pixels are passed over. The compiler does not
// vectorise a select it cannot prove equal to the min/max instructions, so the 16 lanes are
// written with them: MINPS(a, b) is exactly a < b ? a : b, MAXPS(a, b) exactly a > b ? a : b.
struct MinOp {
  static bool Better(float a, float b) { return a < b; }
  static __m128 Pick(__m128 a, __m128 b) { return _mm_min_ps(a, b); }
};
struct MaxOp {
  static bool Better(float a, float b) { return a > b; }
  static __m128 Pick(__m128 a, __m128 b) { return _mm_max_ps(a, b); }
};

// The first pixel that is not NaN, in row order; NaN when there is none.
float FirstNumber(const float* src, int32_t srcStep, PlaneSize size) {
  for (int32_t y = 0; y < size.height; ++y) {
    const float* s = RowOf(src, srcStep, y);
    for (int32_t x = 0; x < size.width; ++x) {
      if (s[x] == s[x]) return s[x];
    }
  }
  return src[0];
}

template <class Op>
KX_ALWAYS_INLINE IppStatus Extreme(const float* src, int32_t srcStep, PlaneSize size, float* result) {
  if (IppStatus st = CheckArgs({src, result}, size, {srcStep})) return st;
  // The running extremes start from the first number of the plane, not the first pixel: a
  // start of NaN would never be replaced. A plane of NaN alone has no extreme but NaN.
  const float seed = FirstNumber(src, srcStep, size);
  const __m128 first = _mm_set1_ps(seed);
  __m128 e0 = first, e1 = first, e2 = first, e3 = first;
  float tail = seed;
  for (int32_t y = 0; y < size.height; ++y) {
    const float* s = RowOf(src, srcStep, y);
    int32_t x = 0;
    for (; x + 16 <= size.width; x += 16) {
      e0 = Op::Pick(_mm_loadu_ps(s + x), e0);
      e1 = Op::Pick(_mm_loadu_ps(s + x + 4), e1);
      e2 = Op::Pick(_mm_loadu_ps(s + x + 8), e2);
      e3 = Op::Pick(_mm_loadu_ps(s + x + 12), e3);
    }
    for (; x < size.width; ++x) tail = Op::Better(s[x], tail) ? s[x] : tail;
  }
  alignas(16) float lanes[16];
  _mm_store_ps(lanes, e0);
  _mm_store_ps(lanes + 4, e1);
  _mm_store_ps(lanes + 8, e2);
  _mm_store_ps(lanes + 12, e3);
  float best = tail;
  for (float v : lanes) best = Op::Better(v, best) ? v : best;
  *result = best;
  return kStsNoErr;
}

}  // namespace

KX_VECTOR_CLONES IppStatus Min32f(const float* src, int32_t srcStep, PlaneSize size, float* min) {
  return Extreme<MinOp>(src, srcStep, size, min);
}

KX_VECTOR_CLONES IppStatus Max32f(const float* src, int32_t srcStep, PlaneSize size, float* max) {
  return Extreme<MaxOp>(src, srcStep, size, max);
}
