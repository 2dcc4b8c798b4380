// The machinery under the window filters (box, minimum and maximum, morphology): how a border
// maps an index outside the region, how the output rows are cut into stripes, and a cache of
// prepared source rows (a row sum, a row minimum, a padded row) that each stripe fills as its
// window moves down. Internal to the primitives.
//
// In place (src == dst): a stripe writes its output row y only after every source row that an
// output row below y reads has been prepared, because the cache holds the rows of the whole
// window, and the window of y + 1 never reaches above that of y. Rows that belong to a
// neighbouring stripe are prepared into the stripe's halo before any stripe writes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/prims/stripes.h"
#include "platform/prims/types.h"

namespace kx::prims {

constexpr int32_t kConstRow = std::numeric_limits<int32_t>::min();  // the constant border's row

// The index that stands for j in a row or column of n pixels: itself inside, the nearest edge
// (replicate), the mirror image without repeating the edge pixel (mirror), itself again (in
// memory), or kConstRow (constant).
inline int32_t MapIndex(int32_t j, int32_t n, int32_t border) {
  if (j >= 0 && j < n) return j;
  switch (border) {
    case kBorderReplicate:
      return j < 0 ? 0 : n - 1;
    case kBorderMirror: {
      if (n == 1) return 0;
      const int64_t period = 2 * int64_t(n - 1);
      int64_t m = int64_t(j) % period;
      if (m < 0) m += period;
      return int32_t(m < n ? m : period - m);
    }
    case kBorderConst:
      return kConstRow;
    default:
      return j;
  }
}

inline bool SupportedWindowBorder(int32_t border) {
  return border == kBorderConst || border == kBorderReplicate || border == kBorderMirror || border == kBorderInMem;
}

// Fills pad[0 .. n + left + right) with the source row's pixels -left .. n + right - 1, the
// border deciding the pixels outside 0 .. n - 1.
inline void PadRow(const float* row, int32_t n, int32_t left, int32_t right, int32_t border, float value,
                   float* pad) {
  if (border == kBorderInMem) {
    std::memcpy(pad, row - left, size_t(n + left + right) * 4);
    return;
  }
  if (border == kBorderReplicate) {
    std::fill_n(pad, left, row[0]);
    std::memcpy(pad + left, row, size_t(n) * 4);
    std::fill_n(pad + left + n, right, row[n - 1]);
    return;
  }
  for (int32_t i = 0; i < left; ++i) {
    const int32_t c = MapIndex(i - left, n, border);
    pad[i] = c == kConstRow ? value : row[c];
  }
  std::memcpy(pad + left, row, size_t(n) * 4);
  for (int32_t i = 0; i < right; ++i) {
    const int32_t c = MapIndex(n + i, n, border);
    pad[left + n + i] = c == kConstRow ? value : row[c];
  }
}

constexpr int64_t AlignBytes(int64_t n) { return (n + 63) / 64 * 64; }

// The refusals every window filter shares: a region that is not positive (-6), a mask whose
// sides are not odd and positive (-33), a data type other than 32-bit float (-12) and more than
// one channel (-53).
inline IppStatus CheckWindowMask(PlaneSize roi, PlaneSize mask, int32_t dataType, int32_t channels) {
  if (roi.width <= 0 || roi.height <= 0) return kStsSizeErr;
  if (mask.width < 1 || mask.height < 1 || mask.width % 2 == 0 || mask.height % 2 == 0) return kStsMaskSizeErr;
  if (dataType != kDataType32f) return kStsDataTypeErr;
  if (channels != 1) return kStsNumChannelsErr;
  return kStsNoErr;
}

// How one call's buffer is cut: per stripe a scratch area, a cache of `cacheRows` prepared rows
// and a halo of `haloRows` (the neighbours' rows within reach of the stripe).
struct WindowLayout {
  int32_t reach = 0;       // source rows above and below an output row that it reads
  int32_t cacheRows = 0;   // cache capacity in rows
  int32_t haloRows = 0;    // reach + 1 on each side
  int64_t rowBytes = 0;    // one prepared row
  int64_t scratchBytes = 0;
  int32_t stripes = 0;
  int64_t slotBytes = 0;
  int64_t bufferBytes = 0;

