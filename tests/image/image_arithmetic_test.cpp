/*
 * Checks KxImage's per-pixel arithmetic bit for bit against plain scalar formulas. The main test
 * runs each operation on an offset region view and then compares every pixel of the parent: pixels
 * inside the region must equal the reference applied to their old value and the matching pixel of
 * a second view, and pixels outside must be unchanged. The other tests fix the edge rules: a zero
 * divisor is refused, AutoLevels uses plane 0's range, bad clamp bounds are refused, and plane
 * counts follow the operands. They also check a source that is its own destination, and allocation
 * failures, counted through the memory prims.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "image/KxImage.h"
#include "image/filled_image.h"
#include "platform/prims/maths.h"
#include "platform/prims/memory.h"

namespace {

// Deterministic pattern that differs by channel, column and row. Its range is about -2.5 to 3.5,
// so Log and Sqrt also receive negative inputs and produce NaN.
float Wave(int c, int x, int y) { return std::sin(float(c * 97 + y * 31 + x) * 0.37f) * 3.0f + 0.5f; }

template <class F>
void ExpectPixels(const KxImage& img, F expected, const std::string& what) {
  for (int c = 0; c < img.ChannelCount(); ++c)
    for (int y = 0; y < img.Height(); ++y)
      for (int x = 0; x < img.Width(); ++x) {
        const float want = expected(c, x, y);
        const float got = img.Row(c, y)[x];
        // Because NaN never equals NaN, two NaNs are accepted as a match explicitly. Without this,
        // every Log or Sqrt of a negative Wave pixel would fail.
        if (!(got == want || (std::isnan(got) && std::isnan(want)))) {
          ADD_FAILURE() << what << ": channel " << c << " at " << x << "," << y << ": " << got << " vs " << want;
          // Stops at the first mismatch so that a broken operation reports one line rather than
          // one line per pixel.
          return;
        }
      }
}

// Views with offsets exercise unaligned rows and a row step wider than the row; the parent's
// pixels around the region must stay as they were.
TEST(ImageArithmetic, OperationsOnRegionViewsMatchTheScalarReference) {
  // Pairs a call on the view with its scalar reference. p is the destination pixel's old value and
  // o is the matching pixel of the other view; operations that ignore one of them leave it
  // unnamed.
  struct Op {
    std::string name;
    std::function<void(KxImage& self, const KxImage& other)> run;
    std::function<float(float p, float o)> ref;
  };
  // Threshold bounds are strict in these references. ThresholdInPlace(0, -1, 1, 5) maps -0.3 to -1
  // and 1.2 to 5, and leaves 0 and 1 as they are.
  const std::vector<Op> ops = {
      {"AddConstant", [](KxImage& s, const KxImage&) { s.AddConstant(0.25f); }, [](float p, float) { return p + 0.25f; }},
      {"SubtractConstant", [](KxImage& s, const KxImage&) { s.SubtractConstant(0.25f); },
       [](float p, float) { return p - 0.25f; }},
      {"MultiplyByConstant", [](KxImage& s, const KxImage&) { s.MultiplyByConstant(1.7f); },
       [](float p, float) { return p * 1.7f; }},
      {"DivideByConstant", [](KxImage& s, const KxImage&) { s.DivideByConstant(255.0f); },
       [](float p, float) { return p / 255.0f; }},
      {"ExpInPlace", [](KxImage& s, const KxImage&) { s.ExpInPlace(); }, [](float p, float) { return kx::prims::Expf(p); }},
      {"LogInPlace", [](KxImage& s, const KxImage&) { s.LogInPlace(); }, [](float p, float) { return kx::prims::Logf(p); }},
      {"AbsInPlace", [](KxImage& s, const KxImage&) { s.AbsInPlace(); }, [](float p, float) { return std::fabs(p); }},
      {"SqrtInPlace", [](KxImage& s, const KxImage&) { s.SqrtInPlace(); }, [](float p, float) { return std::sqrt(p); }},
      {"ThresholdInPlace", [](KxImage& s, const KxImage&) { s.ThresholdInPlace(0.0f, -1.0f, 1.0f, 5.0f); },
       [](float p, float) { return p < 0.0f ? -1.0f : p > 1.0f ? 5.0f : p; }},
      {"ClampToRange", [](KxImage& s, const KxImage&) { s.ClampToRange(1.0f); },
       [](float p, float) { return p < 0.0f ? 0.0f : p > 1.0f ? 1.0f : p; }},
      {"CopyFrom", [](KxImage& s, const KxImage& o) { s.CopyFrom(o); }, [](float, float o) { return o; }},
      {"LogFrom", [](KxImage& s, const KxImage& o) { s.LogFrom(o); }, [](float, float o) { return kx::prims::Logf(o); }},
      {"AbsFrom", [](KxImage& s, const KxImage& o) { s.AbsFrom(o); }, [](float, float o) { return std::fabs(o); }},
      {"SqrtFrom", [](KxImage& s, const KxImage& o) { s.SqrtFrom(o); }, [](float, float o) { return std::sqrt(o); }},
      {"ThresholdAboveFrom", [](KxImage& s, const KxImage& o) { s.ThresholdAboveFrom(o, 1.0f); },
       [](float, float o) { return o > 1.0f ? 1.0f : o; }},
      {"ThresholdBelowFrom", [](KxImage& s, const KxImage& o) { s.ThresholdBelowFrom(o, 1.0f); },
       [](float, float o) { return o < 1.0f ? 1.0f : o; }},
      {"ThresholdFrom", [](KxImage& s, const KxImage& o) { s.ThresholdFrom(o, 0.0f, 9.0f, 2.0f, -9.0f); },
       [](float, float o) { return o < 0.0f ? 9.0f : o > 2.0f ? -9.0f : o; }},
      {"AddImage", [](KxImage& s, const KxImage& o) { s.AddImage(o); }, [](float p, float o) { return p + o; }},
      {"SubtractImage", [](KxImage& s, const KxImage& o) { s.SubtractImage(o); }, [](float p, float o) { return p - o; }},
      {"DivideByImage", [](KxImage& s, const KxImage& o) { s.DivideByImage(o); }, [](float p, float o) { return p / o; }},
      {"MultiplyByImage", [](KxImage& s, const KxImage& o) { s.MultiplyByImage(o); },
       [](float p, float o) { return p * o; }},
  };
  for (const Op& op : ops) {
    for (int w : {1, 5, 8, 13, 16, 17, 35}) {
      // The parent is w+5 wide and 6 tall. The region at (3, 1) of size w×4 therefore leaves 3
      // columns to its left, 2 to its right, and one row above and below, all of which must keep
      // their values.
      KxImage parent = Filled(w + 5, 6, 2, Wave);
      // The other image is shifted by two channels and offset by 0.125, so its pixels differ from
      // the parent's. Its region at (1, 1) starts at a different column from the destination's.
      KxImage other = Filled(w + 3, 5, 2, [](int c, int x, int y) { return Wave(c + 2, x, y) + 0.125f; });
      // A separate identical image keeps the old values, because parent itself is modified through
      // the view.
      const KxImage before = Filled(w + 5, 6, 2, Wave);
      KxImage self = parent.RegionView(3, 1, w, 4);
      KxImage src = other.RegionView(1, 1, w, 4);
      op.run(self, src);
      ExpectPixels(parent, [&](int c, int x, int y) {
        const bool inside = x >= 3 && x < 3 + w && y >= 1 && y < 5;
        const float p = before.PixelAt(c, x, y);
        // Maps a parent pixel to the other image. For example, parent (3, 1) is view (0, 0), which
        // is other (1, 1); the +1 terms undo the source region's own offset.
        return inside ? op.ref(p, other.PixelAt(c, x - 3 + 1, y - 1 + 1)) : p;
      }, op.name + " w=" + std::to_string(w));
    }
  }
}

// A divisor of zero is refused and every pixel keeps its value.
TEST(ImageArithmetic, DivideByZeroConstantLeavesPlanesUnchanged) {
  KxImage img = Filled(7, 3, 2, Wave);
  const KxImage before = Filled(7, 3, 2, Wave);
  img.DivideByConstant(0.0f);
  ExpectPixels(img, [&](int c, int x, int y) { return before.PixelAt(c, x, y); }, "DivideByConstant(0)");
  KxImage full = Filled(3, 1, 1, [](int, int, int) { return 255.0f; });
  full.DivideByConstant(255.0f);
  // 255 / 255 must give exactly 1, checked at the last column of a 3-wide row.
  EXPECT_EQ(full.PixelAt(0, 2, 0), 1.0f);
}

TEST(ImageArithmetic, AutoLevelsStretchesByPlaneZerosRange) {
  const float plane0[] = {0.25f, 0.5f, 0.75f};
  const float plane1[] = {1.25f, 1.5f, 2.0f};
  KxImage img = Filled(3, 1, 2, [&](int c, int x, int) { return c == 0 ? plane0[x] : plane1[x]; });
  // MinValue and MaxValue report plane 0 only. Plane 1 reaches 2.0 but does not count.
  EXPECT_EQ(img.MinValue(), 0.25f);
  EXPECT_EQ(img.MaxValue(), 0.75f);
  // Every plane is mapped as (v - 0.25) / 0.5 using plane 0's range. So plane 1's 1.25 becomes 2.0
  // and its 2.0 becomes 3.5, above 1.
  img.AutoLevels();
  EXPECT_EQ(img.PixelAt(0, 0, 0), 0.0f);
  EXPECT_EQ(img.PixelAt(0, 1, 0), 0.5f);
  EXPECT_EQ(img.PixelAt(0, 2, 0), 1.0f);
  EXPECT_EQ(img.PixelAt(1, 0, 0), 2.0f);
  EXPECT_EQ(img.PixelAt(1, 2, 0), 3.5f);

  // A constant plane has zero range, and AutoLevels then writes 0 everywhere rather than dividing
  // by zero.
  KxImage flat = Filled(33, 2, 1, [](int, int, int) { return 0.7f; });
  flat.AutoLevels();
  ExpectPixels(flat, [](int, int, int) { return 0.0f; }, "constant plane");
}

TEST(ImageArithmetic, ClampAndThresholdEdges) {
  const float values[] = {-0.5f, 1.5f, 0.3f, 1.0f, 0.5f};
  KxImage img = Filled(5, 1, 1, [&](int, int x, int) { return values[x]; });
  img.ClampToRange(-1.0f);  // lower above upper: refused, nothing changes
  ExpectPixels(img, [&](int, int x, int) { return values[x]; }, "ClampToRange(-1)");
  img.ClampToRange(1.0f);
  const float clamped[] = {0.0f, 1.0f, 0.3f, 1.0f, 0.5f};
  ExpectPixels(img, [&](int, int x, int) { return clamped[x]; }, "ClampToRange(1)");
  // Applied to {0, 1, 0.3, 1, 0.5}: values below 0.5 become 1 and values above become 0. The 0.5
  // itself equals the bound, so it is kept.
  img.ThresholdInPlace(0.5f, 1.0f, 0.5f, 0.0f);
  const float thresholded[] = {1.0f, 0.0f, 1.0f, 0.0f, 0.5f};
  ExpectPixels(img, [&](int, int x, int) { return thresholded[x]; }, "ThresholdInPlace");

  KxImage four = Filled(2, 2, 1, [](int, int, int) { return 4.0f; });
  four.SqrtInPlace();
  EXPECT_EQ(four.PixelAt(0, 1, 1), 2.0f);
}

TEST(ImageArithmetic, PlaneCountsFollowTheOperationsShape) {
  KxImage rgb = Filled(6, 2, 3, [](int c, int x, int) { return float(c + 1) * 10.0f + float(x); });
  KxImage mask = Filled(6, 2, 1, [](int, int x, int) { return float(x) * 0.5f; });

  KxImage product = Filled(6, 2, 3, [](int c, int x, int) { return float(c + 1) * 10.0f + float(x); });
  product.MultiplyByImage(mask);  // a one-channel mask multiplies every plane
  ExpectPixels(product, [&](int c, int x, int y) { return rgb.PixelAt(c, x, y) * mask.PixelAt(0, x, y); }, "mask");

  KxImage sum = Filled(6, 2, 3, [](int c, int x, int) { return float(c + 1) * 10.0f + float(x); });
  sum.AddImage(mask);  // only channel 0 changes
  ExpectPixels(sum, [&](int c, int x, int y) { return rgb.PixelAt(c, x, y) + (c == 0 ? mask.PixelAt(0, x, y) : 0.0f); },
               "AddImage one channel");

  KxImage copy;
  copy.CopyFrom(rgb);  // an empty destination takes the source's shape
  EXPECT_EQ(copy.ChannelCount(), 3);
  EXPECT_EQ(copy.Width(), 6);
  ExpectPixels(copy, [&](int c, int x, int y) { return rgb.PixelAt(c, x, y); }, "CopyFrom");

  KxImage one(6, 2, 1);
  one.CopyFrom(rgb);  // a non-empty destination keeps its shape
  EXPECT_EQ(one.ChannelCount(), 1);
  ExpectPixels(one, [&](int, int x, int y) { return rgb.PixelAt(0, x, y); }, "CopyFrom channel 0");

  // A default-constructed destination takes the source's three planes. Pixel (2, 1, 0) of rgb is 3
  // * 10 + 1 = 31.
  KxImage logs;
  logs.LogFrom(rgb);
  EXPECT_EQ(logs.ChannelCount(), 3);
  EXPECT_EQ(logs.PixelAt(2, 1, 0), kx::prims::Logf(31.0f));

  KxImage empty;
  empty.AddConstant(1.0f);  // nothing to change, nothing allocated
  empty.NormalizeRange(0.0f, 2.0f);
  EXPECT_TRUE(empty.IsEmpty());
}

// Each From operation reads a pixel before writing it, so feeding an image into itself gives the
// composed scalar formula. Negative Wave values become NaN under Sqrt and stay NaN through Abs and
// Threshold, because every comparison with NaN is false.
TEST(ImageArithmetic, FromSourceIntoItselfReadsEachPixelBeforeWritingIt) {
  KxImage img = Filled(19, 3, 2, Wave);
  img.SqrtFrom(img);
  img.AbsFrom(img);
  img.ThresholdFrom(img, 0.5f, 0.0f, 1.5f, 2.0f);
  img.CopyFrom(img);
  ExpectPixels(img, [](int c, int x, int y) {
    const float v = std::fabs(std::sqrt(Wave(c, x, y)));
    return v < 0.5f ? 0.0f : v > 1.5f ? 2.0f : v;
  }, "chained in place");
}

// An allocation that fails at any plane of an empty destination throws NO_MEMORY_ERROR and
// leaves nothing behind; the destination stays empty.
TEST(ImageArithmetic, AllocationFailureInAFromSourceOperationLeaksNothing) {
  // Every operation here writes from a source into a destination, so an empty destination must
  // allocate one plane per source plane.
  const std::vector<std::function<void(KxImage&, const KxImage&)>> ops = {
      [](KxImage& d, const KxImage& s) { d.CopyFrom(s); },
      [](KxImage& d, const KxImage& s) { d.LogFrom(s); },
      [](KxImage& d, const KxImage& s) { d.AbsFrom(s); },
      [](KxImage& d, const KxImage& s) { d.SqrtFrom(s); },
      [](KxImage& d, const KxImage& s) { d.ThresholdAboveFrom(s, 0.0f); },
      [](KxImage& d, const KxImage& s) { d.ThresholdBelowFrom(s, 0.0f); },
      [](KxImage& d, const KxImage& s) { d.ThresholdFrom(s, 0, 0, 1, 1); },
  };
  // With three source planes, k = 1..3 makes the failure happen at each plane's allocation in
  // turn.
  KxImage src = Filled(9, 4, 3, Wave);
  // The baseline is taken after src is allocated, so only allocations left over by a failed
  // operation would change the count.
  const int64_t live = PrimsLiveAllocations();
  for (const auto& op : ops) {
    for (int k = 1; k <= 3; ++k) {
      KxImage dst;
      PrimsFailAllocationAt(k);
      EXPECT_THROW(op(dst, src), NO_MEMORY_ERROR);
      // Turns failure injection off before the checks, so that later allocations succeed.
      PrimsFailAllocationAt(0);
      EXPECT_TRUE(dst.IsEmpty());
      EXPECT_EQ(PrimsLiveAllocations(), live);
    }
  }
}

}  // namespace
