// Box filter, row and column convolution, border replication, transpose, reversal and the
// order-3 recursive filter, against scalar twins (bit for bit, on every vector path and thread
// count) and double-precision references.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/prims/borders.h"
#include "platform/prims/box_filter.h"
#include "platform/prims/convolution.h"
#include "platform/prims/iir.h"
#include "platform/prims/recursive_gaussian.h"
#include "platform/prims/transpose.h"
#include "platform/prims/vec1d.h"
#include "prims_planes.h"

namespace {

using namespace prims_test;


// Reads the sample at any coordinate, mapping each axis through Mapped for the given border rule;
// when either axis maps to kOutside, the constant value is returned instead of a plane sample.
float Pixel(Plane& p, int32_t x, int32_t y, int32_t border, float value) {
  const int32_t mx = Mapped(x, p.width, border), my = Mapped(y, p.height, border);
  return mx == kOutside || my == kOutside ? value : p(mx, my);
}

// The box filter's scalar twin, in the order its header states.
std::vector<float> BoxTwin(Plane& src, PlaneSize mask, int32_t border, float value) {
  // rx and ry are the half widths of the window; the masks used here are odd, so a 5-wide mask
  // reaches 2 samples either side of the centre.
  const int32_t w = src.width, h = src.height, rx = (mask.width - 1) / 2, ry = (mask.height - 1) / 2;
  // Window sums along row j, built the way the primitive builds them. The row is cut into four
  // runs of (w + 3) / 4 columns. Each run starts from a direct sum of its first window and then
  // slides one column at a time. Example: w = 7 gives runs [0,2), [2,4), [4,6) and [6,7).
  auto rowSums = [&](int32_t j) {
    std::vector<double> sums(static_cast<size_t>(w));
    const int32_t run = (w + 3) / 4;
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t x0 = std::min(w, k * run), x1 = std::min(w, x0 + run);
      // Narrow rows leave trailing runs empty: w = 2 gives a run length of 1, so k = 2 and k = 3
      // both have x0 = x1 = 2 and are skipped.
      if (x0 >= x1) continue;
      double s = 0.0;
      for (int32_t i = 0; i < mask.width; ++i) s += Pixel(src, x0 - rx + i, j, border, value);
      sums[size_t(x0)] = s;
      for (int32_t x = x0 + 1; x < x1; ++x) {
        // The parentheses fix the order: the entering sample is added before the leaving one is
        // taken away. That order decides how the double sum rounds, and the twin must round
        // exactly as the filter does.
        s = (s + Pixel(src, x + rx, j, border, value)) - Pixel(src, x - rx - 1, j, border, value);
        sums[size_t(x)] = s;
      }
    }
    return sums;
  };
  // The mean is taken by multiplying by one reciprocal rather than by dividing, which keeps the
  // rounding identical to the filter's.
  const double scale = 1.0 / (double(mask.width) * double(mask.height));
  std::vector<float> out(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    // Column sums restart every 64 rows. Row y is rebuilt from the block start y - y % 64 and slid
    // down from there. Example: y = 70 seeds the sum at row 64 and then slides six times.
    const int32_t start = y - y % 64;
    std::vector<double> acc(size_t(w), 0.0);
    // The seed adds the 2*ry + 1 row sums centred on the block start; rows above or below the
    // plane go through Pixel's border mapping.
    for (int32_t j = start - ry; j <= start + ry; ++j) {
      const std::vector<double> s = rowSums(j);
      for (int32_t x = 0; x < w; ++x) acc[size_t(x)] += s[size_t(x)];
    }
    for (int32_t t = start; t < y; ++t) {
      const std::vector<double> in = rowSums(t + ry + 1), outRow = rowSums(t - ry);
      for (int32_t x = 0; x < w; ++x) acc[size_t(x)] = (acc[size_t(x)] + in[size_t(x)]) - outRow[size_t(x)];
    }
    // Conversion to float is the only rounding step outside double.
    for (int32_t x = 0; x < w; ++x) out[size_t(y) * w + x] = float(acc[size_t(x)] * scale);
  }
  return out;
}

