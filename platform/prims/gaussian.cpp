#include "platform/prims/gaussian.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <numbers>

#include "platform/prims/maths.h"
#include "platform/prims/stripes.h"
#include "platform/prims/simd_path.h"

namespace kx::prims {
#define KX_SIMD_KERNELS "platform/prims/gaussian_simd.inl"
#include "platform/prims/simd_instantiate.inl"
#undef KX_SIMD_KERNELS
}  // namespace kx::prims

namespace {

using kx::prims::SimdPath;

constexpr uint32_t kSpecMagic = 0x4B584753u;
constexpr int64_t kAlign = 64;
// Ring rows are padded to the widest vector, so the passes never need a scalar tail.
constexpr int32_t kRowAlignFloats = 16;
// A stripe shorter than this spends more time filling its ring than filtering.
constexpr int32_t kMinStripeRows = 64;
// The column pass runs over a batch of output rows one tile of columns at a time, so that the
// tile of every row it reads stays in the first-level cache while the batch reuses it.
constexpr int32_t kBatchRows = 32;
constexpr int32_t kTileBudgetFloats = 8192;
constexpr int32_t kMaxStripes = 64;

constexpr int64_t AlignUp(int64_t n, int64_t a) { return (n + a - 1) / a * a; }

// Everything that follows from the region and the kernel size, shared by the query, the
// set-up and the filter so that the three agree on the sizes.
//
// Taps further than width - 1 from the centre read the replicated first and last columns for
// every pixel of a row, so with the replicated border they are folded into the tap at width - 1
// (rows likewise); the work is bounded by the region however wide the kernel.
struct Layout {
  int32_t radius = 0;
  int32_t kx = 0, ky = 0;  // taps on each side after folding
  int32_t rowFloats = 0;   // a filtered row, the width rounded up to kRowAlignFloats
  int32_t padFloats = 0;   // a source row with kx samples on each side and vector slack
  int32_t ringRows = 0;    // filtered rows kept for the column pass: a batch and ky on each side
  int32_t haloRows = 0;    // filtered rows of neighbouring stripes (in-place filtering)
  int32_t stripes = 0;     // how many stripes the buffer has room for
  int64_t padOffset = 0, ringOffset = 0, haloOffset = 0, rowPtrOffset = 0, tapOffset = 0;
  int64_t slotBytes = 0;
  int64_t specBytes = 0;
  int64_t bufferBytes = 0;
};

struct SpecHeader {
  uint32_t magic;
  PlaneSize roi;
  int32_t kernelSize;
  int32_t border;
  int32_t kx, ky;
  // Followed at kWeightsOffset by kx + 1 row weights, then ky + 1 column weights (index 0
  // unused: the centre weight is implied).
};
constexpr int64_t kWeightsOffset = AlignUp(sizeof(SpecHeader), kAlign);

int32_t StripeCapacity(int32_t height, int32_t ky) {
  const int32_t procs = std::clamp(omp_get_num_procs(), 1, kMaxStripes);
  const int64_t minRows = std::max<int64_t>(kMinStripeRows, 2 * int64_t(ky) + 1);
  return int32_t(std::clamp<int64_t>(height / minRows, 1, procs));
}

Layout MakeLayout(PlaneSize roi, int32_t kernelSize) {
  Layout l;
  l.radius = (kernelSize - 1) / 2;
  l.kx = std::min(l.radius, roi.width - 1);
  l.ky = std::min(l.radius, roi.height - 1);
  l.rowFloats = int32_t(AlignUp(roi.width, kRowAlignFloats));
  l.padFloats = int32_t(AlignUp(int64_t(l.rowFloats) + 2 * int64_t(l.kx), kRowAlignFloats));
  l.ringRows = 2 * l.ky + kBatchRows;
  l.stripes = StripeCapacity(roi.height, l.ky);
  l.haloRows = l.stripes > 1 ? 2 * l.ky : 0;
  int64_t at = 0;
  l.padOffset = at;
  at = AlignUp(at + int64_t(l.padFloats) * 4, kAlign);
  l.ringOffset = at;
  at = AlignUp(at + int64_t(l.ringRows) * l.rowFloats * 4, kAlign);
  l.haloOffset = at;
  at = AlignUp(at + int64_t(l.haloRows) * l.rowFloats * 4, kAlign);
  l.rowPtrOffset = at;
  at = AlignUp(at + int64_t(l.ringRows) * int64_t(sizeof(float*)), kAlign);
  l.tapOffset = at;
  at = AlignUp(at + int64_t(kBatchRows) * (2 * int64_t(l.ky) + 1) * int64_t(sizeof(float*)), kAlign);
  l.slotBytes = at;
  l.specBytes = kWeightsOffset + (int64_t(l.kx) + 1 + int64_t(l.ky) + 1) * 4;
  l.bufferBytes = l.slotBytes * l.stripes;
  return l;
}

IppStatus CheckKernel(PlaneSize roi, int32_t kernelSize, int32_t dataType, int32_t channels) {
  if (roi.width <= 0 || roi.height <= 0) return kStsSizeErr;
  if (kernelSize < 3 || kernelSize % 2 == 0) return kStsMaskSizeErr;
  if (dataType != kDataType32f) return kStsDataTypeErr;
  if (channels != 1) return kStsNumChannelsErr;
  return kStsNoErr;
}

// Longer runs of taps than this are summed in closed form (see TailSum).
constexpr int64_t kMaxTermByTerm = int64_t(1) << 22;

// sum of exp(-k^2 / 2 sigma^2) for k = a..b, a >= 1. A run longer than kMaxTermByTerm taps only
// comes from a sigma far beyond any image (factor x sigma > 4 million): there the
// Euler-Maclaurin formula with its first correction is exact to far below a float's
// precision, and summing a billion terms would stall the call for seconds.
double TailSum(int64_t a, int64_t b, double sigma) {
  const double twoSigma2 = 2.0 * sigma * sigma;
  auto g = [&](int64_t k) { return kx::prims::Exp(-double(k) * double(k) / twoSigma2); };
  if (b - a < kMaxTermByTerm) {
    double sum = 0.0;
    for (int64_t k = b; k >= a; --k) sum += g(k);  // smallest terms first
    return sum;
  }
  const double s2 = sigma * std::sqrt(2.0);
  const double integral =
      sigma * std::sqrt(std::numbers::pi / 2.0) * (kx::prims::Erf(double(b) / s2) - kx::prims::Erf(double(a) / s2));
  auto slope = [&](int64_t k) { return -double(k) / (sigma * sigma) * g(k); };
  return integral + 0.5 * (g(a) + g(b)) + (slope(b) - slope(a)) / 12.0;
}

// The normalised sampled Gaussian of radius r folded at kFold: w[k] for 1 <= k < kFold, and
// the sum of every weight from kFold to r in w[kFold]. Sums run in double from the smallest
// weights up; every weight is rounded to float once at the end.
void FillWeights(double sigma, int32_t r, int32_t kFold, float* w) {
  const double twoSigma2 = 2.0 * sigma * sigma;
  auto g = [&](int64_t k) { return kx::prims::Exp(-double(k) * double(k) / twoSigma2); };
  const double tail = r >= 1 ? TailSum(std::max(kFold, 1), r, sigma) : 0.0;
  double sides = tail;
  for (int32_t k = kFold - 1; k >= 1; --k) sides += g(k);
  const double total = 1.0 + 2.0 * sides;
  w[0] = float(1.0 / total);
  for (int32_t k = 1; k < kFold; ++k) w[k] = float(g(k) / total);
  if (kFold >= 1) w[kFold] = float(tail / total);
}

struct Kernels {
  void (*row)(const float*, float*, int32_t, const float*, int32_t);
  void (*column)(const float* const*, int32_t, float*, int32_t, const float*, int32_t);
};

Kernels PickKernels() {
  switch (kx::prims::ActiveSimdPath()) {
    case SimdPath::kAvx512: return {kx::prims::avx512::GaussRowPass, kx::prims::avx512::GaussColumnPass};
    case SimdPath::kAvx2: return {kx::prims::avx2::GaussRowPass, kx::prims::avx2::GaussColumnPass};
    default: return {kx::prims::sse2::GaussRowPass, kx::prims::sse2::GaussColumnPass};
  }
}

// One call's view of the work: the planes, the kernel and the buffer cut into stripe slots.
struct Job {
  const char* src;
  ptrdiff_t srcStep;
  char* dst;
  ptrdiff_t dstStep;
  int32_t width, height;
  int32_t border;
  int32_t kx, ky;
  const float* wx;
  const float* wy;
  Layout layout;
  uint8_t* buffer;
  int32_t ringRows;  // rows of the ring in use: with the replicated border never more than height
  int32_t tileFloats;  // columns per tile of the column pass
  int32_t stripes;
  bool inPlace;
  Kernels kernels;

