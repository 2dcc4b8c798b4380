#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "filled_image.h"
#include "image/gaussian_blur.h"
#include "platform/prims/memory.h"

namespace {

TEST(GaussianKernelSize, FromSigmaAndFactor) {
  struct Case {
    float sigma;
    int32_t factor, size;
  } cases[] = {{1.1f, 4, 11}, {0.25f, 4, 3}, {2.0f, 5, 21}, {0.5f, 3, 5}, {1.0f, 3, 7}, {4.0f, 4, 33},
               {1e-9f, 4, 3}, {0.0f, 4, 1},  {-1.0f, 4, -1}, {-1e30f, 4, -1}};
  for (const Case& c : cases) EXPECT_EQ(GaussianKernelSize(c.sigma, c.factor), c.size) << c.sigma;
  // A radius that is not finite or whose kernel does not fit an int32 is the size error.
  for (float sigma : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f, 3e8f}) {
    try {
      GaussianKernelSize(sigma, 4);
      ADD_FAILURE() << sigma;
    } catch (IppStatus st) {
      EXPECT_EQ(st, kStsSizeErr);
    }
  }
}

// Degenerate sigmas reach the platform, whose refusal is thrown; nothing is written.
TEST(GaussianBlurKx, DegenerateSigmaIsThrownAsIppStatus) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float sigma : {0.0f, -2.0f, nan}) {
    KxImage src = NoiseImage(20, 20, 1), dst = FlatImage(20, 20, 0.25f);
    EXPECT_THROW(dst.GaussianBlurKx(src, sigma, 4, 1), IppStatus) << sigma;
    EXPECT_TRUE(AllEqual(dst, 0.25f));
  }
}

// Every plane is blurred, in place or not, the empty destination allocated like the source.
TEST(GaussianBlurKx, EveryPlaneInPlaceOrNot) {
  KxImage src = NoiseImage(61, 47, 3);
  KxImage out;
  out.GaussianBlurKx(src, 1.5f, 4, 1);
  ASSERT_EQ(out.channels, 3);
  KxImage inPlace = NoiseImage(61, 47, 3);
  inPlace.GaussianBlurKx(inPlace, 1.5f, 4, 1);
  EXPECT_TRUE(SameBits(out, inPlace));
  for (int c = 0; c < 3; ++c) {
    KxImage single = Filled(61, 47, 1, [c](int, int x, int y) { return Noise(c, x, y); });
    single.GaussianBlurKx(single, 1.5f, 4, 1);
    KxImage view = out.ChannelView(c);
    EXPECT_TRUE(SameBits(view, single)) << c;
  }
}

// Any flag other than 1 reads the pixels around the image: an inset view by the radius blurs
// exactly like the middle of the whole image.
TEST(GaussianBlurKx, BorderFromMemory) {
  KxImage whole = NoiseImage(90, 70, 1);
  KxImage all;
  all.GaussianBlurKx(whole, 2.0f, 4, 1);
  KxImage inset = whole.InsetView(8);
  KxImage blurred;
  blurred.GaussianBlurKx(inset, 2.0f, 4, 0);
  KxImage middle = all.InsetView(8);
  EXPECT_TRUE(SameBits(blurred, middle));
}

// Flat planes stay flat to the bit through the blur, at every kernel size, and through the
// pyramid's resize, blur and resize.
TEST(GaussianBlur, FlatPlanesStayExact) {
  std::vector<float> constants = {1.0f, 0.5f};
  for (int k = 0; k <= 255; ++k) constants.push_back(float(k) / 255.0f);
  for (int k = 1; k <= 32768; k += 331) constants.push_back(float(k) / 32768.0f);
  for (float v : constants) {
    for (float sigma : {0.25f, 1.0f, 2.5f, 4.0f, 10.0f}) {
      KxImage img = FlatImage(43, 29, v);
      img.GaussianBlurKx(img, sigma, 4, 1);
      ASSERT_TRUE(AllEqual(img, v)) << v << " sigma " << sigma;
    }
  }
  for (float v : constants) {
    KxImage img = FlatImage(523, 507, v), out;
    out.GaussianBlurPyramid(img, 4.5f, 4);
    ASSERT_TRUE(AllEqual(out, v)) << v;
  }
  for (float sigma : {6.0f, 9.0f, 20.0f}) {
    KxImage img = FlatImage(1100, 1003, 0.6f), out;
    out.GaussianBlurPyramid(img, sigma, 4);
    ASSERT_TRUE(AllEqual(out, 0.6f)) << sigma;
  }
}

// What the pyramid does, against the steps written out: no reduction at sigma 4.0 or a
// smaller side of 500 (both tests strict), one halving for sigma 4.01 on 501 x 501.
TEST(GaussianBlurPyramid, ReductionDecisions) {
  struct Case {
    int w, h;
    float sigma;
    int d;
  } cases[] = {{600, 601, 4.0f, 1},   {500, 900, 10.0f, 1},   {501, 501, 4.01f, 2},
               {1000, 1000, 10.0f, 2}, {1003, 1100, 10.0f, 4}, {2001, 3000, 20.0f, 4}};
  for (const Case& c : cases) {
    KxImage src = NoiseImage(c.w, c.h, 1), out;
    out.GaussianBlurPyramid(src, c.sigma, 4);
    KxImage expected;
    if (c.d == 1) {
      expected.GaussianBlurKx(src, c.sigma, 4, 1);
    } else {
      KxImage r;
      r.ResizeLinear(src, {c.w / c.d, c.h / c.d});
      r.GaussianBlurKx(r, c.sigma / float(c.d), 4, 1);
      expected.ResizeLinear(r, src.Size());
    }
    EXPECT_TRUE(SameBits(out, expected)) << c.w << "x" << c.h << " sigma " << c.sigma;
  }
}

