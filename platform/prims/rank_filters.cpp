/*
 * Minimum and maximum filters over a rectangle, and erosion and dilation with a structuring
 * element, on single-channel float planes. Every public entry checks its arguments and ends in one
 * of two paths, both driven by RunWindowStripes. The driver asks a prepare callback to fill cached
 * rows and hands stripes of output rows to a stripe callback, which gathers row pointers into a
 * table and reduces them with the `rows` kernel. The rectangle path is separable: each cached row
 * is already the source row reduced along a horizontal window. The element path caches padded
 * source rows and points into them once per set position. Erode and Dilate need a spec written by
 * MorphologyInit, sized together with the buffer by MorphologyGetSize.
 */
#include "platform/prims/rank_filters.h"

#include <algorithm>
#include <cstring>

#include "platform/prims/plane_loops.h"
#include "platform/prims/simd_path.h"
#include "platform/prims/window_rows.h"

namespace kx::prims {
// The kernel file named here is expanded by the instantiating include into the avx512, avx2 and
// sse2 kernels that PickRank chooses among.
#define KX_SIMD_KERNELS "platform/prims/rank_filters_simd.inl"
#include "platform/prims/simd_instantiate.inl"
#undef KX_SIMD_KERNELS
}  // namespace kx::prims

namespace {

using namespace kx::prims;

using RowKernel = void (*)(const float*, float*, int32_t, int32_t);
using RowsKernel = void (*)(const float* const*, int32_t, float*, int32_t);

// `row` reduces a padded row over a horizontal window of the given length. `rows` reduces `count`
// row pointers element by element into one output row.
struct RankKernels {
  RowKernel row;
  RowsKernel rows;
};

// Any path other than AVX-512 and AVX2 takes the SSE2 kernels.
RankKernels PickRank(bool max) {
  switch (ActiveSimdPath()) {
    case SimdPath::kAvx512:
      return max ? RankKernels{avx512::MaxRow, avx512::MaxRows} : RankKernels{avx512::MinRow, avx512::MinRows};
    case SimdPath::kAvx2:
      return max ? RankKernels{avx2::MaxRow, avx2::MaxRows} : RankKernels{avx2::MinRow, avx2::MinRows};
    default:
      return max ? RankKernels{sse2::MaxRow, sse2::MaxRows} : RankKernels{sse2::MinRow, sse2::MinRows};
  }
}

// Reports NULL first, then steps, then the border. Sizes are left to the mask checks.
IppStatus CheckPlanes(const float* src, int32_t srcStep, const float* dst, int32_t dstStep, const void* buffer,
                      int32_t border) {
  if (!src || !dst || !buffer) return kStsNullPtrErr;
  if (srcStep <= 0 || dstStep <= 0) return kStsStepErr;
  if (!SupportedWindowBorder(border)) return kStsBorderErr;
  return kStsNoErr;
}

// The half-widths of the rectangle. With replicated edges a window wider than the region
// reads nothing more than the region's own edge pixels, so the reach is cut to the region.
struct Reach {
  int32_t x, y;
};
// Mask 7x5 gives reach (3, 2). With replicated edges and a region 2 wide, x drops to min(3, 1) =
// 1. A mask side of 4 gives (4 - 1) / 2 = 1 each way.
Reach RankReach(PlaneSize roi, PlaneSize mask, int32_t border) {
  Reach r{(mask.width - 1) / 2, (mask.height - 1) / 2};
  if (border == kBorderReplicate) {
    r.x = std::min(r.x, roi.width - 1);
    r.y = std::min(r.y, roi.height - 1);
  }
  return r;
}

// Separable rectangle: the rows hold each source row's minimum (maximum) along the row; the
// scratch holds the padded source row and the table of the window's rows.
WindowLayout RectLayout(PlaneSize roi, PlaneSize mask, int32_t border) {
  const Reach r = RankReach(roi, mask, border);
  // Region width 100 with r.x = 3 needs 106 floats for the padded row, aligned by AlignBytes. With
  // r.y = 2, five 8-byte row pointers follow.
  const int64_t scratch = AlignBytes((int64_t(roi.width) + 2 * int64_t(r.x)) * 4) + (2 * int64_t(r.y) + 1) * 8;
  return WindowLayout::Make(roi, r.y, border != kBorderInMem, AlignBytes(int64_t(roi.width) * 4), scratch);
}

// A general element: the rows hold padded source rows; the scratch holds the table of the
// element's positions. The anchor sits at (side - 1) / 2, so an even side reaches one pixel
// further right and down than left and up: the reach is side / 2 rows, side - 1 pixels pad a row.
WindowLayout ElementLayout(PlaneSize roi, PlaneSize mask, int32_t border) {
  // Mask width 4 pads each row by 3 floats: one on the left (ax = 1) and two on the right. Mask
  // height 4 reaches 4 / 2 = 2 rows.
  const int64_t rowBytes = AlignBytes((int64_t(roi.width) + mask.width - 1) * 4);
  return WindowLayout::Make(roi, mask.height / 2, border != kBorderInMem, rowBytes,
                            int64_t(mask.width) * mask.height * 8);
}

// The element's refusals: those of the window filters, where an even side passes as the odd
// one above it would.
IppStatus CheckElementMask(PlaneSize roi, PlaneSize mask, int32_t dataType, int32_t channels) {
  // Examples: 4 becomes 5, 5 stays 5, and 0 or a negative side is passed unchanged, so
  // CheckWindowMask still refuses it.
  auto odd = [](int32_t side) { return side < 1 ? side : side | 1; };
  return CheckWindowMask(roi, {odd(mask.width), odd(mask.height)}, dataType, channels);
}

IppStatus RankRect(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi, PlaneSize mask,
                   int32_t border, float borderValue, uint8_t* buffer, bool max) {
  const WindowLayout l = RectLayout(roi, mask, border);
  if (!l.Fits()) return kStsSizeErr;
  const int32_t width = roi.width, height = roi.height;
  const Reach r = RankReach(roi, mask, border);
  const RankKernels k = PickRank(max);
  const int64_t padBytes = AlignBytes((int64_t(width) + 2 * int64_t(r.x)) * 4);

  // A row outside the plane under a constant border (kConstRow) is all borderValue, so its
  // horizontal reduction is borderValue too. Every other row is padded by r.x on both sides, then
  // reduced over 2r.x + 1 pixels.
  auto makePrepare = [&](uint8_t* slot) {
    float* pad = reinterpret_cast<float*>(slot);
    return [=](int32_t p, uint8_t* out) {
      float* row = reinterpret_cast<float*>(out);
      if (p == kConstRow) {
        std::fill_n(row, width, borderValue);
        return;
      }
      PadRow(RowOf(src, srcStep, p), width, r.x, r.x, border, borderValue, pad);
      k.row(pad, row, width, 2 * r.x + 1);
    };
  };
  auto stripe = [&](int32_t a, int32_t b, auto& cache) {
    // The pointer table starts padBytes into the scratch, past the room RectLayout keeps for the
    // padded row.
    const float** table = reinterpret_cast<const float**>(cache.Scratch() + padBytes);
    for (int32_t y = a; y < b; ++y) {
      // A replicated row repeats the edge row and cannot change a min or max, so the window is
      // clipped to the plane. For example, y = 0 with r.y = 2 gives rows 0..2 and count 3. Other
      // borders keep all 2r.y + 1 rows and let MapIndex place the outside ones.
      int32_t lo = y - r.y, hi = y + r.y;
      if (border == kBorderReplicate) {
        lo = std::max(lo, 0);
        hi = std::min(hi, height - 1);
      }
      int32_t count = 0;
      for (int32_t j = lo; j <= hi; ++j)
        table[count++] = reinterpret_cast<const float*>(cache.Get(MapIndex(j, height, border)));
      k.rows(table, count, RowOf(dst, dstStep, y), width);
    }
  };
  // PlanesOverlap tells the driver whether dst shares memory with the src rows the prepare
  // callback still reads.
  RunWindowStripes(l, buffer, roi, border, PlanesOverlap(src, srcStep, dst, dstStep, roi), 1, makePrepare,
                   stripe);
  return kStsNoErr;
}

IppStatus MinMax(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi, PlaneSize mask,
                 int32_t border, float borderValue, uint8_t* buffer, bool max) {
  if (IppStatus st = CheckPlanes(src, srcStep, dst, dstStep, buffer, border)) return st;
  if (IppStatus st = CheckWindowMask(roi, mask, kDataType32f, 1)) return st;
  return RankRect(src, srcStep, dst, dstStep, roi, mask, border, borderValue, buffer, max);
}

// Marks a spec written by MorphologyInit. Morph refuses any other with a context-match status.
constexpr uint32_t kMorphMagic = 0x4B584D4Fu;

// Copied byte for byte into the spec, then read back with memcpy, so the spec needs no particular
// alignment.
struct MorphHeader {
  uint32_t magic;
  PlaneSize roi;
  PlaneSize mask;
  int32_t full;  // odd sides and every position taking part: the separable rectangle serves
  // followed by the element, mask.width x mask.height bytes
};

// Morph picks its path from the spec at run time, so the buffer is sized for the larger of the two
// layouts.
int64_t MorphBufferBytes(PlaneSize roi, PlaneSize mask) {
  return std::max(RectLayout(roi, mask, kBorderInMem).bufferBytes, ElementLayout(roi, mask, kBorderInMem).bufferBytes);
}

IppStatus Morph(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi, int32_t border,
                float borderValue, const uint8_t* spec, uint8_t* buffer, bool max) {
  if (!spec) return kStsNullPtrErr;
  if (IppStatus st = CheckPlanes(src, srcStep, dst, dstStep, buffer, border)) return st;
  if (roi.width <= 0 || roi.height <= 0) return kStsSizeErr;
  MorphHeader h;
  std::memcpy(&h, spec, sizeof h);
  if (h.magic != kMorphMagic) return kStsContextMatchErr;
  // A spec sized for one region serves any region no larger in either side.
  if (roi.width > h.roi.width || roi.height > h.roi.height) return kStsSizeErr;
  // When every position of an odd element counts, the separable rectangle gives the same result.
  if (h.full) return RankRect(src, srcStep, dst, dstStep, roi, h.mask, border, borderValue, buffer, max);

  const WindowLayout l = ElementLayout(roi, h.mask, border);
  if (!l.Fits()) return kStsSizeErr;
  const uint8_t* element = spec + sizeof(MorphHeader);
  const int32_t width = roi.width, height = roi.height;
  // Width 4 gives ax = 1 and right = 2; width 5 gives 2 and 2.
  const int32_t ax = (h.mask.width - 1) / 2, ay = (h.mask.height - 1) / 2;
  const int32_t right = h.mask.width - 1 - ax;
  const RankKernels k = PickRank(max);

  auto makePrepare = [&](uint8_t*) {
    return [=](int32_t p, uint8_t* out) {
      float* pad = reinterpret_cast<float*>(out);
      if (p == kConstRow) {
        // The constant row has the same length as a padded row: width + ax + right floats.
        std::fill_n(pad, width + ax + right, borderValue);
        return;
      }
      PadRow(RowOf(src, srcStep, p), width, ax, right, border, borderValue, pad);
    };
  };
  auto stripe = [&](int32_t a, int32_t b, auto& cache) {
    const float** table = reinterpret_cast<const float**>(cache.Scratch());
    for (int32_t y = a; y < b; ++y) {
      int32_t count = 0;
      // Element rows with no set position are skipped, so their cache rows are never fetched.
      // table[k][x] is then the source pixel at column x - ax + j of row y - ay + i.
      // MorphologyInit refuses empty elements, so count is at least 1.
      for (int32_t i = 0; i < h.mask.height; ++i) {
        const uint8_t* e = element + int64_t(i) * h.mask.width;
        if (std::none_of(e, e + h.mask.width, [](uint8_t v) { return v != 0; })) continue;
        const float* row = reinterpret_cast<const float*>(cache.Get(MapIndex(y - ay + i, height, border)));
        for (int32_t j = 0; j < h.mask.width; ++j)
          if (e[j]) table[count++] = row + j;
      }
      k.rows(table, count, RowOf(dst, dstStep, y), width);
    }
  };
  RunWindowStripes(l, buffer, roi, border, PlanesOverlap(src, srcStep, dst, dstStep, roi), 1, makePrepare,
                   stripe);
  return kStsNoErr;
}

}  // namespace