// Direct mean of the window, summed in double and divided once. The tests compare it only within a
// tolerance, never bit for bit.
double BoxReference(Plane& src, int32_t x, int32_t y, PlaneSize mask, int32_t border, float value) {
  const int32_t rx = (mask.width - 1) / 2, ry = (mask.height - 1) / 2;
  double s = 0.0;
  for (int32_t j = -ry; j <= ry; ++j)
    for (int32_t i = -rx; i <= rx; ++i) s += Pixel(src, x + i, y + j, border, value);
  return s / (double(mask.width) * mask.height);
}

// Runs the box filter through its two-call protocol. It asks for the work buffer size, allocates
// that many bytes filled with 0xCD rather than zeros, and then filters. The first nonzero status
// from either call is returned.
struct BoxRun {
  std::vector<uint8_t> buffer;
  IppStatus operator()(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi, PlaneSize mask,
                       int32_t border, float value = 0.0f) {
    int32_t size = 0;
    // A failed size query returns its status without calling the filter.
    if (IppStatus st = FilterBoxBorderGetBufferSize(roi, mask, kDataType32f, 1, &size)) return st;
    buffer.assign(size_t(size), 0xCD);
    return FilterBoxBorder32f(src, srcStep, dst, dstStep, roi, mask, border, value, buffer.data());
  }
};

TEST(PrimsBoxFilter, MatchesTheTwinBitForBitAndTheMeanOnEveryBorderPathAndThreadCount) {
  struct Case {
    int32_t w, h;
    PlaneSize mask;
    int32_t border;
  };
  // The cases cover a 1x1 plane, masks larger than the plane, masks one row or one column thick,
  // heights past 64 so the column sums restart, and each of the four border rules.
  const Case cases[] = {
      {1, 1, {3, 3}, kBorderReplicate}, {7, 5, {5, 3}, kBorderReplicate}, {17, 9, {3, 7}, kBorderConst},
      {33, 70, {5, 5}, kBorderMirror},  {31, 130, {9, 9}, kBorderReplicate}, {3, 4, {11, 11}, kBorderMirror},
      {65, 66, {7, 7}, kBorderInMem},   {2, 150, {1, 21}, kBorderReplicate}, {9, 3, {21, 1}, kBorderConst},
  };
  for (const Case& c : cases) {
    // The margin is at least the mask size, so kBorderInMem has real memory to read around the
    // region.
    const int32_t margin = std::max(c.mask.width, c.mask.height);
    Plane src(c.w, c.h, margin);
    FillRandom(src, uint32_t(c.w * 31 + c.h), true);
    // The twin is computed once with 0.3 as the constant border. It must match every path and
    // thread count.
    const std::vector<float> twin = BoxTwin(src, c.mask, c.border, 0.3f);
    for (SimdPath path : Paths()) {
      for (int threads : {1, 3, 8}) {
        PathGuard pg(path);
        ThreadsGuard tg(threads);
        Plane dst(c.w, c.h);
        ASSERT_EQ(BoxRun()(src.At(0, 0), src.Step(), dst.At(0, 0), dst.Step(), src.Size(), c.mask, c.border, 0.3f), 0);
        for (int32_t y = 0; y < c.h; ++y)
          for (int32_t x = 0; x < c.w; ++x) {
            // Bit-for-bit equality with the twin, then closeness to the direct mean within 1e-6.
            ASSERT_EQ(dst(x, y), twin[size_t(y) * c.w + x]) << c.w << "x" << c.h << " at " << x << "," << y;
            ASSERT_NEAR(dst(x, y), BoxReference(src, x, y, c.mask, c.border, 0.3f), 1e-6);
          }
        // The filter must write only inside the region, never into dst's margin.
        ExpectMarginsUntouched(dst);
      }
    }
  }
}