// With a reduction every plane goes through the same three steps as a one-plane image.
TEST(GaussianBlurPyramid, EveryPlaneOfAReducedImage) {
  KxImage src = NoiseImage(640, 520, 3), out;
  out.GaussianBlurPyramid(src, 6.0f, 4);
  ASSERT_EQ(out.channels, 3);
  for (int c = 0; c < 3; ++c) {
    KxImage single = Filled(640, 520, 1, [c](int, int x, int y) { return Noise(c, x, y); });
    KxImage expected;
    expected.GaussianBlurPyramid(single, 6.0f, 4);
    KxImage view = out.ChannelView(c);
    EXPECT_TRUE(SameBits(view, expected)) << c;
  }
}

TEST(ResizeLinear, AllocatesOnePlaneAndReadsPlaneZero) {
  KxImage src = NoiseImage(30, 20, 3), out;
  out.ResizeLinear(src, {45, 10});
  ASSERT_EQ(out.channels, 1);
  EXPECT_EQ(out.width, 45);
  EXPECT_EQ(out.height, 10);
  // Pixel (1, 0) samples the source at ((1 + 0.5) x 30 / 45 - 0.5, (0 + 0.5) x 20 / 10 - 0.5),
  // halfway between columns 0, 1 and rows 0, 1.
  const float top = src.Row(0, 0)[0] + 0.5f * (src.Row(0, 0)[1] - src.Row(0, 0)[0]);
  const float bottom = src.Row(0, 1)[0] + 0.5f * (src.Row(0, 1)[1] - src.Row(0, 1)[0]);
  EXPECT_EQ(out.Row(0, 0)[1], top + 0.5f * (bottom - top));
}

// A work block that cannot be allocated throws NO_MEMORY_ERROR, leaks nothing, and leaves the
// destination as it was.
TEST(GaussianBlur, AllocationFailuresThrowAndLeakNothing) {
  KxImage src = NoiseImage(40, 30, 1);
  for (int k = 1; k <= 2; ++k) {
    KxImage dst = FlatImage(40, 30, 0.5f);
    const int64_t live = PrimsLiveAllocations();
    PrimsFailAllocationAt(k);
    EXPECT_THROW(dst.GaussianBlurKx(src, 1.0f, 4, 1), NO_MEMORY_ERROR) << k;
    PrimsFailAllocationAt(0);
    EXPECT_EQ(PrimsLiveAllocations(), live);
    EXPECT_TRUE(AllEqual(dst, 0.5f));
  }
  for (int k = 1; k <= 2; ++k) {
    KxImage dst = FlatImage(50, 50, 0.5f);
    const int64_t live = PrimsLiveAllocations();
    PrimsFailAllocationAt(k);
    EXPECT_THROW(dst.ResizeLinear(src, {50, 50}), NO_MEMORY_ERROR) << k;
    PrimsFailAllocationAt(0);
    EXPECT_EQ(PrimsLiveAllocations(), live);
    EXPECT_TRUE(AllEqual(dst, 0.5f));
  }
  // The reduced blur: every one of its allocations, the k-th for k = 1, 2, ..., must fail with
  // NO_MEMORY_ERROR until k lies past the last of them; then the blur is whole.
  const KxImage big = NoiseImage(600, 520, 1);
  KxImage reference;
  reference.GaussianBlurPyramid(big, 8.0f, 4);
  int k = 1;
  for (;; ++k) {
    ASSERT_LT(k, 32) << "the blur never got through";
    KxImage dst;
    const int64_t live = PrimsLiveAllocations();
    PrimsFailAllocationAt(k);
    bool threw = false;
    try {
      dst.GaussianBlurPyramid(big, 8.0f, 4);
    } catch (NO_MEMORY_ERROR) {
      threw = true;
    }
    PrimsFailAllocationAt(0);
    EXPECT_EQ(PrimsLiveAllocations(), live + (dst.IsEmpty() ? 0 : 1)) << k;
    if (threw) continue;
    ASSERT_FALSE(dst.IsEmpty());
    bool same = true;
    for (int32_t y = 0; y < big.Height(); ++y) {
      same = same && std::memcmp(dst.Row(0, y), reference.Row(0, y), sizeof(float) * 600) == 0;
    }
    EXPECT_TRUE(same) << "failure " << k << " went unreported and spoilt the blur";
    break;
  }
  // At least the destination, the reduced copy with the resize's two blocks, the Gaussian's two
  // blocks and the two blocks of the resize back failed with a report.
  EXPECT_GE(k - 1, 7);
}

}  // namespace