  int32_t StripeBegin(int32_t s) const { return kx::prims::StripeBegin(height, s, stripes); }
  // The row that stands for row j: the nearest edge row with the replicated border, the row
  // itself in memory otherwise.
  int32_t Physical(int32_t j) const {
    return border == kBorderReplicate ? std::clamp(j, 0, height - 1) : j;
  }
  uint8_t* Slot(int32_t s) const { return buffer + layout.slotBytes * s; }
  float* Halo(int32_t s, int32_t i) const {
    return reinterpret_cast<float*>(Slot(s) + layout.haloOffset) + int64_t(i) * layout.rowFloats;
  }
  float* Ring(int32_t s, int32_t j) const {
    const int32_t slot = ((j % ringRows) + ringRows) % ringRows;
    return reinterpret_cast<float*>(Slot(s) + layout.ringOffset) + int64_t(slot) * layout.rowFloats;
  }
  const float** RowPtr(int32_t s, int32_t j) const {
    const int32_t slot = ((j % ringRows) + ringRows) % ringRows;
    return reinterpret_cast<const float**>(Slot(s) + layout.rowPtrOffset) + slot;
  }

  // Row-filters source row j into out (rowFloats values; those past the width are padding).
  void FilterRow(int32_t s, int32_t j, float* out) const {
    float* pad = reinterpret_cast<float*>(Slot(s) + layout.padOffset);
    const float* row = reinterpret_cast<const float*>(src + j * srcStep);
    const int32_t tail = layout.padFloats - kx - width;
    if (border == kBorderReplicate) {
      std::fill_n(pad, kx, row[0]);
      std::memcpy(pad + kx, row, size_t(width) * 4);
      std::fill_n(pad + kx + width, tail, row[width - 1]);
    } else {
      std::memcpy(pad, row - kx, size_t(width + 2 * kx) * 4);
      std::fill_n(pad + width + 2 * kx, tail - kx, row[width + kx - 1]);
    }
    kernels.row(pad + kx, out, layout.rowFloats, wx, kx);
  }