// FilterMinBorder32f and FilterMaxBorder32f take a buffer of the size reported here.
IppStatus FilterMinMaxGetBufferSize(PlaneSize roi, PlaneSize mask, int32_t dataType, int32_t channels,
                                    int32_t* bufferSize) {
  if (!bufferSize) return kStsNullPtrErr;
  if (IppStatus st = CheckWindowMask(roi, mask, dataType, channels)) return st;
  return RectLayout(roi, mask, kBorderInMem).Report(bufferSize);
}

IppStatus FilterMinBorder32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi,
                             PlaneSize mask, int32_t border, float borderValue, uint8_t* buffer) {
  return MinMax(src, srcStep, dst, dstStep, roi, mask, border, borderValue, buffer, false);
}

IppStatus FilterMaxBorder32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi,
                             PlaneSize mask, int32_t border, float borderValue, uint8_t* buffer) {
  return MinMax(src, srcStep, dst, dstStep, roi, mask, border, borderValue, buffer, true);
}

IppStatus MorphologyGetSize(PlaneSize roi, PlaneSize mask, int32_t dataType, int32_t channels, int32_t* specSize,
                            int32_t* bufferSize) {
  if (!specSize || !bufferSize) return kStsNullPtrErr;
  if (IppStatus st = CheckElementMask(roi, mask, dataType, channels)) return st;
  // Example: a 3x3 element needs the header plus 9 bytes, one per position.
  const int64_t spec = int64_t(sizeof(MorphHeader)) + int64_t(mask.width) * mask.height;
  const int64_t buffer = MorphBufferBytes(roi, mask);
  if (spec > INT32_MAX || buffer > INT32_MAX) return kStsSizeErr;
  *specSize = int32_t(spec);
  *bufferSize = int32_t(buffer);
  return kStsNoErr;
}

