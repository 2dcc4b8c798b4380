/*
 * Two float-plane look-ups. The scaled look-up chooses a row routine for the active vector path
 * once, then lets the stripe helper hand out row ranges, calling it on every row in place. The
 * cubic look-up runs on the calling thread. For each pixel in the levels' range it binary-searches
 * the interval, takes a window of up to four levels around it, and evaluates the Lagrange
 * polynomial through them in double.
 */
#include "platform/prims/lut.h"

#include <immintrin.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/prims/plane_loops.h"
#include "platform/prims/stripes.h"
#include "platform/prims/simd_path.h"

namespace kx::prims {
// The included file compiles the kernels of this macro once per vector path, giving the sse2, avx2
// and avx512 LookUpRow used below.
#define KX_SIMD_KERNELS "platform/prims/lut_simd.inl"
#include "platform/prims/simd_instantiate.inl"
#undef KX_SIMD_KERNELS
}  // namespace kx::prims

namespace {

using kx::prims::CheckArgs;
using kx::prims::RowOf;
using kx::prims::SimdPath;

// The cubic (or lower) through levels[j0 .. j0 + m - 1] at v, in double.
double Lagrange(const float* levels, const float* values, int32_t j0, int32_t m, double v) {
  double sum = 0.0;
  for (int32_t i = j0; i < j0 + m; ++i) {
    double basis = 1.0;
    for (int32_t j = j0; j < j0 + m; ++j) {
      // Strictly rising levels keep each denominator nonzero; with m = 2 the sum is the straight
      // line through the two points.
      if (j != i) basis *= (v - levels[j]) / (double(levels[i]) - levels[j]);
    }
    sum += basis * values[i];
  }
  return sum;
}

}  // namespace

IppStatus LookUpScaled32f_C1IR(float* srcDst, int32_t step, PlaneSize roi, float scale, const float* table,
                               int32_t n) {
  if (IppStatus st = CheckArgs({srcDst, table}, roi, {step})) return st;
  if (n < 1) return kStsSizeErr;
  // Any path other than the two named below keeps this SSE2 routine.
  void (*row)(float*, int32_t, float, const float*, int32_t) = kx::prims::sse2::LookUpRow;
  switch (kx::prims::ActiveSimdPath()) {
    case SimdPath::kAvx512: row = kx::prims::avx512::LookUpRow; break;
    case SimdPath::kAvx2: row = kx::prims::avx2::LookUpRow; break;
    default: break;
  }
  kx::prims::ForRowStripes(roi.height, roi.width, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y) row(RowOf(srcDst, step, y), roi.width, scale, table, n);
  });
  return kStsNoErr;
}

IppStatus LUTCubic32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi,
                          const float* values, const float* levels, int32_t n) {
  if (IppStatus st = CheckArgs({src, dst, values, levels}, roi, {srcStep, dstStep})) return st;
  if (n < 2) return kStsLUTNofLevelsErr;
  // The window holds four levels, or all of them when n is 2 or 3.
  const int32_t m = std::min(n, 4);
  // Each pixel is read before the same position is written, which is why src may be dst.
  for (int32_t y = 0; y < roi.height; ++y) {
    const float* s = RowOf(src, srcStep, y);
    float* d = RowOf(dst, dstStep, y);
    for (int32_t x = 0; x < roi.width; ++x) {
      const float v = s[x];
      // The negated test also catches NaN, because every comparison with NaN is false.
      if (!(v >= levels[0] && v <= levels[n - 1])) {
        d[x] = v;
        continue;
      }
      // k: the interval levels[k] <= v < levels[k + 1], the last one for v = levels[n - 1].
      const int32_t k = std::clamp(int32_t(std::upper_bound(levels, levels + n, v) - levels) - 1, 0, n - 2);
      // With levels 0..5 (n = 6): v = 2.5 gives k = 2 and the window 1..4; v = 5 gives k = 4 and
      // j0 = 3, clamped to 2, so the window is 2..5.
      const int32_t j0 = std::clamp(k - 1, 0, n - m);
      d[x] = float(Lagrange(levels, values, j0, m, v));
    }
  }
  return kStsNoErr;
}