  // With src == dst, stripe s must not read rows that a neighbour writes: the rows of other
  // stripes within ky of its own are filtered here, before any stripe writes.
  bool Foreign(int32_t s, int32_t j) const {
    return inPlace && j >= 0 && j < height && (j < StripeBegin(s) || j >= StripeBegin(s + 1));
  }
  float* HaloRow(int32_t s, int32_t j) const {
    const int32_t a = StripeBegin(s), b = StripeBegin(s + 1);
    return j < a ? Halo(s, j - (a - ky)) : Halo(s, ky + (j - b));
  }
  void FilterHalo(int32_t s) const {
    const int32_t a = StripeBegin(s), b = StripeBegin(s + 1);
    for (int32_t j = std::max(0, a - ky); j < a; ++j) FilterRow(s, j, HaloRow(s, j));
    for (int32_t j = b; j < std::min(height, b + ky); ++j) FilterRow(s, j, HaloRow(s, j));
  }

  // Makes physical row j available to the column pass: filtered into the ring, or taken from
  // the halo when a neighbouring stripe owns it.
  void MakeRow(int32_t s, int32_t j) const {
    if (Foreign(s, j)) {
      *RowPtr(s, j) = HaloRow(s, j);
    } else {
      float* out = Ring(s, j);
      FilterRow(s, j, out);
      *RowPtr(s, j) = out;
    }
  }

  void RunStripe(int32_t s) const {
    const int32_t a = StripeBegin(s), b = StripeBegin(s + 1);
    if (a >= b) return;
    const int32_t taps = 2 * ky + 1;
    const float** tapTable = reinterpret_cast<const float**>(Slot(s) + layout.tapOffset);
    int32_t next = Physical(a - ky);  // the next physical row to make available
    for (int32_t y0 = a; y0 < b; y0 += kBatchRows) {
      const int32_t y1 = std::min(b, y0 + kBatchRows);
      // Every source row of the batch is read before any of its output rows is written.
      for (const int32_t last = Physical(y1 - 1 + ky); next <= last; ++next) MakeRow(s, next);
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t k = -ky; k <= ky; ++k) tapTable[(y - y0) * taps + k + ky] = *RowPtr(s, Physical(y + k));
      for (int32_t x = 0; x < width; x += tileFloats) {
        const int32_t n = std::min(tileFloats, width - x);
        for (int32_t y = y0; y < y1; ++y) {
          float* out = reinterpret_cast<float*>(dst + y * dstStep) + x;
          kernels.column(tapTable + (y - y0) * taps, x, out, n, wy, ky);
        }
      }
    }
  }
};

