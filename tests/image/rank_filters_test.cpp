// Rank and morphological filters of the image library: minimum and maximum over squares,
// erosion and dilation with an element (with and without the border), and the local-range
// filter, against naive scans and the formula of its envelopes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "filled_image.h"
#include "platform/prims/memory.h"

namespace {

// Reads with coordinates clamped to the nearest edge pixel, so the reference scans get a
// replicated border: At(img, c, -3, y) reads column 0.
float At(const KxImage& img, int c, int x, int y) {
  return img.Row(c, std::clamp(y, 0, img.height - 1))[std::clamp(x, 0, img.width - 1)];
}

// The window is (2r + 1) squared. At r = 20 it spans more than the whole 29 x 17 plane, which
// exercises clamping on every side.
TEST(MinMaxFilter, SquareWithReplicatedEdgesOnEveryPlane) {
  const KxImage src = NoiseImage(29, 17, 3);
  for (int r : {0, 1, 3, 20}) {
    KxImage mn, mx;
    mn.MinFilter(src, r);
    mx.MaxFilter(src, r);
    for (int c = 0; c < 3; ++c)
      for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 29; ++x) {
          float lo = At(src, c, x, y), hi = lo;
          for (int j = -r; j <= r; ++j)
            for (int i = -r; i <= r; ++i) {
              lo = std::min(lo, At(src, c, x + i, y + j));
              hi = std::max(hi, At(src, c, x + i, y + j));
            }
          ASSERT_EQ(mn.Row(c, y)[x], lo) << r;
          ASSERT_EQ(mx.Row(c, y)[x], hi) << r;
        }
    // A radius of 0 must reproduce the source bit for bit.
    if (r == 0) {
      EXPECT_TRUE(SameBits(mn, src));
      EXPECT_TRUE(SameBits(mx, src));
    }
  }
  KxImage kept = FlatImage(29, 17, 0.5f);
  // A negative radius writes nothing, so the destination keeps its 0.5.
  kept.MinFilter(src, -1);
  EXPECT_TRUE(AllEqual(kept, 0.5f));
}

TEST(ErodeDilate, OneByteElementCopiesPlaneZeroOrEveryPlaneWithTheBorder) {
  const KxImage src = NoiseImage(13, 9, 2);
  const uint8_t one = 1;
  KxImage plain = Filled(13, 9, 2, [](int, int, int) { return -1.0f; });
  // A 1 x 1 element of value 1 copies. With border flag 0 only plane 0 is written, which the -1
  // fill of plane 1 makes visible.
  plain.Erode(src, &one, 1, 0);
  KxImage bordered;
  // With the border flag set, the empty destination is sized like the source and every plane is
  // filled.
  bordered.Erode(src, &one, 1, 1);
  EXPECT_TRUE(SameBits(bordered, src));
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 13; ++x) {
      ASSERT_EQ(plain.Row(0, y)[x], src.Row(0, y)[x]);
      ASSERT_EQ(plain.Row(1, y)[x], -1.0f);  // only plane 0 without the border
    }
}

TEST(ErodeDilate, ElementPositionsBorderOrMemoryAround) {
  const uint8_t cross[9] = {0, 1, 0, 1, 1, 1, 0, 1, 0};
  KxImage parent = NoiseImage(20, 14, 1);
  // The 1-pixel inset gives the flag-0 call real pixels to read just outside the view, so that
  // result can differ from the replicated one at the edges.
  KxImage view = parent.InsetView(1);
  KxImage withBorder, fromMemory;
  withBorder.Dilate(view, cross, 3, 1);
  fromMemory.Dilate(view, cross, 3, 0);
  for (int y = 0; y < view.height; ++y)
    for (int x = 0; x < view.width; ++x) {
      float b = -1.0f, m = -1.0f;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
          if (!cross[(j + 1) * 3 + i + 1]) continue;
          b = std::max(b, At(view, 0, x + i, y + j));
          m = std::max(m, parent.Row(0, y + 1 + j)[x + 1 + i]);
        }
      ASSERT_EQ(withBorder.Row(0, y)[x], b) << x << "," << y;
      ASSERT_EQ(fromMemory.Row(0, y)[x], m) << x << "," << y;
    }
}

// An even side anchors the element at (side - 1) / 2: one more position right and below the
// pixel than left and above it.
TEST(ErodeDilate, EvenSidesAnchorAtTheUpperLeftOfTheMiddle) {
  struct Case {
    int side;
    bool diagonal;
  };
  const Case cases[] = {{2, false}, {2, true}, {4, false}, {4, true}};
  const int margin = 2;
  for (const Case& c : cases) {
    std::vector<uint8_t> element(size_t(c.side * c.side), c.diagonal ? 0 : 1);
    if (c.diagonal) {
      for (int i = 0; i < c.side; ++i) element[size_t(i * c.side + i)] = 1;
    }
    // For side 2, a = 0, so the element covers the pixel and one position right and below. For
    // side 4, a = 1, so it covers 1 left and above and 2 right and below.
    const int a = (c.side - 1) / 2;
    const KxImage parent = NoiseImage(23 + 2 * margin, 15 + 2 * margin, 2);
    // InsetView is called on a non-const image; parent itself is not modified here.
    const KxImage view = const_cast<KxImage&>(parent).InsetView(margin);
    for (bool max : {false, true}) {
      for (uint8_t withBorder : {0, 1}) {
        KxImage d = Filled(23, 15, 2, [](int, int, int) { return -1.0f; });
        if (max) {
          d.Dilate(view, element.data(), c.side, withBorder);
        } else {
          d.Erode(view, element.data(), c.side, withBorder);
        }
        for (int p = 0; p < 2; ++p)
          for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 23; ++x) {
              // Without the border flag plane 1 is never written, so -1 is what it must still
              // hold.
              float want = -1.0f;  // plane 1 stays as it was without the border
              if (withBorder || p == 0) {
                bool first = true;
                for (int j = 0; j < c.side; ++j)
                  for (int i = 0; i < c.side; ++i) {
                    if (!element[size_t(j * c.side + i)]) continue;
                    const int sx = x - a + i, sy = y - a + j;
                    const float v = withBorder ? At(view, p, sx, sy) : parent.Row(p, sy + margin)[sx + margin];
                    // The first set position seeds the extreme, then each later one replaces it
                    // only if it is lower (erode) or higher (dilate).
                    if (first || (max ? v > want : v < want)) want = v;
                    first = false;
                  }
              }
              ASSERT_EQ(d.Row(p, y)[x], want) << "side " << c.side << (c.diagonal ? " diagonal" : " full")
                                              << (max ? " dilate" : " erode") << " border " << int(withBorder)
                                              << " plane " << p << " at " << x << "," << y;
            }
      }
    }
  }
}