  // The cache must hold every row of a window of 2 reach + 2 rows (the box filter's window and
  // the row it drops); with a border that folds the rows onto the region, a window never spans
  // more than the region's own rows.
  static WindowLayout Make(PlaneSize roi, int32_t reach, bool folds, int64_t rowBytes, int64_t scratchBytes) {
    WindowLayout l;
    l.reach = reach;
    const int64_t window = 2 * int64_t(reach) + 2;
    l.cacheRows = int32_t(std::min<int64_t>(folds ? std::min<int64_t>(window, roi.height) : window,
                                            std::numeric_limits<int32_t>::max() / 4)) +
                  1;  // + the constant border's row
    l.haloRows = int32_t(std::min<int64_t>(2 * (int64_t(reach) + 1), std::numeric_limits<int32_t>::max() / 4));
    l.rowBytes = AlignBytes(rowBytes);
    l.scratchBytes = AlignBytes(scratchBytes);
    const int32_t procs = std::clamp(omp_get_num_procs(), 1, 64);
    l.stripes = int32_t(std::clamp<int64_t>(roi.height / std::max<int64_t>(16, window), 1, procs));
    l.slotBytes = AlignBytes(l.scratchBytes + (int64_t(l.cacheRows) + l.haloRows) * (l.rowBytes + 4));
    l.bufferBytes = l.slotBytes * l.stripes;
    return l;
  }
  bool Fits() const { return bufferBytes <= std::numeric_limits<int32_t>::max(); }
  // The size query's answer: a buffer beyond a signed 32-bit byte count is refused (-6).
  IppStatus Report(int32_t* bufferSize) const {
    if (!Fits()) return kStsSizeErr;
    *bufferSize = int32_t(bufferBytes);
    return kStsNoErr;
  }
};

// One stripe's cache of prepared rows, kept by source row index. prepare(p, out) prepares
// source row p (kConstRow for the constant border's row) into out.
template <class Prepare>
class RowCache {
 public:
  RowCache(const WindowLayout& l, uint8_t* slot, int32_t a, int32_t b, int32_t height, bool inPlace,
           Prepare& prepare)
      : l_(l), a_(a), b_(b), height_(height), inPlace_(inPlace), prepare_(prepare) {
    scratch_ = slot;
    rows_ = slot + l.scratchBytes;
    tags_ = reinterpret_cast<int32_t*>(rows_ + (int64_t(l.cacheRows) + l.haloRows) * l.rowBytes);
    // kConstRow + 1 is never a row index the filters ask for (rows stay within 2^30 of the region).
    std::fill_n(tags_, l.cacheRows + l.haloRows, kConstRow + 1);
  }

  uint8_t* Scratch() const { return scratch_; }

  // Prepares the rows of neighbouring stripes that this stripe reads; run by every stripe
  // before any stripe writes.
  void FillHalo(int32_t border) {
    const int32_t reach = l_.reach + 1;
    for (int64_t j = int64_t(a_) - reach; j < a_; ++j) Halo(j, border);
    for (int64_t j = b_; j < int64_t(b_) + reach; ++j) Halo(j, border);
  }

  // The prepared row of source row p.
  const uint8_t* Get(int32_t p) {
    if (inPlace_ && p != kConstRow && p >= 0 && p < height_ && (p < a_ || p >= b_)) return HaloSlot(p);
    const int32_t ring = l_.cacheRows - 1;
    const int32_t slot = p == kConstRow ? ring : int32_t(((int64_t(p) % ring) + ring) % ring);
    uint8_t* row = rows_ + int64_t(slot) * l_.rowBytes;
    if (tags_[slot] != p) {
      prepare_(p, row);
      tags_[slot] = p;
    }
    return row;
  }

