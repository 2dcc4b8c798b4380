// Minimum, maximum, erosion and dilation against a naive scan of each window (exact, so bit
// for bit) on every vector path, border, thread count, in place or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "platform/prims/rank_filters.h"
#include "prims_planes.h"

namespace {

using namespace prims_test;


// The naive result over the element's positions (every position of a full rectangle).
float Naive(Plane& p, int32_t x, int32_t y, PlaneSize mask, const std::vector<uint8_t>& element, int32_t border,
            float value, bool max) {
  // The anchor is (side - 1) / 2, so a side of 4 anchors at 1 and the window covers x - 1 to x +
  // 2. Under a constant border, Mapped gives kOutside and the border value is taken instead. The
  // first enabled position seeds best, so no starting extreme is needed.
  const int32_t ax = (mask.width - 1) / 2, ay = (mask.height - 1) / 2;
  bool first = true;
  float best = 0.0f;
  for (int32_t i = 0; i < mask.height; ++i)
    for (int32_t j = 0; j < mask.width; ++j) {
      if (!element[size_t(i * mask.width + j)]) continue;
      const int32_t mx = Mapped(x - ax + j, p.width, border), my = Mapped(y - ay + i, p.height, border);
      const float v = mx == kOutside || my == kOutside ? value : p(mx, my);
      if (first || (max ? v > best : v < best)) best = v;
      first = false;
    }
  return best;
}

// Any nonzero status from the buffer query is returned before filtering.
IppStatus RunRect(Plane& src, Plane& dst, PlaneSize mask, int32_t border, float value, bool max) {
  int32_t size = 0;
  if (IppStatus st = FilterMinMaxGetBufferSize(src.Size(), mask, kDataType32f, 1, &size)) return st;
  std::vector<uint8_t> buffer(static_cast<size_t>(size));
  auto f = max ? FilterMaxBorder32f : FilterMinBorder32f;
  return f(src.At(0, 0), src.Step(), dst.At(0, 0), dst.Step(), src.Size(), mask, border, value, buffer.data());
}

// The element must go through MorphologyInit into the spec before erosion or dilation can use it;
// the first nonzero status is returned.
IppStatus RunMorph(Plane& src, Plane& dst, PlaneSize mask, const std::vector<uint8_t>& element, int32_t border,
                   float value, bool max) {
  int32_t specSize = 0, bufferSize = 0;
  if (IppStatus st = MorphologyGetSize(src.Size(), mask, kDataType32f, 1, &specSize, &bufferSize)) return st;
  std::vector<uint8_t> spec(static_cast<size_t>(specSize)), buffer(static_cast<size_t>(bufferSize));
  if (IppStatus st = MorphologyInit(src.Size(), element.data(), mask, kDataType32f, 1, spec.data())) return st;
  auto f = max ? DilateBorder32f : ErodeBorder32f;
  return f(src.At(0, 0), src.Step(), dst.At(0, 0), dst.Step(), src.Size(), border, value, spec.data(), buffer.data());
}

struct Case {
  int32_t w, h;
  PlaneSize mask;
  int32_t border;
};
// The cases include a 1 by 1 plane, an 11 by 11 mask over a 3 by 4 plane, a 1 by 1 mask, and
// kBorderInMem, which reads the source's margins.
const Case kCases[] = {
    {1, 1, {3, 3}, kBorderReplicate}, {7, 5, {5, 3}, kBorderReplicate}, {17, 9, {3, 7}, kBorderConst},
    {33, 20, {5, 5}, kBorderMirror},  {40, 13, {9, 9}, kBorderReplicate}, {3, 4, {11, 11}, kBorderReplicate},
    {65, 6, {7, 7}, kBorderInMem},    {2, 30, {1, 21}, kBorderReplicate}, {9, 3, {1, 1}, kBorderConst},
};

TEST(PrimsRankFilters, RectangleMatchesTheNaiveScanOnEveryBorderAndPath) {
  for (const Case& c : kCases) {
    // The margin is at least the mask side, so kBorderInMem reads stay inside the plane's data.
    // FillRandom fills those margins, so the naive scan reads the same values.
    const int32_t margin = std::max(c.mask.width, c.mask.height);
    Plane src(c.w, c.h, margin);
    FillRandom(src, uint32_t(c.w * 17 + c.h), true);
    const std::vector<uint8_t> full(size_t(c.mask.width) * c.mask.height, 1);
    for (bool max : {false, true})
      for (SimdPath path : Paths()) {
        PathGuard pg(path);
        // Fresh planes for each path keep sentinel margins, so a stray write by any path shows.
        Plane rect(c.w, c.h), morph(c.w, c.h);
        ASSERT_EQ(RunRect(src, rect, c.mask, c.border, 0.5f, max), 0);
        ASSERT_EQ(RunMorph(src, morph, c.mask, full, c.border, 0.5f, max), 0);
        for (int32_t y = 0; y < c.h; ++y)
          for (int32_t x = 0; x < c.w; ++x) {
            const float want = Naive(src, x, y, c.mask, full, c.border, 0.5f, max);
            ASSERT_EQ(rect(x, y), want) << c.w << "x" << c.h << " at " << x << "," << y << " max " << max;
            ASSERT_EQ(morph(x, y), want) << c.w << "x" << c.h << " at " << x << "," << y << " max " << max;
          }
        ExpectMarginsUntouched(rect);
        ExpectMarginsUntouched(morph);
      }
  }
}

TEST(PrimsRankFilters, ElementTakesOnlyItsNonZeroPositions) {
  std::mt19937 rng(5);
  for (const Case& c : kCases) {
    std::vector<uint8_t> element(size_t(c.mask.width) * c.mask.height);
    // About a third of the positions are zero, and the rest take values from 1 to 255, which shows
    // that any nonzero value counts as part of the element.
    for (auto& e : element) e = rng() % 3 == 0 ? 0 : uint8_t(rng() % 255 + 1);
    element[element.size() / 2] = 0;  // the centre itself may stay out
    // MorphologyInit refuses an all-zero element (see the bad-argument test), so at least one
    // position is kept.
    if (std::none_of(element.begin(), element.end(), [](uint8_t v) { return v != 0; })) element[0] = 1;
    const int32_t margin = std::max(c.mask.width, c.mask.height);
    Plane src(c.w, c.h, margin);
    FillRandom(src, uint32_t(c.w + c.h), true);
    for (bool max : {false, true})
      for (SimdPath path : Paths()) {
        PathGuard pg(path);
        Plane dst(c.w, c.h);
        ASSERT_EQ(RunMorph(src, dst, c.mask, element, c.border, 0.25f, max), 0);
        for (int32_t y = 0; y < c.h; ++y)
          for (int32_t x = 0; x < c.w; ++x)
            ASSERT_EQ(dst(x, y), Naive(src, x, y, c.mask, element, c.border, 0.25f, max)) << x << "," << y;
        ExpectMarginsUntouched(dst);
      }
  }
}

// Even sides, anchored at (side - 1) / 2, on every border, vector path and thread count, in
// place or not: the whole element, a diagonal, and a lone corner position on either side.
TEST(PrimsRankFilters, EvenSidedElementsMatchTheNaiveScan) {
  const PlaneSize masks[] = {{2, 2}, {4, 4}, {2, 4}, {4, 3}, {1, 2}};
  for (PlaneSize mask : masks) {
    for (int kind = 0; kind < 3; ++kind) {
      // The whole element, its diagonal, its last position alone.
      std::vector<uint8_t> element(size_t(mask.width) * mask.height, kind == 0 ? 1 : 0);
      // For a 4 by 3 mask, this sets positions (0,0), (1,1) and (2,2).
      for (int32_t i = 0; kind == 1 && i < std::min(mask.width, mask.height); ++i) element[size_t(i * mask.width + i)] = 1;
      if (kind == 2) element[element.size() - 1] = 1;
      for (int32_t border : {kBorderReplicate, kBorderMirror, kBorderConst, kBorderInMem}) {
        Plane src(37, 150, 4);
        FillRandom(src, uint32_t(mask.width * 10 + mask.height), true);
        for (bool max : {false, true})
          for (SimdPath path : Paths())
            for (int threads : {1, 8}) {
              PathGuard pg(path);
              ThreadsGuard tg(threads);
              // The copy includes the margins. Only the three borders other than kBorderInMem are
              // run and checked in place.
              Plane dst(37, 150), inPlace = src;
              ASSERT_EQ(RunMorph(src, dst, mask, element, border, 0.25f, max), 0);
              if (border != kBorderInMem) {
                ASSERT_EQ(RunMorph(inPlace, inPlace, mask, element, border, 0.25f, max), 0);
              }
              for (int32_t y = 0; y < 150; ++y)
                for (int32_t x = 0; x < 37; ++x) {
                  const float want = Naive(src, x, y, mask, element, border, 0.25f, max);
                  ASSERT_EQ(dst(x, y), want) << mask.width << "x" << mask.height << " border " << border << " at "
                                             << x << "," << y;
                  if (border != kBorderInMem) {
                    ASSERT_EQ(inPlace(x, y), want) << "in place";
                  }
                }
              ExpectMarginsUntouched(dst);
            }
      }
    }
  }
}

// The planes have no margin but a stride of 705, so whole data vectors, padding included, are
// compared. The 8-thread runs are also in place, against the one-thread results.
TEST(PrimsRankFilters, StripesAndInPlaceGiveTheOneThreadResult) {
  const std::vector<uint8_t> cross = {0, 1, 0, 1, 1, 1, 0, 1, 0};
  for (int32_t border : {kBorderReplicate, kBorderMirror}) {
    Plane src(700, 1600, 0), oneRect(700, 1600, 0), oneMorph(700, 1600, 0);
    FillRandom(src, uint32_t(border));
    {
      ThreadsGuard tg(1);
      ASSERT_EQ(RunRect(src, oneRect, {7, 9}, border, 0.0f, false), 0);
      ASSERT_EQ(RunMorph(src, oneMorph, {3, 3}, cross, border, 0.0f, true), 0);
    }
    ThreadsGuard tg(8);
    Plane rect = src, morph = src;
    ASSERT_EQ(RunRect(rect, rect, {7, 9}, border, 0.0f, false), 0);
    ASSERT_EQ(RunMorph(morph, morph, {3, 3}, cross, border, 0.0f, true), 0);
    EXPECT_EQ(rect.data, oneRect.data) << border;
    EXPECT_EQ(morph.data, oneMorph.data) << border;
  }
}

TEST(PrimsRankFilters, RefusesBadArgumentsAndWritesNothing) {
  int32_t a = 0, b = 0;
  // The minimum and maximum rectangle refuses all three masks. Morphology accepts only the even
  // width of 2.
  for (PlaneSize mask : {PlaneSize{0, 3}, PlaneSize{2, 3}, PlaneSize{3, -3}}) {
    EXPECT_EQ(FilterMinMaxGetBufferSize({8, 8}, mask, kDataType32f, 1, &a), kStsMaskSizeErr);
    // An element may have even sides; a rectangle of the minimum and maximum may not.
    EXPECT_EQ(MorphologyGetSize({8, 8}, mask, kDataType32f, 1, &a, &b), mask.width == 2 ? 0 : kStsMaskSizeErr);
  }
  // A data type of 1 is refused with kStsDataTypeErr.
  EXPECT_EQ(MorphologyGetSize({8, 8}, {3, 3}, 1, 1, &a, &b), kStsDataTypeErr);
  ASSERT_EQ(MorphologyGetSize({8, 8}, {3, 3}, kDataType32f, 1, &a, &b), 0);
  std::vector<uint8_t> spec(static_cast<size_t>(a), 0), buffer(static_cast<size_t>(b));
  const std::vector<uint8_t> empty(9, 0);
  EXPECT_EQ(MorphologyInit({8, 8}, empty.data(), {3, 3}, kDataType32f, 1, spec.data()), kStsBadArgErr);
  EXPECT_EQ(MorphologyInit({8, 8}, nullptr, {3, 3}, kDataType32f, 1, spec.data()), kStsNullPtrErr);
  Plane src(8, 8), dst(8, 8);
  // Every refused call below must leave dst unchanged, which the check at the end confirms.
  const std::vector<float> before = dst.data;
  // A set-up block that was never set up.
  EXPECT_EQ(ErodeBorder32f(src.At(0, 0), src.Step(), dst.At(0, 0), dst.Step(), src.Size(), kBorderReplicate, 0.0f,
                           spec.data(), buffer.data()),
            kStsContextMatchErr);
  const std::vector<uint8_t> one(9, 1);
  ASSERT_EQ(MorphologyInit({8, 8}, one.data(), {3, 3}, kDataType32f, 1, spec.data()), 0);
  // A width of 9 against a spec set up for 8 gives kStsSizeErr.
  EXPECT_EQ(ErodeBorder32f(src.At(0, 0), src.Step(), dst.At(0, 0), dst.Step(), {9, 8}, kBorderReplicate, 0.0f,
                           spec.data(), buffer.data()),
            kStsSizeErr);
  // A border value of 2 is refused with kStsBorderErr.
  EXPECT_EQ(DilateBorder32f(src.At(0, 0), src.Step(), dst.At(0, 0), dst.Step(), src.Size(), 2, 0.0f, spec.data(),
                            buffer.data()),
            kStsBorderErr);
  // A null work buffer gives kStsNullPtrErr.
  EXPECT_EQ(FilterMaxBorder32f(src.At(0, 0), src.Step(), dst.At(0, 0), dst.Step(), src.Size(), {3, 3},
                               kBorderReplicate, 0.0f, nullptr),
            kStsNullPtrErr);
  EXPECT_EQ(dst.data, before);
}

}  // namespace
