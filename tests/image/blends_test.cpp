// Composite and blend operations: the worked values of each blend, the in-place forms against
// separate destinations, and the formulas on noise.
#include <gtest/gtest.h>

#include <cmath>

#include "filled_image.h"

namespace {

// A 24 by 18 image of two planes with every sample v.
KxImage Flat2(float v) { return Filled(24, 18, 2, [v](int, int, int) { return v; }); }

TEST(OverlayBlend, WorkedValuesAndBothFormsAlike) {
  struct Case {
    float a, b, want;
  } cases[] = {{0.25f, 0.5f, 0.25f}, {0.75f, 0.5f, 0.75f}, {0.5f, 0.3f, 0.3f}, {0.5f, 0.9f, 0.9f},
               {0.2f, 0.4f, 2 * 0.2f * 0.4f}, {0.8f, 0.4f, 1 - 2 * 0.2f * 0.6f}};
  // The cases follow a < 0.5 giving 2ab, a > 0.5 giving 1 - 2(1-a)(1-b), and a = 0.5 giving b:
  // 0.25 with 0.5 gives 2 * 0.25 * 0.5 = 0.25.
  for (const Case& c : cases) {
    KxImage a = Flat2(c.a), b = Flat2(c.b);
    KxImage two, record;
    two.OverlayBlend(a, b);
    const BlendArgs args = a.MakeBlendPair(&b);
    record.OverlayBlend(&args);
    for (int y = 0; y < 18; ++y) ASSERT_NEAR(two.Row(1, y)[3], c.want, 1e-6) << c.a << " " << c.b;
    // The two-image form and the BlendArgs form must give identical bits, not just close values.
    EXPECT_TRUE(SameBits(two, record));
  }
}

TEST(OverlayBlend, DestinationMayBeEitherOperandInBothForms) {
  const KxImage a = NoiseImage(31, 9, 3);
  const KxImage b = Filled(31, 9, 3, [](int c, int x, int y) { return Noise(c + 9, x, y); });
  KxImage want;
  want.OverlayBlend(a, b);
  // All four runs write into a copy that is also an operand, and each must still match the
  // separate-destination result bit for bit.
  for (int form = 0; form < 2; ++form) {
    for (int into = 0; into < 2; ++into) {
      KxImage ca, cb;
      ca.CopyFrom(a);
      cb.CopyFrom(b);
      KxImage& d = into == 0 ? ca : cb;
      if (form == 0) {
        d.OverlayBlend(ca, cb);
      } else {
        const BlendArgs args = ca.MakeBlendPair(&cb);
        d.OverlayBlend(&args);
      }
      EXPECT_TRUE(SameBits(d, want)) << form << " " << into;
    }
  }
}

TEST(InvertedBlurBlend, FlatPlaneGivesHalfAndInPlaceMatches) {
  // On a flat plane the blur is the plane itself, so 0.5 * (1 - v) + 0.5 * v = 0.5 for any v.
  for (float v : {0.0f, 0.3f, 1.0f}) {
    KxImage d;
    d.InvertedBlurBlend(Flat2(v), 2.0f);
    EXPECT_TRUE(AllEqual(d, 0.5f)) << v;
  }
  const KxImage src = NoiseImage(40, 30, 2);
  KxImage d;
  d.InvertedBlurBlend(src, 1.5f);
  KxImage same;
  same.CopyFrom(src);
  same.InvertedBlurBlend(same, 1.5f);
  EXPECT_TRUE(SameBits(same, d));
  KxImage blur;
  blur.GaussianBlurPyramid(src, 1.5f, 4);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_NEAR(d.Row(1, y)[x], 0.5 * (1.0 - blur.Row(1, y)[x]) + 0.5 * src.Row(1, y)[x], 1e-6);
}

TEST(LinearLightBlend, WeightEndsAndInPlace) {
  KxImage one = Flat2(1.0f);
  KxImage a = NoiseImage(24, 18, 2);
  KxImage b = Filled(24, 18, 2, [](int c, int x, int y) { return Noise(c + 5, x, y); });
  KxImage d0, d1;
  // Weight 0 leaves b exactly; on ones, weight 1 gives 2 * 1 + 1 - 1 = 2, which stays unclamped.
  const BlendArgs w0 = a.MakeBlendArgs(&b, 0.0f), w1 = one.MakeBlendArgs(&one, 1.0f);
  d0.LinearLightBlend(&w0);
  d1.LinearLightBlend(&w1);
  EXPECT_TRUE(SameBits(d0, b));
  EXPECT_TRUE(AllEqual(d1, 2.0f));  // unclamped
  const BlendArgs half = a.MakeBlendArgs(&b, 0.3f);
  KxImage want;
  want.LinearLightBlend(&half);
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 24; ++x) {
      const double av = a.Row(0, y)[x], bv = b.Row(0, y)[x];
      ASSERT_NEAR(want.Row(0, y)[x], (2 * av + bv - 1) * 0.3 + bv * 0.7, 1e-6);
    }
  for (int into = 0; into < 2; ++into) {
    KxImage ca, cb;
    ca.CopyFrom(a);
    cb.CopyFrom(b);
    const BlendArgs args = ca.MakeBlendArgs(&cb, 0.3f);
    (into == 0 ? ca : cb).LinearLightBlend(&args);
    EXPECT_TRUE(SameBits(into == 0 ? ca : cb, want)) << into;
  }
}