IppStatus MorphologyInit(PlaneSize roi, const uint8_t* element, PlaneSize mask, int32_t dataType, int32_t channels,
                         uint8_t* spec) {
  if (!element || !spec) return kStsNullPtrErr;
  if (IppStatus st = CheckElementMask(roi, mask, dataType, channels)) return st;
  const int64_t n = int64_t(mask.width) * mask.height;
  const int64_t set = std::count_if(element, element + n, [](uint8_t v) { return v != 0; });
  // An element with no set position has nothing to reduce and is refused.
  if (set == 0) return kStsBadArgErr;
  // The rectangle path reaches (side - 1) / 2 each way. For side 4 that covers 3 pixels, not the
  // element's 4, so a full element with an even side keeps the element path.
  const bool odd = mask.width % 2 == 1 && mask.height % 2 == 1;
  const MorphHeader h{kMorphMagic, roi, mask, set == n && odd ? 1 : 0};
  std::memcpy(spec, &h, sizeof h);
  std::memcpy(spec + sizeof h, element, size_t(n));
  return kStsNoErr;
}

IppStatus ErodeBorder32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi,
                         int32_t border, float borderValue, const uint8_t* spec, uint8_t* buffer) {
  return Morph(src, srcStep, dst, dstStep, roi, border, borderValue, spec, buffer, false);
}

IppStatus DilateBorder32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi,
                          int32_t border, float borderValue, const uint8_t* spec, uint8_t* buffer) {
  return Morph(src, srcStep, dst, dstStep, roi, border, borderValue, spec, buffer, true);
}
