#include "platform/prims/box_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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

// What a direct sum makes of the non-finite samples in a window: NaN when one is NaN or when
// both infinities meet, else the infinity there is. A running sum cannot carry them: once
// inf - inf has made it NaN it stays NaN long after the sample has left the window.
struct NonFinite {
  int32_t nan = 0, pos = 0, neg = 0;
  void Count(double v, int32_t d) {
    if (std::isnan(v)) {
      nan += d;
    } else if (v > 0) {
      pos += d;
    } else {
      neg += d;
    }
  }
  bool Any() const { return nan + pos + neg != 0; }
  double Sum() const {
    if (nan != 0 || (pos != 0 && neg != 0)) return std::numeric_limits<double>::quiet_NaN();
    return pos != 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
  }
};

// The finite part of a sample: what the running sums add and subtract, so that they stay
// exact for the windows without a non-finite sample.
KX_ALWAYS_INLINE double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

// RowSums of a row that holds a non-finite sample, run by run in the same order: each run's
// sum slides over the finite samples only, and a window that holds a non-finite one gets what
// a direct sum would give.
void RowSumsNonFinite(const float* pad, double* sums, int32_t n, int32_t taps) {
  const int32_t run = (n + kChains - 1) / kChains;
  for (int32_t k = 0; k < kChains; ++k) {
    const int32_t x0 = std::min(n, k * run), end = std::min(n, x0 + run);
    if (x0 >= end) continue;
    double s = 0.0;
    NonFinite c;
    for (int32_t i = 0; i < taps; ++i) {
      const float v = pad[x0 + i];
      if (std::isfinite(v)) {
        s += v;
      } else {
        c.Count(v, 1);
      }
    }
    sums[x0] = c.Any() ? c.Sum() : s;
    for (int32_t x = x0 + 1; x < end; ++x) {
      const float in = pad[x + taps - 1], out = pad[x - 1];
      if (!std::isfinite(in)) c.Count(in, 1);
      if (!std::isfinite(out)) c.Count(out, -1);
      s = (s + Finite(in)) - Finite(out);
      sums[x] = c.Any() ? c.Sum() : s;
    }
  }
}

// sums[x] = pad[x] + ... + pad[x + taps - 1] for x < n, in double, sliding along the row. The
// row is cut into kChains runs that slide side by side, so that the additions of one run do not
// wait on each other; where a run starts is fixed by n alone. Returns whether a window held a
// non-finite sample; such a row is summed again by RowSumsNonFinite.
bool RowSums(const float* pad, double* sums, int32_t n, int32_t taps) {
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
  // Every sample of the row enters some run's sum, and a sum that has taken a non-finite
  // sample never turns finite again: the runs' last sums tell whether the row needs the
  // careful pass, at no cost to rows without one.
  bool finite = true;
  for (int32_t k = 0; k < kChains; ++k) finite = finite && std::isfinite(s[k]);
  if (finite) return false;
  RowSumsNonFinite(pad, sums, n, taps);
  return true;
}

// The column step where a row in reach holds a non-finite sum: the same emit and slide as the
// vector kernel, lane by lane, over the finite parts of the sums, with counts per column of
// the window's non-finite sums deciding the pixels whose window holds one.
void EmitAndSlideNonFinite(double* acc, NonFinite* counts, const double* add, const double* drop, double scale,
                           float* out, int32_t n) {
  for (int32_t x = 0; x < n; ++x) {
    const double a = acc[x];
    out[x] = counts[x].Any() ? float(counts[x].Sum()) : float(a * scale);
    if (add) {
      if (!std::isfinite(add[x])) counts[x].Count(add[x], 1);
      if (!std::isfinite(drop[x])) counts[x].Count(drop[x], -1);
      acc[x] = (a + Finite(add[x])) - Finite(drop[x]);
    }
  }
}

// A prepared row: the row sums, then a mark that is non-zero when one of them is not finite.
WindowLayout BoxLayout(PlaneSize roi, PlaneSize mask, int32_t border) {
  const int32_t rx = (mask.width - 1) / 2, ry = (mask.height - 1) / 2;
  const int64_t rowBytes = AlignBytes((int64_t(roi.width) + 1) * 8);
  // pad row, column sums, the columns' counts of non-finite row sums
  const int64_t scratch = AlignBytes((int64_t(roi.width) + 2 * int64_t(rx)) * 4) + rowBytes +
                          AlignBytes(int64_t(roi.width) * int64_t(sizeof(NonFinite)));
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
        const double value = double(borderValue) * mask.width;
        std::fill_n(sums, width, value);
        sums[width] = std::isfinite(value) ? 0.0 : 1.0;
        return;
      }
      PadRow(RowOf(src, srcStep, p), width, rx, rx, border, borderValue, pad);
      sums[width] = RowSums(pad, sums, width, mask.width) ? 1.0 : 0.0;
    };
  };
  auto stripe = [&](int32_t a, int32_t b, auto& cache) {
    double* acc = reinterpret_cast<double*>(cache.Scratch() + padBytes);
    NonFinite* counts = reinterpret_cast<NonFinite*>(cache.Scratch() + padBytes + l.rowBytes);
    auto sums = [&](int32_t j) { return reinterpret_cast<const double*>(cache.Get(MapIndex(j, height, border))); };
    auto marked = [&](const double* row) { return row[width] != 0.0; };
    // Rows of the window whose sums hold a non-finite value; while there is one (or one enters)
    // the careful step runs. The counts are cleared whenever the first such row comes in.
    int32_t markedRows = 0;
    for (int32_t y = a; y < b; ++y) {
      if (y == a || y % kRestartRows == 0) {
        std::memset(acc, 0, size_t(l.rowBytes));
        markedRows = 0;
        for (int32_t j = y - ry; j <= y + ry; ++j) {
          const double* row = sums(j);
          if (!marked(row)) {
            kernels.accumulate(acc, row, width);
            continue;
          }
          if (markedRows++ == 0) std::fill_n(counts, width, NonFinite{});
          for (int32_t x = 0; x < width; ++x) {
            if (!std::isfinite(row[x])) counts[x].Count(row[x], 1);
            acc[x] += Finite(row[x]);
          }
        }
      }
      const bool slide = y + 1 < b && (y + 1) % kRestartRows != 0;
      const double* drop = slide ? sums(y - ry) : nullptr;
      const double* add = slide ? sums(y + ry + 1) : nullptr;
      const int32_t entering = slide ? int32_t(marked(add)) - int32_t(marked(drop)) : 0;
      if (markedRows == 0 && entering <= 0) {
        kernels.emit(acc, add, drop, scale, RowOf(dst, dstStep, y), width);
      } else {
        if (markedRows == 0) std::fill_n(counts, width, NonFinite{});
        EmitAndSlideNonFinite(acc, counts, add, drop, scale, RowOf(dst, dstStep, y), width);
      }
      markedRows += entering;
    }
  };
  RunWindowStripes(l, buffer, roi, border, PlanesOverlap(src, srcStep, dst, dstStep, roi), kRestartRows, makePrepare,
                   stripe);
  return kStsNoErr;
}