// Planes large enough to be cut into stripes: every thread count, in place or not, gives the
// one-thread bits.
TEST(PrimsBoxFilter, StripesAndInPlaceGiveTheOneThreadBits) {
  for (int32_t border : {kBorderReplicate, kBorderMirror, kBorderConst}) {
    // These planes have no margin, which is why kBorderInMem is absent from this loop.
    Plane src(700, 1600, 0), one(700, 1600, 0);
    FillRandom(src, uint32_t(border + 7));
    {
      // The one-thread result is made in its own scope, so its guard is undone before the
      // multi-thread runs.
      ThreadsGuard tg(1);
      ASSERT_EQ(BoxRun()(src.At(0, 0), src.Step(), one.At(0, 0), one.Step(), src.Size(), {7, 9}, border, 0.5f), 0);
    }
    for (int threads : {3, 8}) {
      ThreadsGuard tg(threads);
      // inPlace starts as a copy of src and is filtered onto itself. Matching the out-of-place
      // result means rows already written never feed later windows.
      Plane many(700, 1600, 0), inPlace = src;
      ASSERT_EQ(BoxRun()(src.At(0, 0), src.Step(), many.At(0, 0), many.Step(), src.Size(), {7, 9}, border, 0.5f), 0);
      ASSERT_EQ(BoxRun()(inPlace.At(0, 0), inPlace.Step(), inPlace.At(0, 0), inPlace.Step(), src.Size(), {7, 9},
                         border, 0.5f),
                0);
      EXPECT_EQ(many.data, one.data) << border << " " << threads;
      EXPECT_EQ(inPlace.data, one.data) << border << " " << threads;
    }
  }
}

// got is what a direct sum in double gives (want), within tol where want is finite, and the
// same NaN or infinity where it is not.
::testing::AssertionResult LikeDirectSum(float got, double want, double tol) {
  // For finite want, got must be finite and within tol. For NaN want, got must be NaN. For
  // infinite want, got must equal it exactly, so the sign must match. A window holding both +inf
  // and -inf sums to NaN in want.
  const bool ok = std::isfinite(want) ? std::isfinite(got) && std::fabs(got - want) <= tol
                                      : (std::isnan(want) ? std::isnan(got) : double(got) == want);
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << got << " where a direct sum gives " << want;
}

