#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "image/KxImage.h"

namespace {

KxImage Impulse(int w, int h) {
  KxImage img(w, h, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.Row(0, y)[x] = (x == w / 2 && y == h / 2) ? 1.0f : 0.0f;
  return img;
}

// The kernel reaches exactly ceil(4 sigma) pixels: 3 taps for 0.25, 11 for 1.1.
TEST(OmbrivaneGaussianBlur, KernelReachesCeilOfFourSigma) {
  struct Case {
    float sigma;
    int radius;
  } cases[] = {{0.25f, 1}, {1.1f, 5}, {2.0f, 8}};
  for (const Case& c : cases) {
    KxImage img = Impulse(41, 41);
    img.GaussianBlurKx(img, c.sigma, 4);
    EXPECT_GT(img.Row(0, 20)[20 + c.radius], 0.0f) << c.sigma;
    EXPECT_EQ(img.Row(0, 20)[20 + c.radius + 1], 0.0f) << c.sigma;
    EXPECT_EQ(img.Row(0, 20 - c.radius - 1)[20], 0.0f) << c.sigma;
    // Sampled weights normalised to 1: the neighbour holds w1 (1 - 2 w1 ...) of the centre.
    const double g1 = std::exp(-1.0 / (2.0 * c.sigma * c.sigma));
    double sum = 1.0;
    for (int k = 1; k <= c.radius; ++k) sum += 2.0 * std::exp(-double(k * k) / (2.0 * c.sigma * c.sigma));
    EXPECT_NEAR(img.Row(0, 20)[21], g1 / sum / sum, 1e-6);
  }
}

// A strip is blurred with its own first and last rows replicated, in place, exactly as a copy
// of the strip on its own; the rows around it are neither read nor written.
TEST(OmbrivaneGaussianBlur, StripInPlaceReplicatesItsOwnEdges) {
  KxImage whole(50, 40, 1);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 50; ++x) whole.Row(0, y)[x] = float((x * 7 + y * 13) % 17) / 16.0f;
  KxImage copy(50, 10, 1);
  for (int y = 0; y < 10; ++y) std::memcpy(copy.Row(0, y), whole.Row(0, 20 + y), 50 * 4);
  copy.GaussianBlurKx(copy, 1.5f, 4);
  KxImage before(50, 40, 1);
  before.CopyFrom(whole);
  KxImage strip;
  MakeStripView(strip, whole, {50, 10}, 2, 4, 0);
  strip.GaussianBlurKx(strip, 1.5f, 4);
  for (int y = 0; y < 40; ++y) {
    const float* expected = (y >= 20 && y < 30) ? copy.Row(0, y - 20) : before.Row(0, y);
    EXPECT_EQ(std::memcmp(whole.Row(0, y), expected, 50 * 4), 0) << y;
  }
}

TEST(OmbrivaneGaussianBlur, DegenerateSigmaThrowsFlatPlaneStaysExact) {
  KxImage img(30, 20, 1);
  for (float sigma : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
    EXPECT_THROW(img.GaussianBlurKx(img, sigma, 4), IppStatus) << sigma;
  for (int k = 0; k <= 255; ++k) {
    const float v = float(k) / 255.0f;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) img.Row(0, y)[x] = v;
    img.GaussianBlurKx(img, 1.0f + float(k % 5), 4);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) ASSERT_EQ(img.Row(0, y)[x], v);
  }
}

}  // namespace
