// Ombrivane's inverted-blur blend: the replicated-edge Gaussian at factor 3, full size whatever
// sigma, and the half-scale copy taken before the destination is written.
#include <gtest/gtest.h>

#include "image/filled_image.h"

namespace {

TEST(OmbrivaneInvertedBlurBlend, FlatPlaneGivesHalf) {
  for (float v : {0.0f, 0.4f, 1.0f}) {
    KxImage d;
    d.InvertedBlurBlend(Filled(30, 20, 1, [v](int, int, int) { return v; }), 1.0f);
    EXPECT_TRUE(AllEqual(d, 0.5f)) << v;
  }
}

TEST(OmbrivaneInvertedBlurBlend, FullSizeFactorThreeBlurInPlaceOrNot) {
  // Wider than the pyramid's threshold with a sigma above 4: this build never reduces.
  for (float sigma : {0.5f, 1.0f, 6.0f}) {
    const KxImage src = NoiseImage(520, 510, 1);
    KxImage blur;
    blur.GaussianBlurKx(src, sigma, 3);
    KxImage want = blur * -1.0f;
    want.AddConstant(1.0f);
    want.MultiplyByConstant(0.5f);
    const KxImage half = src * 0.5f;
    want.AddImage(half);
    KxImage d;
    d.InvertedBlurBlend(src, sigma);
    EXPECT_TRUE(SameBits(d, want)) << sigma;
    KxImage same;
    same.CopyFrom(src);
    same.InvertedBlurBlend(same, sigma);
    EXPECT_TRUE(SameBits(same, want)) << sigma;
  }
}

}  // namespace