 private:
  void Halo(int64_t j, int32_t border) {
    if (j < 0 || j >= height_) {
      // Outside the region: the border's row, which is either inside (then owned by some
      // stripe, possibly a neighbour) or not a row of the region at all.
      const int32_t p = MapIndex(int32_t(std::clamp<int64_t>(j, INT32_MIN / 2, INT32_MAX / 2)), height_, border);
      if (p == kConstRow || p < 0 || p >= height_ || (p >= a_ && p < b_)) return;
      j = p;
    }
    if (j >= a_ && j < b_) return;
    uint8_t* row = HaloSlot(int32_t(j));
    const int32_t slot = int32_t((row - (rows_ + int64_t(l_.cacheRows) * l_.rowBytes)) / l_.rowBytes);
    int32_t& tag = tags_[l_.cacheRows + slot];
    if (tag != int32_t(j)) {
      prepare_(int32_t(j), row);
      tag = int32_t(j);
    }
  }
  uint8_t* HaloSlot(int32_t p) const {
    const int32_t reach = l_.reach + 1;
    const int64_t slot = p < a_ ? int64_t(p) - (int64_t(a_) - reach) : reach + (int64_t(p) - b_);
    // Every row a stripe reads outside its own lies within the reach of its edges (a mirrored
    // or replicated row of the first or last stripe too), so the clamp never bites.
    return rows_ + (int64_t(l_.cacheRows) + std::clamp<int64_t>(slot, 0, l_.haloRows - 1)) * l_.rowBytes;
  }

  const WindowLayout& l_;
  int32_t a_, b_, height_;
  bool inPlace_;
  Prepare& prepare_;
  uint8_t* scratch_;
  uint8_t* rows_;
  int32_t* tags_;
};

inline bool PlanesOverlap(const void* a, int32_t aStep, const void* b, int32_t bStep, PlaneSize roi) {
  const char* pa = static_cast<const char*>(a);
  const char* pb = static_cast<const char*>(b);
  const char* aEnd = pa + int64_t(roi.height - 1) * aStep + int64_t(roi.width) * 4;
  const char* bEnd = pb + int64_t(roi.height - 1) * bStep + int64_t(roi.width) * 4;
  return pa < bEnd && pb < aEnd;
}

// Runs stripe(a, b, cache) for the stripes [a, b) of the region, each with its own cache over
// its slot of the buffer; with src == dst the halos are filled first. makePrepare(slot) gives a
// stripe's row preparer. Stripes start at multiples of `granule` rows, so that a filter that
// restarts its running sums every `granule` rows gives the same bits however many stripes run.
template <class MakePrepare, class Stripe>
void RunWindowStripes(const WindowLayout& l, uint8_t* buffer, PlaneSize roi, int32_t border, bool overlap,
                      int32_t granule, MakePrepare&& makePrepare, Stripe&& stripe) {
  const int32_t granules = int32_t((int64_t(roi.height) + granule - 1) / granule);
  const int32_t count = StripeCount(granules, int32_t(std::min<int64_t>(int64_t(roi.width) * granule, INT32_MAX)),
                                    std::max(1, (2 * l.reach + 2 + granule - 1) / granule), kMinStripePixels,
                                    l.stripes);
  const bool inPlace = overlap && count > 1;
  auto begin = [&](int64_t s) {
    return int32_t(std::min<int64_t>(roi.height, int64_t(granule) * StripeBegin(granules, s, count)));
  };
  if (inPlace) {
    // Each stripe fills its own halo: only its own cache reads it.
    kx::ParallelFor(count, [&](int64_t s) {
      uint8_t* slot = buffer + l.slotBytes * s;
      auto prepare = makePrepare(slot);
      RowCache cache(l, slot, begin(s), begin(s + 1), roi.height, true, prepare);
      cache.FillHalo(border);
    });
  }
  kx::ParallelFor(count, [&](int64_t s) {
    uint8_t* slot = buffer + l.slotBytes * s;
    auto prepare = makePrepare(slot);
    RowCache cache(l, slot, begin(s), begin(s + 1), roi.height, inPlace, prepare);
    stripe(begin(s), begin(s + 1), cache);
  });
}

}  // namespace kx::prims