bool Overlaps(const char* a, ptrdiff_t aStep, const char* b, ptrdiff_t bStep, PlaneSize roi) {
  const char* aEnd = a + (roi.height - 1) * aStep + int64_t(roi.width) * 4;
  const char* bEnd = b + (roi.height - 1) * bStep + int64_t(roi.width) * 4;
  return a < bEnd && b < aEnd;
}

}  // namespace

IppStatus FilterGaussianGetSize(PlaneSize roi, int32_t kernelSize, int32_t dataType, int32_t channels,
                                int32_t* specSize, int32_t* bufferSize) {
  if (!specSize || !bufferSize) return kStsNullPtrErr;
  if (IppStatus st = CheckKernel(roi, kernelSize, dataType, channels)) return st;
  const Layout l = MakeLayout(roi, kernelSize);
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  if (l.specBytes > kMax || l.bufferBytes > kMax) return kStsSizeErr;
  *specSize = int32_t(l.specBytes);
  *bufferSize = int32_t(l.bufferBytes);
  return kStsNoErr;
}

IppStatus FilterGaussianInit(PlaneSize roi, int32_t kernelSize, float sigma, int32_t border, int32_t dataType,
                             int32_t channels, uint8_t* spec) {
  if (!spec) return kStsNullPtrErr;
  if (IppStatus st = CheckKernel(roi, kernelSize, dataType, channels)) return st;
  if (!(sigma > 0.0f) || !std::isfinite(sigma)) return kStsBadArgErr;
  if (border != kBorderReplicate && border != kBorderInMem) return kStsBorderErr;
  const Layout l = MakeLayout(roi, kernelSize);
  if (l.bufferBytes > std::numeric_limits<int32_t>::max()) return kStsSizeErr;
  if (border == kBorderInMem && (l.kx < l.radius || l.ky < l.radius)) return kStsMaskSizeErr;
  SpecHeader h{kSpecMagic, roi, kernelSize, border, l.kx, l.ky};
  std::memcpy(spec, &h, sizeof h);
  float* w = reinterpret_cast<float*>(spec + kWeightsOffset);
  FillWeights(sigma, l.radius, l.kx, w);
  FillWeights(sigma, l.radius, l.ky, w + l.kx + 1);
  return kStsNoErr;
}

IppStatus FilterGaussianBorder(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi,
                               float /*borderValue*/, const uint8_t* spec, uint8_t* buffer) {
  if (!src || !dst || !spec || !buffer) return kStsNullPtrErr;
  if (roi.width <= 0 || roi.height <= 0) return kStsSizeErr;
  if (srcStep <= 0 || dstStep <= 0) return kStsStepErr;
  SpecHeader h;
  std::memcpy(&h, spec, sizeof h);
  if (h.magic != kSpecMagic) return kStsContextMatchErr;
  if (roi.width > h.roi.width || roi.height > h.roi.height) return kStsSizeErr;

  const float* weights = reinterpret_cast<const float*>(spec + kWeightsOffset);
  Job job;
  job.src = reinterpret_cast<const char*>(src);
  job.srcStep = srcStep;
  job.dst = reinterpret_cast<char*>(dst);
  job.dstStep = dstStep;
  job.width = roi.width;
  job.height = roi.height;
  job.border = h.border;
  job.kx = h.kx;
  job.ky = h.ky;
  job.wx = weights;
  job.wy = weights + h.kx + 1;
  // The buffer was cut for the set-up's region; a smaller region uses the same slots.
  job.layout = MakeLayout(h.roi, h.kernelSize);
  job.buffer = buffer;
  job.ringRows = h.border == kBorderReplicate ? std::min(job.layout.ringRows, roi.height) : job.layout.ringRows;
  job.tileFloats = int32_t(std::clamp<int64_t>(kTileBudgetFloats / job.layout.ringRows / kRowAlignFloats * kRowAlignFloats,
                                               kRowAlignFloats, 256));
  job.stripes = kx::prims::StripeCount(roi.height, roi.width, std::max(kMinStripeRows, 2 * h.ky + 1),
                                       kx::prims::kMinStripePixels, job.layout.stripes);
  job.inPlace = job.stripes > 1 && Overlaps(job.src, srcStep, job.dst, dstStep, roi);
  job.kernels = PickKernels();

  if (job.inPlace) kx::ParallelFor(job.stripes, [&](int64_t s) { job.FilterHalo(int32_t(s)); });
  kx::ParallelFor(job.stripes, [&](int64_t s) { job.RunStripe(int32_t(s)); });
  return kStsNoErr;
}