// A NaN, +inf and -inf in a plane reach only the windows that hold them, on every border,
// vector path and thread count, in place or not; the tall plane crosses the column sums'
// restarts and is cut into stripes.
TEST(PrimsBoxFilter, NonFiniteSamplesSpoilOnlyTheWindowsThatHoldThem) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Placement {
    const char* name;
    // Coordinates come from integer division: on a 50-wide plane, eighth 4 gives 4 * 49 / 8 = 24.
    int32_t at[3][2];  // NaN, +inf, -inf, as fractions of the last column and row in eighths
  };
  const Placement placements[] = {
      {"corners", {{0, 0}, {8, 0}, {0, 8}}},
      {"edges", {{4, 0}, {8, 4}, {4, 8}}},
      {"middle", {{4, 4}, {5, 4}, {5, 5}}},
  };
  const PlaneSize sizes[] = {{50, 40}, {37, 150}};
  for (const PlaneSize size : sizes) {
    for (const Placement& pl : placements) {
      Plane src(size.width, size.height, 6);
      FillRandom(src, uint32_t(size.height), true);
      const float values[3] = {nan, inf, -inf};
      for (int i = 0; i < 3; ++i)
        src(pl.at[i][0] * (size.width - 1) / 8, pl.at[i][1] * (size.height - 1) / 8) = values[i];
      for (int32_t border : {kBorderReplicate, kBorderMirror, kBorderConst, kBorderInMem}) {
        for (int32_t r = 0; r <= 5; ++r) {
          // Square masks from 1x1 to 9x9, plus an 11x3 mask at r = 5; the margin of 6 covers the
          // widest reach for kBorderInMem.
          const PlaneSize mask{2 * r + 1, r == 5 ? 3 : 2 * r + 1};
          // The expected values depend only on border and mask, so they are computed once and
          // shared across all paths and thread counts.
          std::vector<double> want(size_t(size.width) * size.height);
          for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x)
              want[size_t(y) * size.width + x] = BoxReference(src, x, y, mask, border, 0.3f);
          for (SimdPath path : Paths()) {
            for (int threads : {1, 8}) {
              PathGuard pg(path);
              ThreadsGuard tg(threads);
              Plane dst(size.width, size.height), inPlace = src;
              ASSERT_EQ(BoxRun()(src.At(0, 0), src.Step(), dst.At(0, 0), dst.Step(), size, mask, border, 0.3f), 0);
              // The in-place run is made only for the three mapped border rules.
              if (border != kBorderInMem) {
                ASSERT_EQ(BoxRun()(inPlace.At(0, 0), inPlace.Step(), inPlace.At(0, 0), inPlace.Step(), size, mask,
                                   border, 0.3f),
                          0);
              }
              for (int32_t y = 0; y < size.height; ++y)
                for (int32_t x = 0; x < size.width; ++x) {
                  const double w = want[size_t(y) * size.width + x];
                  ASSERT_TRUE(LikeDirectSum(dst(x, y), w, 1e-6))
                      << pl.name << " " << size.width << "x" << size.height << " border " << border << " r " << r
                      << " at " << x << "," << y;
                  if (border != kBorderInMem) {
                    ASSERT_TRUE(LikeDirectSum(inPlace(x, y), w, 1e-6)) << "in place";
                  }
                }
            }
          }
        }
      }
    }
  }
}

// A non-finite constant border is a sample of every window that reaches past the edge.
TEST(PrimsBoxFilter, NonFiniteConstantBorderReachesOnlyTheEdgeWindows) {
  // With an infinite or NaN constant, every window within 2 samples of an edge holds it and must
  // be spoiled, while interior windows stay finite.
  for (float value : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    Plane src(30, 20), dst(30, 20);
    FillRandom(src, 3);
    ASSERT_EQ(BoxRun()(src.At(0, 0), src.Step(), dst.At(0, 0), dst.Step(), src.Size(), {5, 5}, kBorderConst, value),
              0);
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 30; ++x)
        ASSERT_TRUE(LikeDirectSum(dst(x, y), BoxReference(src, x, y, {5, 5}, kBorderConst, value), 1e-6))
            << x << "," << y;
  }
}

TEST(PrimsBoxFilter, FlatPlaneComesBackExactly) {
  Plane src(40, 30), dst(40, 30);
  // A flat plane must survive the sum of 25 samples and the multiply by the reciprocal with no
  // change in bits.
  std::fill(src.data.begin(), src.data.end(), 0.9f);
  ASSERT_EQ(BoxRun()(src.At(0, 0), src.Step(), dst.At(0, 0), dst.Step(), src.Size(), {5, 5}, kBorderReplicate), 0);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(dst(x, y), 0.9f);
}

