#include "platform/prims/transpose.h"

#include <algorithm>

#include "platform/prims/plane_loops.h"
#include "platform/prims/stripes.h"

using namespace kx::prims;

namespace {

// Square tiles small enough that a tile's source rows and destination rows stay in the cache.
constexpr int32_t kTile = 32;

void TransposeTile(const float* src, int32_t srcStep, float* dst, int32_t dstStep, int32_t x0, int32_t x1, int32_t y0,
                   int32_t y1) {
  for (int32_t x = x0; x < x1; ++x) {
    float* out = RowOf(dst, dstStep, x);
    for (int32_t y = y0; y < y1; ++y) out[y] = RowOf(src, srcStep, y)[x];
  }
}

}  // namespace

IppStatus Transpose32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize srcRoi) {
  if (IppStatus st = CheckArgs({src, dst}, srcRoi, {srcStep, dstStep})) return st;
  // Bands of source rows, one tile high, spread over the threads.
  const int32_t bands = (srcRoi.height + kTile - 1) / kTile;
  ForRowStripes(bands, srcRoi.width * kTile, [&](int32_t b0, int32_t b1) {
    for (int32_t b = b0; b < b1; ++b) {
      const int32_t y0 = b * kTile, y1 = std::min(srcRoi.height, y0 + kTile);
      for (int32_t x0 = 0; x0 < srcRoi.width; x0 += kTile)
        TransposeTile(src, srcStep, dst, dstStep, x0, std::min(srcRoi.width, x0 + kTile), y0, y1);
    }
  });
  return kStsNoErr;
}
