#include "platform/prims/box_filter.h"

#include <algorithm>
#include <cstring>

#include "platform/prims/plane_loops.h"
#include "platform/prims/simd_path.h"
#include "platform/prims/window_rows.h"

namespace kx::prims {
#define KX_SIMD_KERNELS "platform/prims/box_filter_simd.inl"
#include "platform/prims/simd_instantiate.inl"
#undef KX_SIMD_KERNELS
}  // namespace kx::prims

namespace {

using namespace kx::prims;

struct BoxKernels {
  void (*accumulate)(double*, const double*, int32_t);
  void (*emit)(double*, const double*, const double*, double, float*, int32_t);
};

BoxKernels PickBoxKernels() {
  switch (ActiveSimdPath()) {
    case SimdPath::kAvx512: return {avx512::BoxAccumulate, avx512::BoxEmitAndSlide};
    case SimdPath::kAvx2: return {avx2::BoxAccumulate, avx2::BoxEmitAndSlide};
    default: return {sse2::BoxAccumulate, sse2::BoxEmitAndSlide};
  }
}

constexpr int32_t kChains = 4;
// The column sums start afresh every this many rows, so that rounding never piles up down a
// tall plane and the result does not depend on where the stripes are cut.
constexpr int32_t kRestartRows = 64;

// sums[x] = pad[x] + ... + pad[x + taps - 1] for x < n, in double, sliding along the row. The
// row is cut into kChains runs that slide side by side, so that the additions of one run do not
// wait on each other; where a run starts is fixed by n alone.
void RowSums(const float* pad, double* sums, int32_t n, int32_t taps) {
  const int32_t run = (n + kChains - 1) / kChains;
  double s[kChains];
  int32_t end[kChains];
  for (int32_t k = 0; k < kChains; ++k) {
    const int32_t x0 = std::min(n, k * run);
    end[k] = std::min(n, x0 + run);
    s[k] = 0.0;
    if (x0 < end[k]) {
      for (int32_t i = 0; i < taps; ++i) s[k] += pad[x0 + i];
      sums[x0] = s[k];
    }
  }
  for (int32_t i = 1; i < run; ++i) {
    for (int32_t k = 0; k < kChains; ++k) {
      const int32_t x = k * run + i;
      if (x < end[k]) {
        s[k] = (s[k] + pad[x + taps - 1]) - pad[x - 1];
        sums[x] = s[k];
      }
    }
  }
}

WindowLayout BoxLayout(PlaneSize roi, PlaneSize mask, int32_t border) {
  const int32_t rx = (mask.width - 1) / 2, ry = (mask.height - 1) / 2;
  const int64_t rowBytes = AlignBytes(int64_t(roi.width) * 8);
  const int64_t scratch = AlignBytes((int64_t(roi.width) + 2 * int64_t(rx)) * 4) + rowBytes;  // pad row, sums
  return WindowLayout::Make(roi, ry, border != kBorderInMem, rowBytes, scratch);
}

}  // namespace

IppStatus FilterBoxBorderGetBufferSize(PlaneSize roi, PlaneSize mask, int32_t dataType, int32_t channels,
                                       int32_t* bufferSize) {
  if (!bufferSize) return kStsNullPtrErr;
  if (IppStatus st = CheckWindowMask(roi, mask, dataType, channels)) return st;
  // The in-memory border needs the larger cache; the query does not know the border.
  return BoxLayout(roi, mask, kBorderInMem).Report(bufferSize);
}

IppStatus FilterBoxBorder32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi,
                             PlaneSize mask, int32_t border, float borderValue, uint8_t* buffer) {
  if (!src || !dst || !buffer) return kStsNullPtrErr;
  if (IppStatus st = CheckWindowMask(roi, mask, kDataType32f, 1)) return st;
  if (srcStep <= 0 || dstStep <= 0) return kStsStepErr;
  if (!SupportedWindowBorder(border)) return kStsBorderErr;

  const WindowLayout l = BoxLayout(roi, mask, border);
  if (!l.Fits()) return kStsSizeErr;
  const int32_t width = roi.width, height = roi.height;
  const int32_t rx = (mask.width - 1) / 2, ry = l.reach;
  const double scale = 1.0 / (double(mask.width) * double(mask.height));
  const BoxKernels kernels = PickBoxKernels();
  const int64_t padBytes = AlignBytes((int64_t(width) + 2 * int64_t(rx)) * 4);

  auto makePrepare = [&](uint8_t* slot) {
    float* pad = reinterpret_cast<float*>(slot);
    return [=](int32_t p, uint8_t* out) {
      double* sums = reinterpret_cast<double*>(out);
      if (p == kConstRow) {
        std::fill_n(sums, width, double(borderValue) * mask.width);
        return;
      }
      PadRow(RowOf(src, srcStep, p), width, rx, rx, border, borderValue, pad);
      RowSums(pad, sums, width, mask.width);
    };
  };
  auto stripe = [&](int32_t a, int32_t b, auto& cache) {
    double* acc = reinterpret_cast<double*>(cache.Scratch() + padBytes);
    auto sums = [&](int32_t j) { return reinterpret_cast<const double*>(cache.Get(MapIndex(j, height, border))); };
    for (int32_t y = a; y < b; ++y) {
      if (y == a || y % kRestartRows == 0) {
        std::memset(acc, 0, size_t(l.rowBytes));
        for (int32_t j = y - ry; j <= y + ry; ++j) kernels.accumulate(acc, sums(j), width);
      }
      const bool slide = y + 1 < b && (y + 1) % kRestartRows != 0;
      const double* drop = slide ? sums(y - ry) : nullptr;
      const double* add = slide ? sums(y + ry + 1) : nullptr;
      kernels.emit(acc, add, drop, scale, RowOf(dst, dstStep, y), width);
    }
  };
  RunWindowStripes(l, buffer, roi, border, PlanesOverlap(src, srcStep, dst, dstStep, roi), kRestartRows, makePrepare,
                   stripe);
  return kStsNoErr;
}