TEST(PrimsBoxFilter, RefusesBadArgumentsAndWritesNothing) {
  int32_t size = 0;
  EXPECT_EQ(FilterBoxBorderGetBufferSize({8, 8}, {3, 3}, kDataType32f, 1, nullptr), kStsNullPtrErr);
  EXPECT_EQ(FilterBoxBorderGetBufferSize({0, 8}, {3, 3}, kDataType32f, 1, &size), kStsSizeErr);
  // Masks with a zero, negative or even side are all refused.
  for (PlaneSize mask : {PlaneSize{0, 3}, PlaneSize{3, -1}, PlaneSize{4, 3}, PlaneSize{3, 2}})
    EXPECT_EQ(FilterBoxBorderGetBufferSize({8, 8}, mask, kDataType32f, 1, &size), kStsMaskSizeErr);
  EXPECT_EQ(FilterBoxBorderGetBufferSize({8, 8}, {3, 3}, 1, 1, &size), kStsDataTypeErr);
  EXPECT_EQ(FilterBoxBorderGetBufferSize({8, 8}, {3, 3}, kDataType32f, 2, &size), kStsNumChannelsErr);

  Plane src(8, 8), dst(8, 8);
  FillRandom(src, 1);
  const std::vector<float> before = dst.data;
  BoxRun run;
  // Each of these border codes is refused with kStsBorderErr.
  for (int32_t border : {2, 4, 5, 7, -1})
    EXPECT_EQ(run(src.At(0, 0), src.Step(), dst.At(0, 0), dst.Step(), src.Size(), {3, 3}, border), kStsBorderErr);
  // A zero source step is refused.
  EXPECT_EQ(run(src.At(0, 0), 0, dst.At(0, 0), dst.Step(), src.Size(), {3, 3}, kBorderReplicate), kStsStepErr);
  EXPECT_EQ(FilterBoxBorder32f(src.At(0, 0), src.Step(), dst.At(0, 0), dst.Step(), src.Size(), {3, 3},
                               kBorderReplicate, 0.0f, nullptr),
            kStsNullPtrErr);
  // None of the refused calls may touch dst.
  EXPECT_EQ(dst.data, before);
}

// The convolutions' scalar twin: tap 0 first, one rounding per operation.
float ConvTwin(const std::vector<float>& k, int32_t anchor, auto sample) {
  float a = k[0] * sample(-anchor);
  for (size_t i = 1; i < k.size(); ++i) a += k[i] * sample(int32_t(i) - anchor);
  return a;
}

TEST(PrimsConvolution, RowAndColumnMatchTheTwinOnEveryPathAndReadAroundTheRegion) {
  for (int32_t taps : {1, 2, 5, 9}) {
    std::vector<float> k(static_cast<size_t>(taps));
    // Taps run 0.1, 0.47, 0.84 and so on; a reversed kernel would therefore give different
    // results.
    for (int32_t i = 0; i < taps; ++i) k[size_t(i)] = 0.1f + 0.37f * float(i);  // asymmetric on purpose
    const int32_t anchor = taps / 3;
    for (int32_t w : {1, 7, 16, 37, 70}) {
      // A margin of taps samples holds the reads that fall outside the region, since the
      // convolutions read memory around it rather than applying a border rule.
      Plane src(w, 11, taps);
      FillRandom(src, uint32_t(w + taps), true);
      for (SimdPath path : Paths()) {
        PathGuard pg(path);
        Plane rows(w, 11), cols(w, 11);
        ASSERT_EQ(FilterRow32f(src.At(0, 0), src.Step(), rows.At(0, 0), rows.Step(), src.Size(), k.data(), taps, anchor), 0);
        ASSERT_EQ(FilterColumn32f(src.At(0, 0), src.Step(), cols.At(0, 0), cols.Step(), src.Size(), k.data(), taps,
                                  anchor),
                  0);
        for (int32_t y = 0; y < 11; ++y)
          for (int32_t x = 0; x < w; ++x) {
            ASSERT_EQ(rows(x, y), ConvTwin(k, anchor, [&](int32_t d) { return src(x + d, y); })) << x << "," << y;
            ASSERT_EQ(cols(x, y), ConvTwin(k, anchor, [&](int32_t d) { return src(x, y + d); })) << x << "," << y;
          }
        ExpectMarginsUntouched(rows);
        ExpectMarginsUntouched(cols);
      }
    }
  }
}