TEST(HighPass, FlatPlaneGivesHalfAndSharingTheSourceIsRefused) {
  KxImage d;
  d.HighPass(Flat2(0.8f), 3.0f, 4);
  EXPECT_TRUE(AllEqual(d, 0.5f));
  KxImage src = NoiseImage(24, 18, 2);
  const KxImage before = Filled(24, 18, 2, [](int c, int x, int y) { return Noise(c, x, y); });
  // A destination sharing memory with the source, whole or as one plane's view, must throw
  // IppStatus, and the failed calls must leave the source unchanged.
  EXPECT_THROW(src.HighPass(src, 2.0f, 4), IppStatus);
  KxImage firstPlane = src.ChannelView(0);
  EXPECT_THROW(firstPlane.HighPass(src, 2.0f, 4), IppStatus);
  EXPECT_TRUE(SameBits(src, before));
}

TEST(GuidedFilter, FlatPlaneEpsZeroAndZeroVariance) {
  KxImage flat;
  flat.GuidedFilter(Flat2(0.35f), 2, 0.01f);
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 24; ++x) ASSERT_NEAR(flat.Row(0, y)[x], 0.35f, 1e-6);
  // eps 0 on a flat plane: 0 / 0 is taken as a = 0, so the mean stands, with no NaN.
  KxImage zero;
  zero.GuidedFilter(Flat2(0.35f), 2, 0.0f);
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 24; ++x) ASSERT_NEAR(zero.Row(1, y)[x], 0.35f, 1e-6);
  // eps 0 on noise, where every window has variance: the plane comes back.
  const KxImage noise = NoiseImage(30, 20, 1);
  KxImage back;
  back.GuidedFilter(noise, 1, 0.0f);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_NEAR(back.Row(0, y)[x], noise.Row(0, y)[x], 2e-4);
  // With eps, the formula on noise.
  KxImage d;
  d.GuidedFilter(noise, 2, 0.05f);
  // Mean over the 5 by 5 window of radius 2, with coordinates clamped to the 30 by 20 image so
  // edge samples repeat.
  auto mean = [](auto f, int x, int y) {
    double s = 0;
    for (int j = -2; j <= 2; ++j)
      for (int i = -2; i <= 2; ++i) s += f(std::clamp(x + i, 0, 29), std::clamp(y + j, 0, 19));
    return s / 25.0;
  };
  auto px = [&](int x, int y) { return double(noise.Row(0, y)[x]); };
  // Per pixel a = v / (v + eps) from the window variance and b = (1 - a) times the window mean;
  // the output averages both again over the window as mean(a) * p + mean(b).
  auto aAt = [&](int x, int y) {
    const double m = mean(px, x, y);
    const double v = mean([&](int i, int j) { return px(i, j) * px(i, j); }, x, y) - m * m;
    return v / (v + 0.05);
  };
  auto bAt = [&](int x, int y) { return (1.0 - aAt(x, y)) * mean(px, x, y); };
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x)
      ASSERT_NEAR(d.Row(0, y)[x], mean(aAt, x, y) * px(x, y) + mean(bAt, x, y), 1e-5) << x << "," << y;
}

TEST(LocalContrast, FormulaOnNoiseAmountZeroAndInPlace) {
  const KxImage src = NoiseImage(40, 28, 3);
  const float amount = 60.0f, sigma = 1.5f, t = 0.05f;
  KxImage d;
  d.LocalContrast(src, amount, sigma, t);
  // The pieces: the blur, the detail, the mask that passes only where every plane passes.
  KxImage g;
  g.GaussianBlurKx(src, sigma, 5, 1);
  KxImage mask(40, 28, 1);
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < 40; ++x) {
      float m = 1.0f;
      for (int c = 0; c < 3; ++c) {
        const float p = std::clamp(src.Row(c, y)[x] - g.Row(c, y)[x], 0.0f, 1.0f);
        m *= p < t ? 0.0f : p > t ? 1.0f : p;
      }
      mask.Row(0, y)[x] = m;
    }
  // The one-plane mask is blurred with the same sigma before it weights the blend.
  mask.GaussianBlurKx(mask, sigma, 5, 1);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 28; ++y)
      for (int x = 0; x < 40; ++x) {
        const double s = src.Row(c, y)[x], gv = g.Row(c, y)[x], m = mask.Row(0, y)[x];
        // p is the clamped detail above the blur and n the clamped detail below it; sharp moves s
        // by amount/100 of their difference, and the mask blends sharp with s.
        const double p = std::clamp(s - gv, 0.0, 1.0), n = 1.0 - std::clamp((1.0 - gv) + s, 0.0, 1.0);
        const double sharp = std::clamp(s + amount / 100.0 * (p - n), 0.0, 1.0);
        ASSERT_NEAR(d.Row(c, y)[x], m * sharp + (1.0 - m) * s, 2e-6) << c << " " << x << "," << y;
      }
  KxImage zero;
  // Amount 0 makes sharp equal s, so the source comes back.
  zero.LocalContrast(src, 0.0f, sigma, t);
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_NEAR(zero.Row(2, y)[x], src.Row(2, y)[x], 1e-6);
  KxImage same;
  same.CopyFrom(src);
  // Running in place must give the same bits as the separate destination.
  same.LocalContrast(same, amount, sigma, t);
  EXPECT_TRUE(SameBits(same, d));
}

}  // namespace
