#include "platform/prims/borders.h"

#include <algorithm>
#include <cstring>

#include "platform/prims/plane_loops.h"
#include "platform/prims/stripes.h"

using namespace kx::prims;

namespace {

IppStatus CheckBorder(const void* src, int32_t srcStep, PlaneSize srcRoi, const void* dst, int32_t dstStep,
                      PlaneSize dstRoi, int32_t top, int32_t left) {
  if (IppStatus st = CheckArgs({src, dst}, srcRoi, {srcStep, dstStep})) return st;
  if (dstRoi.width <= 0 || dstRoi.height <= 0 || top < 0 || left < 0) return kStsSizeErr;
  if (int64_t(dstRoi.width) < int64_t(srcRoi.width) + left || int64_t(dstRoi.height) < int64_t(srcRoi.height) + top) {
    return kStsSizeErr;
  }
  return kStsNoErr;
}

// Row y of dst from its inner row: the inner pixels (copied unless in place) and the
// replicated sides.
void FillRow(const float* inner, float* out, PlaneSize srcRoi, PlaneSize dstRoi, int32_t left) {
  if (out + left != inner) std::memcpy(out + left, inner, size_t(srcRoi.width) * 4);
  std::fill_n(out, left, inner[0]);
  std::fill(out + left + srcRoi.width, out + dstRoi.width, inner[srcRoi.width - 1]);
}

// Rows are written in an order that reads every inner row before it is overwritten: the
// inner area's own rows first, then the rows above and below it, which copy the finished
// first and last rows.
void Replicate(const float* src, int32_t srcStep, PlaneSize srcRoi, float* dst, int32_t dstStep, PlaneSize dstRoi,
               int32_t top, int32_t left) {
  ForRowStripes(srcRoi.height, dstRoi.width, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y) FillRow(RowOf(src, srcStep, y), RowOf(dst, dstStep, top + y), srcRoi, dstRoi, left);
  });
  const size_t rowBytes = size_t(dstRoi.width) * 4;
  const float* first = RowOf(dst, dstStep, top);
  const float* last = RowOf(dst, dstStep, top + srcRoi.height - 1);
  for (int32_t y = 0; y < top; ++y) std::memcpy(RowOf(dst, dstStep, y), first, rowBytes);
  for (int32_t y = top + srcRoi.height; y < dstRoi.height; ++y) std::memcpy(RowOf(dst, dstStep, y), last, rowBytes);
}

}  // namespace

IppStatus CopyReplicateBorder32f(const float* src, int32_t srcStep, PlaneSize srcRoi, float* dst, int32_t dstStep,
                                 PlaneSize dstRoi, int32_t top, int32_t left) {
  if (IppStatus st = CheckBorder(src, srcStep, srcRoi, dst, dstStep, dstRoi, top, left)) return st;
  Replicate(src, srcStep, srcRoi, dst, dstStep, dstRoi, top, left);
  return kStsNoErr;
}

IppStatus CopyReplicateBorderInPlace32f(float* srcDst, int32_t srcDstStep, PlaneSize srcRoi, PlaneSize dstRoi,
                                        int32_t top, int32_t left) {
  if (IppStatus st = CheckBorder(srcDst, srcDstStep, srcRoi, srcDst, srcDstStep, dstRoi, top, left)) return st;
  float* plane = RowOf(srcDst, srcDstStep, -top) - left;
  Replicate(srcDst, srcDstStep, srcRoi, plane, srcDstStep, dstRoi, top, left);
  return kStsNoErr;
}