TEST(PrimsConvolution, RefusesKernelSizeAndAnchorOutsideIt) {
  Plane src(4, 4), dst(4, 4);
  const float k[3] = {1, 2, 3};
  EXPECT_EQ(FilterRow32f(src.At(0, 0), src.Step(), dst.At(0, 0), dst.Step(), src.Size(), k, 0, 0), kStsMaskSizeErr);
  EXPECT_EQ(FilterRow32f(src.At(0, 0), src.Step(), dst.At(0, 0), dst.Step(), src.Size(), k, 3, 3), kStsAnchorErr);
  EXPECT_EQ(FilterColumn32f(src.At(0, 0), src.Step(), dst.At(0, 0), dst.Step(), src.Size(), k, 3, -1), kStsAnchorErr);
  EXPECT_EQ(FilterColumn32f(src.At(0, 0), src.Step(), dst.At(0, 0), dst.Step(), src.Size(), nullptr, 3, 1),
            kStsNullPtrErr);
}

TEST(PrimsBorders, CopyAndInPlaceReplicateTheNearestPixel) {
  Plane src(5, 3);
  FillRandom(src, 3);
  // The 5x3 source sits at (3,2) inside 11x8: 3 columns either side, 2 rows above and 3 rows
  // below.
  const int32_t top = 2, left = 3;
  Plane dst(11, 8), inPlace(11, 8);
  ASSERT_EQ(CopyReplicateBorder32f(src.At(0, 0), src.Step(), src.Size(), dst.At(0, 0), dst.Step(), dst.Size(), top, left), 0);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) inPlace(x + left, y + top) = src(x, y);
  // The in-place form gets a pointer to the source's corner inside the large plane and fills
  // everything around it.
  ASSERT_EQ(CopyReplicateBorderInPlace32f(inPlace.At(left, top), inPlace.Step(), src.Size(), inPlace.Size(), top, left), 0);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 11; ++x) {
      // The expected value is the nearest source pixel, found by clamping each axis into the
      // source.
      const float want = src(std::clamp(x - left, 0, 4), std::clamp(y - top, 0, 2));
      ASSERT_EQ(dst(x, y), want) << x << "," << y;
      ASSERT_EQ(inPlace(x, y), want) << x << "," << y;
    }
  ExpectMarginsUntouched(dst);
  ExpectMarginsUntouched(inPlace);
  // A destination too small for the source and its offsets is refused.
  EXPECT_EQ(CopyReplicateBorder32f(src.At(0, 0), src.Step(), src.Size(), dst.At(0, 0), dst.Step(), {7, 8}, 2, 3),
            kStsSizeErr);
  EXPECT_EQ(CopyReplicateBorder32f(src.At(0, 0), src.Step(), src.Size(), dst.At(0, 0), dst.Step(), dst.Size(), -1, 0),
            kStsSizeErr);
}

TEST(PrimsTranspose, SwapsRowsAndColumnsAcrossTileEdges) {
  // The sizes include ones that are not multiples of any small tile. dst is height by width, so
  // dst(y, x) mirrors src(x, y).
  for (PlaneSize size : {PlaneSize{1, 1}, PlaneSize{3, 2}, PlaneSize{33, 70}, PlaneSize{100, 31}}) {
    Plane src(size.width, size.height), dst(size.height, size.width);
    FillRandom(src, uint32_t(size.width));
    ASSERT_EQ(Transpose32f(src.At(0, 0), src.Step(), dst.At(0, 0), dst.Step(), size), 0);
    for (int32_t y = 0; y < size.height; ++y)
      for (int32_t x = 0; x < size.width; ++x) ASSERT_EQ(dst(y, x), src(x, y));
    ExpectMarginsUntouched(dst);
  }
}

TEST(PrimsVector, FlipReversesInPlace) {
  std::vector<float> v = {1, 2, 3, 4, 5};
  ASSERT_EQ(Flip32f_I(v.data(), 5), 0);
  EXPECT_EQ(v, (std::vector<float>{5, 4, 3, 2, 1}));
  EXPECT_EQ(Flip32f_I(v.data(), 0), kStsSizeErr);
  EXPECT_EQ(Flip32f_I(nullptr, 3), kStsNullPtrErr);
}

