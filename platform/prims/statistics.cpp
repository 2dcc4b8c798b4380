#include "platform/prims/statistics.h"

#include "platform/prims/plane_loops.h"

using namespace kx::prims;

namespace {

// Keeps kLanes running extremes, one per column modulo kLanes, so the per-lane updates are
// independent and vectorise; the lanes are folded at the end. better(a, b) says whether a
// replaces b, and is false for NaN, so NaN pixels are passed over.
constexpr int32_t kLanes = 16;

template <class Better>
KX_ALWAYS_INLINE IppStatus Extreme(const float* src, int32_t srcStep, PlaneSize size, float* result, Better better) {
  if (IppStatus st = CheckArgs({src, result}, size, {srcStep})) return st;
  float lane[kLanes];
  for (float& v : lane) v = src[0];
  for (int32_t y = 0; y < size.height; ++y) {
    const float* s = RowOf(src, srcStep, y);
    int32_t x = 0;
    for (; x + kLanes <= size.width; x += kLanes) {
      for (int32_t k = 0; k < kLanes; ++k) lane[k] = better(s[x + k], lane[k]) ? s[x + k] : lane[k];
    }
    for (; x < size.width; ++x) lane[0] = better(s[x], lane[0]) ? s[x] : lane[0];
  }
  float best = lane[0];
  for (int32_t k = 1; k < kLanes; ++k) best = better(lane[k], best) ? lane[k] : best;
  *result = best;
  return kStsNoErr;
}

}  // namespace

KX_VECTOR_CLONES IppStatus Min32f(const float* src, int32_t srcStep, PlaneSize size, float* min) {
  return Extreme(src, srcStep, size, min, [](float a, float b) { return a < b; });
}

KX_VECTOR_CLONES IppStatus Max32f(const float* src, int32_t srcStep, PlaneSize size, float* max) {
  return Extreme(src, srcStep, size, max, [](float a, float b) { return a > b; });
}