TEST(ErodeDilate, RefusedSetUpThrowsWithTheBorderAndWritesNothingWithout) {
  const KxImage src = NoiseImage(8, 8, 1);
  const uint8_t zeros[9] = {};
  const uint8_t ones[4] = {1, 1, 1, 1};
  KxImage d = FlatImage(8, 8, 0.5f);
  // With the border flag, an all-zero element or a side of 0 throws IppStatus. Without it, the
  // same calls return silently and leave d as it was.
  EXPECT_THROW(d.Erode(src, zeros, 3, 1), IppStatus);
  EXPECT_THROW(d.Dilate(src, ones, 0, 1), IppStatus);
  d.Erode(src, zeros, 3, 0);
  d.Dilate(src, ones, 0, 0);
  EXPECT_TRUE(AllEqual(d, 0.5f));
}

TEST(RankFilters, WorkMemoryThatCannotBeHadIsNoMemory) {
  const KxImage src = NoiseImage(16, 16, 1);
  const uint8_t cross[9] = {0, 1, 0, 1, 1, 1, 0, 1, 0};
  // k selects which allocation fails: the first or the second one that Erode or Dilate makes.
  // MinFilter fails on its first.
  for (int k : {1, 2}) {
    KxImage d = FlatImage(16, 16, 0.0f);
    PrimsFailAllocationAt(1);
    EXPECT_THROW(d.MinFilter(src, 2), NO_MEMORY_ERROR);
    PrimsFailAllocationAt(k);
    EXPECT_THROW(d.Erode(src, cross, 3, 1), NO_MEMORY_ERROR) << k;
    PrimsFailAllocationAt(k);
    EXPECT_THROW(d.Dilate(src, cross, 3, 0), NO_MEMORY_ERROR) << k;
    // Disarms the injected failure before the next iteration allocates its destination.
    PrimsFailAllocationAt(0);
  }
}

TEST(LocalRangeFilter, InsetResultAndFlatPlanes) {
  for (uint8_t overlay : {0, 1}) {
    for (float c : {0.2f, 0.5f, 0.9f}) {
      const KxImage flat = Filled(40, 30, 2, [c](int, int, int) { return c; });
      KxImage d;
      d.LocalRangeFilter(flat, 5, overlay);
      // The output is inset by r on each side for the envelopes, plus 4 more for the smoothing: 40
      // - 10 - 8 = 22 and 30 - 10 - 8 = 12.
      ASSERT_EQ(d.width, 22);
      ASSERT_EQ(d.height, 12);
      ASSERT_EQ(d.channels, 2);
      for (int p = 0; p < 2; ++p)
        for (int y = 0; y < 12; ++y)
          for (int x = 0; x < 22; ++x) ASSERT_NEAR(d.Row(p, y)[x], c, 2e-6) << int(overlay) << " " << c;
    }
  }
}

TEST(LocalRangeFilter, EnvelopesSmoothedAndCombinedOnEveryPlane) {
  const int r = 3;
  const KxImage src = NoiseImage(41, 33, 2);
  KxImage d;
  d.LocalRangeFilter(src, r, 0);
  // The envelopes by naive scans of the inset area, smoothed by the library's recursive
  // Gaussian; the combination in double.
  const int w = 41 - 2 * r, h = 33 - 2 * r;
  // m receives each inset pixel's maximum over its (2r + 1)-square window, and e its minimum.
  KxImage m(w, h, 2), e(w, h, 2);
  for (int c = 0; c < 2; ++c)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float hi = -1.0f, lo = 2.0f;
        for (int j = -r; j <= r; ++j)
          for (int i = -r; i <= r; ++i) {
            const float v = src.Row(c, y + r + j)[x + r + i];
            hi = std::max(hi, v);
            lo = std::min(lo, v);
          }
        m.Row(c, y)[x] = hi;
        e.Row(c, y)[x] = lo;
      }
  // The sigma is computed in float as 0.7 x r, then widened to double, so it matches 2.1 as a
  // float rather than as an exact double.
  m.RecursiveGaussian(m, double(0.7f * r));
  e.RecursiveGaussian(e, double(0.7f * r));
  ASSERT_EQ(d.width, w - 8);
  for (int c = 0; c < 2; ++c)
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x) {
        // Result (x, y) lines up with inset-area pixel (x + 4, y + 4), which is source pixel (x +
        // r + 4, y + r + 4).
        const double s = src.Row(c, y + r + 4)[x + r + 4];
        const double mm = m.Row(c, y + 4)[x + 4], ee = e.Row(c, y + 4)[x + 4];
        ASSERT_NEAR(d.Row(c, y)[x], (s - ee) + (1.0 - (mm - ee)) * s, 1e-6) << c << " " << x << "," << y;
      }
}

}  // namespace
