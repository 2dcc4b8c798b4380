// Test planes of the primitives: a region inside sentinel margins, with a row step that is not
// a multiple of the vector width, so that reads and writes outside the region show; and guards
// that force a vector path or a thread count for one scope.
#pragma once

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/prims/simd_path.h"
#include "platform/prims/types.h"

namespace prims_test {

using kx::prims::SimdPath;

constexpr float kSentinel = -12345.0f;

struct Plane {
  int32_t width, height, margin, stride;
  std::vector<float> data;
  Plane(int32_t w, int32_t h, int32_t m = 3)
      : width(w), height(h), margin(m), stride(w + 2 * m + 5), data(size_t(stride) * (h + 2 * m), kSentinel) {}
  float* At(int32_t x, int32_t y) { return data.data() + size_t(y + margin) * stride + (x + margin); }
  float& operator()(int32_t x, int32_t y) { return *At(x, y); }
  int32_t Step() const { return stride * 4; }
  PlaneSize Size() const { return {width, height}; }
};

inline void FillRandom(Plane& p, uint32_t seed, bool margins = false) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  const int32_t m = margins ? p.margin : 0;
  for (int32_t y = -m; y < p.height + m; ++y)
    for (int32_t x = -m; x < p.width + m; ++x) p(x, y) = u(rng);
}

inline void ExpectMarginsUntouched(Plane& p) {
  for (int32_t y = -p.margin; y < p.height + p.margin; ++y)
    for (int32_t x = -p.margin; x < p.stride - p.margin; ++x)
      if (x < 0 || y < 0 || x >= p.width || y >= p.height) {
        ASSERT_EQ(p(x, y), kSentinel) << x << "," << y;
      }
}

constexpr int32_t kOutside = INT32_MIN;

// The pixel index that stands for j in a row or column of n pixels under a border: itself
// inside, the nearest edge (replicate), the mirror image without repeating the edge (mirror),
// itself again (in memory), or kOutside (constant).
inline int32_t Mapped(int32_t j, int32_t n, int32_t border) {
  if (j >= 0 && j < n) return j;
  switch (border) {
    case kBorderReplicate: return std::clamp(j, 0, n - 1);
    case kBorderMirror: {
      if (n == 1) return 0;
      const int32_t period = 2 * (n - 1);
      const int32_t m = ((j % period) + period) % period;
      return m < n ? m : period - m;
    }
    case kBorderConst: return kOutside;
    default: return j;
  }
}

inline std::vector<SimdPath> Paths() {
  std::vector<SimdPath> paths;
  for (int p = 0; p <= int(kx::prims::BestSimdPath()); ++p) paths.push_back(SimdPath(p));
  return paths;
}

struct PathGuard {
  explicit PathGuard(SimdPath p) { kx::prims::ForceSimdPath(p); }
  ~PathGuard() { kx::prims::ResetSimdPath(); }
};

struct ThreadsGuard {
  int saved = omp_get_max_threads();
  explicit ThreadsGuard(int n) { omp_set_num_threads(n); }
  ~ThreadsGuard() { omp_set_num_threads(saved); }
};

}  // namespace prims_test
