/*
 * Checks KxImage's colour operations against values the test computes itself: a 3 x 4 twist
 * applied to three planes, RGB to Lab compared with the platform's one-pixel interleaved
 * conversion, a weighted distance from a reference Lab colour, and a blend weighted from luma.
 * Sources come from Filled, so each expected pixel can be rebuilt from its plane, column and row.
 * Allocation failure is forced with PrimsFailAllocationAt, and PrimsLiveAllocations shows that
 * nothing leaked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "filled_image.h"
#include "image/KxImage.h"
#include "platform/prims/colour.h"
#include "platform/prims/memory.h"

namespace {

// Each row makes one output plane: its first three columns weigh planes 0, 1 and 2, and the fourth
// is added as an offset, as the expectations below spell out.
constexpr float kYCoCg[3][4] = {{0.25f, 0.5f, 0.25f, 0.0f}, {-0.25f, 0.5f, -0.25f, 0.0f}, {0.5f, 0.0f, -0.5f, 0.0f}};

// Gives values in 0..1 in steps of 1/22 that differ by plane, column and row; for example (c, x,
// y) = (0, 1, 0) gives 11 / 22 = 0.5.
float Rgb(int c, int x, int y) { return float((c * 37 + x * 11 + y * 5) % 23) / 22.0f; }

TEST(ApplyColourTwist, EmptyDestinationGetsThreePlanes) {
  const KxImage src = Filled(9, 4, 3, Rgb);
  KxImage dst;
  // A return of 0 is success, and the empty destination is given three planes of the source's
  // size.
  EXPECT_EQ(dst.ApplyColourTwist(src, kYCoCg), 0);
  ASSERT_EQ(dst.channels, 3);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) {
      const float r = Rgb(0, x, y), g = Rgb(1, x, y), b = Rgb(2, x, y);
      // The comparison is exact, so the expectation adds its terms in column order, the same order
      // the matrix row lists them.
      EXPECT_EQ(dst.Row(0, y)[x], 0.25f * r + 0.5f * g + 0.25f * b + 0.0f);
      EXPECT_EQ(dst.Row(1, y)[x], -0.25f * r + 0.5f * g + -0.25f * b + 0.0f);
      EXPECT_EQ(dst.Row(2, y)[x], 0.5f * r + 0.0f * g + -0.5f * b + 0.0f);
    }
}

TEST(ApplyColourTwist, OnePlaneDestinationIsGrownKeepingItsPlane) {
  const KxImage src = Filled(5, 3, 3, Rgb);
  KxImage dst(5, 3, 1);
  const float* kept = dst.planes[0];
  EXPECT_EQ(dst.ApplyColourTwist(src, kYCoCg), 0);
  ASSERT_EQ(dst.channels, 3);
  EXPECT_EQ(dst.planes[0], kept);
  EXPECT_EQ(dst.Row(2, 2)[4], 0.5f * Rgb(0, 4, 2) + 0.0f * Rgb(1, 4, 2) + -0.5f * Rgb(2, 4, 2) + 0.0f);
}

TEST(ApplyColourTwist, WhiteInPlaceAndTooFewPlanes) {
  KxImage white = Filled(3, 2, 3, [](int, int, int) { return 1.0f; });
  // The in-place overload is used here. White (1, 1, 1) gives 0.25 + 0.5 + 0.25 = 1 for plane 0,
  // -0.25 + 0.5 - 0.25 = 0 for plane 1 and 0.5 - 0.5 = 0 for plane 2.
  EXPECT_EQ(white.ApplyColourTwist(kYCoCg), 0);
  EXPECT_EQ(white.Row(0, 1)[2], 1.0f);
  EXPECT_EQ(white.Row(1, 1)[2], 0.0f);
  EXPECT_EQ(white.Row(2, 1)[2], 0.0f);
  // A two-plane source has no third plane to read: refused, nothing written.
  const KxImage two = Filled(3, 2, 2, Rgb);
  KxImage dst = Filled(3, 2, 2, [](int, int, int) { return 7.0f; });
  EXPECT_EQ(dst.ApplyColourTwist(two, kYCoCg), kStsNullPtrErr);
  EXPECT_EQ(dst.Row(0, 0)[0], 7.0f);
  EXPECT_EQ(dst.Row(1, 1)[2], 7.0f);
}

TEST(RgbToLab, PlanesMatchTheInterleavedConversion) {
  const KxImage src = Filled(13, 6, 3, Rgb);
  KxImage lab;
  lab.RgbToLab(src);
  ASSERT_EQ(lab.channels, 3);
  KxImage inPlace = Filled(13, 6, 3, Rgb);
  inPlace.RgbToLab();
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 13; ++x) {
      float px[3] = {Rgb(0, x, y), Rgb(1, x, y), Rgb(2, x, y)};
      // The stride is 12 bytes, one pixel of three floats, and the size is 1 x 1, so the platform
      // converts this single pixel in place as the reference.
      ASSERT_EQ(RGBToLab32f_C3R(px, 12, px, 12, {1, 1}), 0);
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(lab.Row(c, y)[x], px[c]);
        EXPECT_EQ(inPlace.Row(c, y)[x], px[c]);
      }
    }
}

TEST(RgbToLab, WorkImageThatCannotBeAllocatedThrowsAndWritesNothing) {
  const KxImage src = Filled(8, 8, 3, Rgb);
  KxImage dst = Filled(8, 8, 3, [](int, int, int) { return 2.0f; });
  const int64_t live = PrimsLiveAllocations();
  // The first allocation fails. The counter is reset to 0 before the checks so that they allocate
  // normally.
  PrimsFailAllocationAt(1);
  EXPECT_THROW(dst.RgbToLab(src), NO_MEMORY_ERROR);
  PrimsFailAllocationAt(0);
  EXPECT_EQ(PrimsLiveAllocations(), live);
  EXPECT_EQ(dst.Row(1, 3)[4], 2.0f);
}

// The distance in double with the same formula.
double Cie94(const float lab[3], const float ref[3], const float w[3]) {
  // Chroma is the length of (a, b). As the weights are used below, w[0] scales the hue term, w[1]
  // the chroma term and w[2] lightness.
  const double c = std::hypot(double(lab[1]), double(lab[2])), cr = std::hypot(double(ref[1]), double(ref[2]));
  const double dC = c - cr;
  const double dH2 = std::pow(lab[2] - ref[2], 2.0) + std::pow(lab[1] - ref[1], 2.0) - dC * dC;
  const double dL = w[2] * (lab[0] - ref[0]);
  // The squared hue difference can come out slightly negative through rounding, so it is clamped
  // at 0 before the square root.
  const double tC = w[1] * dC / (1.0 + 0.045 * c), tH = w[0] * std::sqrt(std::max(dH2, 0.0)) / (1.0 + 0.015 * c);
  return std::sqrt(dL * dL + tC * tC + tH * tH);
}

struct DistanceCase {
  float lab[3], ref[3], weights[3];
  double expected;  // < 0: compare with the double formula
};

TEST(ColourDistanceCie94, Cases) {
  // Equal colours give 0. A lightness gap of 10 with unit weights gives 10. Halving w[2] gives 5.
  // The last two cases have no fixed number and are checked against Cie94.
  const DistanceCase cases[] = {
      {{50, 20, -30}, {50, 20, -30}, {1, 1, 1}, 0.0},
      {{60, 20, -30}, {50, 20, -30}, {1, 1, 1}, 10.0},
      {{60, 20, -30}, {50, 20, -30}, {1, 1, 0.5f}, 5.0},
      {{40, -10, 35}, {55, 25, 5}, {1, 1, 1}, -1},
      {{70, 60, 10}, {30, -5, -40}, {0.5f, 2, 1}, -1},
  };
  for (const DistanceCase& c : cases) {
    const KxImage lab = Filled(3, 2, 3, [&](int ch, int, int) { return c.lab[ch]; });
    KxImage d;
    d.ColourDistanceCie94(lab, c.ref, c.weights);
    ASSERT_EQ(d.channels, 1);
    const double expected = c.expected >= 0 ? c.expected : Cie94(c.lab, c.ref, c.weights);
    // The tolerance is relative, 1e-4 of the expected value, with a floor of 1e-4 for distances
    // below 1.
    EXPECT_NEAR(d.Row(0, 1)[2], expected, 1e-4 * std::max(1.0, expected));
  }
}

TEST(ColourDistanceCie94, InPlaceWritesPlaneZeroAndKeepsTheOthers) {
  const float ref[3] = {50, 0, 0}, w[3] = {1, 1, 1};
  KxImage lab = Filled(4, 4, 3, [](int c, int, int) { return c == 0 ? 57.0f : 0.0f; });
  lab.ColourDistanceCie94(ref, w);
  ASSERT_EQ(lab.channels, 3);
  // a and b are 0, so both chromas are 0 and only lightness counts: 57 - 50 = 7.
  EXPECT_FLOAT_EQ(lab.Row(0, 3)[3], 7.0f);
  EXPECT_EQ(lab.Row(1, 3)[3], 0.0f);
}

struct BlendCase {
  float luma;  // of a grey source
  float s, m, h;
  float weight;
};

// With a grey source of luma Y, a processed image of 1 and a source of Y, the result shows
// the weight: w + (1 - w) Y.
TEST(TonalMaskBlend, WeightFromLuma) {
  // Luma 0, 1 and 0.5 pick s, h and m as the weight (0.3, 0.7, 0.9). The cases also show the
  // weight held to 0..1: s = 1.8 at luma 0 gives 1, and h = -2 at luma 1 gives 0.
  const BlendCase cases[] = {
      {0.0f, 0.3f, 0.9f, 0.7f, 0.3f},  {1.0f, 0.3f, 0.9f, 0.7f, 0.7f},  {0.5f, 0.3f, 0.9f, 0.7f, 0.9f},
      {0.0f, 1.8f, 0.0f, 0.0f, 1.0f},  {1.0f, 0.0f, 0.0f, -2.0f, 0.0f}, {0.25f, 1.0f, 0.0f, 0.0f, 0.5f},
      {0.75f, 0.0f, 1.0f, 1.0f, 1.0f},
  };
  for (const BlendCase& c : cases) {
    // The same cases run on one-plane and three-plane sources against a one-plane processed image
    // of 1. The result must take the source's plane count.
    for (int planes : {1, 3}) {
      const KxImage src = Filled(6, 2, planes, [&](int, int, int) { return c.luma; });
      const KxImage processed = Filled(6, 2, 1, [](int, int, int) { return 1.0f; });
      KxImage d;
      d.TonalMaskBlend(src, processed, c.s, c.m, c.h);
      ASSERT_EQ(d.channels, planes);
      for (int p = 0; p < planes; ++p)
        EXPECT_NEAR(d.Row(p, 1)[5], c.weight + (1.0f - c.weight) * c.luma, 2e-6)
            << "luma " << c.luma << " planes " << planes;
    }
  }
}

TEST(TonalMaskBlend, ThreePlaneLumaIsRec601) {
  const KxImage src = Filled(2, 1, 3, [](int c, int, int) { return c == 0 ? 1.0f : 0.0f; });  // red: Y = 0.299
  const KxImage processed = Filled(2, 1, 3, [](int, int, int) { return 0.0f; });
  KxImage d;
  d.TonalMaskBlend(src, processed, 0.0f, 1.0f, 0.0f);
  // w = 1 - |1 - 2 x 0.299| = 0.598; the red plane keeps (1 - w).
  EXPECT_NEAR(d.Row(0, 0)[1], 1.0f - 0.598f, 1e-6);
  // Plane 1 is 0 in both source and processed, so it stays 0 whatever the weight.
  EXPECT_EQ(d.Row(1, 0)[1], 0.0f);
}

}  // namespace