TEST(PrimsIir, TransposedDirectFormInDoubleCarriesItsDelayLine) {
  const double taps[8] = {0.5, 0.25, -0.125, 0.0625, 2.0, -0.4, 0.3, -0.1};  // a0 = 2: divided out
  int32_t size = 0;
  ASSERT_EQ(IirGetStateSize64f32f(kIirOrder3, &size), 0);
  std::vector<uint8_t> state(static_cast<size_t>(size));
  const double delay[3] = {0.1, -0.2, 0.3};
  ASSERT_EQ(IirInit64f32f(state.data(), taps, kIirOrder3, delay), 0);
  std::vector<float> x = {1.0f, 0.5f, -0.25f, 2.0f, 0.0f, 0.75f};
  std::vector<float> expect(x.size());
  double b[4], a[4], d[3] = {0.1, -0.2, 0.3};
  for (int i = 0; i < 4; ++i) b[i] = taps[i] / 2.0, a[i] = taps[4 + i] / 2.0;
  // Transposed direct form II in double: the output uses the first delay, and each delay is then
  // rebuilt from the next one. The parentheses mirror the order the primitive is expected to use.
  for (size_t n = 0; n < x.size(); ++n) {
    const double in = x[n];
    const double y = b[0] * in + d[0];
    d[0] = (b[1] * in - a[1] * y) + d[1];
    d[1] = (b[2] * in - a[2] * y) + d[2];
    d[2] = b[3] * in - a[3] * y;
    expect[n] = float(y);
  }
  // Two pieces give what one call gives.
  ASSERT_EQ(Iir64f32f_I(x.data(), 2, state.data()), 0);
  ASSERT_EQ(Iir64f32f_I(x.data() + 2, 4, state.data()), 0);
  EXPECT_EQ(x, expect);

  // A zero leading denominator tap is refused as a division by zero.
  const double zeroA0[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(IirInit64f32f(state.data(), zeroA0, kIirOrder3, nullptr), kStsDivByZeroErr);
  EXPECT_EQ(IirInit64f32f(state.data(), taps, 2, nullptr), kStsBadArgErr);
  std::vector<uint8_t> blank(static_cast<size_t>(size), 0);
  // A zeroed state that never went through IirInit is refused by both the filter and the
  // delay-line setter.
  EXPECT_EQ(Iir64f32f_I(x.data(), 3, blank.data()), kStsContextMatchErr);
  EXPECT_EQ(IirSetDelayLine64f32f(blank.data(), nullptr), kStsContextMatchErr);
}

// The recursive Gaussian's twin: one column through the order-3 filter primitive forward, then
// reversed through it backward from the boundary values.
void TwinColumn(std::vector<float>& x, const RecursiveGaussianTaps& t) {
  // The forward pass computes y[n] = x[n] + a1 y[n-1] + a2 y[n-2] + a3 y[n-3]. Its delay line
  // starts as if the column had stayed at x[0] forever. The steady output for that is h = x[0] / s
  // with s = 1 - (a1 + a2 + a3), so the first delay is (a1 + a2 + a3) * h.
  const int32_t n = int32_t(x.size());
  int32_t size = 0;
  IirGetStateSize64f32f(kIirOrder3, &size);
  std::vector<uint8_t> forward(static_cast<size_t>(size)), backward(static_cast<size_t>(size));
  const double fTaps[8] = {1.0, 0.0, 0.0, 0.0, 1.0, -t.a1, -t.a2, -t.a3};
  const double bTaps[8] = {t.b2, 0.0, 0.0, 0.0, 1.0, -t.a1, -t.a2, -t.a3};
  const double h = x[0] / t.s;
  const double start[3] = {(t.a1 + t.a2 + t.a3) * h, (t.a2 + t.a3) * h, t.a3 * h};
  IirInit64f32f(forward.data(), fTaps, kIirOrder3, start);
  // The last input is read before the forward pass overwrites the column.
  const double xN = x[size_t(n - 1)];
  Iir64f32f_I(x.data(), n, forward.data());
  // After the flip, x[0], x[1] and x[2] are the last three forward outputs, newest first, and the
  // backward pass can run as a forward one.
  Flip32f_I(x.data(), n);
  const double uPlus = xN / t.s, vPlus = uPlus / t.s;
  const double d[3] = {x[0] - uPlus, x[1] - uPlus, x[2] - uPlus};
  double e[3];
  // The boundary matrix m is applied to how far those three outputs sit from the steady value
  // uPlus. The result gives e, the backward pass's first three outputs, scaled by b2.
  for (int i = 0; i < 3; ++i) e[i] = t.b2 * (((t.m[i][0] * d[0] + t.m[i][1] * d[1]) + t.m[i][2] * d[2]) + vPlus);
  // e[0] is written directly. The filter then starts at x + 1 with a delay line built as if its
  // previous outputs had been e[0], e[1] and e[2].
  x[0] = float(e[0]);
  const double end[3] = {(t.a1 * e[0] + t.a2 * e[1]) + t.a3 * e[2], t.a2 * e[0] + t.a3 * e[1], t.a3 * e[0]};
  IirInit64f32f(backward.data(), bTaps, kIirOrder3, end);
  Iir64f32f_I(x.data() + 1, n - 1, backward.data());
  // Flipping again restores top-to-bottom order.
  Flip32f_I(x.data(), n);
}

TEST(PrimsRecursiveGaussian, ColumnsMatchTheOrderThreeFilterBitForBitOnEveryPath) {
  // Coefficients of sigma 3 (any stable set serves; these are the filter's own).
  RecursiveGaussianTaps t{};
  // The matrix m below is arbitrary; only its use by both the twin and the filter matters.
  t.a1 = 1.69915, t.a2 = -1.01762, t.a3 = 0.216842;
  t.s = 1.0 - (t.a1 + t.a2 + t.a3);
  t.b2 = t.s * t.s;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t.m[i][j] = 0.1 * (i + 1) - 0.05 * j;
  for (PlaneSize size : {PlaneSize{1, 3}, PlaneSize{3, 5}, PlaneSize{7, 40}, PlaneSize{17, 9}, PlaneSize{70, 33}}) {
    Plane src(size.width, size.height);
    FillRandom(src, uint32_t(size.width * 3 + size.height));
    std::vector<float> want(size_t(size.width) * size.height);
    for (int32_t x = 0; x < size.width; ++x) {
      std::vector<float> col(static_cast<size_t>(size.height));
      for (int32_t y = 0; y < size.height; ++y) col[size_t(y)] = src(x, y);
      TwinColumn(col, t);
      for (int32_t y = 0; y < size.height; ++y) want[size_t(y) * size.width + x] = col[size_t(y)];
    }
    for (SimdPath path : Paths()) {
      PathGuard pg(path);
      Plane p = src;
      // Every column is filtered in place and must equal the twin bit for bit.
      ASSERT_EQ(RecursiveGaussianColumns32f_I(p.At(0, 0), p.Step(), p.Size(), &t), 0);
      for (int32_t y = 0; y < size.height; ++y)
        for (int32_t x = 0; x < size.width; ++x)
          ASSERT_EQ(p(x, y), want[size_t(y) * size.width + x]) << size.width << " at " << x << "," << y;
      ExpectMarginsUntouched(p);
    }
  }
  Plane small(4, 2);
  EXPECT_EQ(RecursiveGaussianColumns32f_I(small.At(0, 0), small.Step(), small.Size(), &t), kStsSizeErr);
  EXPECT_EQ(RecursiveGaussianColumns32f_I(small.At(0, 0), small.Step(), small.Size(), nullptr), kStsNullPtrErr);
}

}  // namespace
