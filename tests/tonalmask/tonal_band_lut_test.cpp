/*
 * Tests the 4096-entry, one-row band table built from centre, level, gain and radius. The table is
 * a Gaussian bump whose peak sits at entry centre × 16 and whose height is the gain as a fraction
 * of 100. Its sigma is 16 × radius entries, and its values are clamped into 0..1. Level leaves the
 * table unchanged up to ±5 and applies a contrast curve around 0.5 beyond that.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tonalmask/tonal_mask_run.h"

namespace {

// The defaults match the plugin block's own defaults: 128, 0, 75 and 10.
struct Band {
  float centre = 128.0f, level = 0.0f, gain = 75.0f, radius = 10.0f;
};

KxImage LutOf(Band b) { return TonalBandLut(b.centre, b.level, b.gain, b.radius); }

// Worked numbers: sigma = 16 × 10 = 160, so 2σ² = 51200 and entry 2208 = 2048 + 160 gives
// 0.75·e^-0.5 ≈ 0.4549. Entry 0 lies 2048 entries out, where the value is tiny but still above
// zero.
TEST(TonalBandLut, DefaultsGiveTheWorkedValues) {
  const KxImage lut = LutOf({});
  ASSERT_EQ(lut.width, 4096);
  ASSERT_EQ(lut.height, 1);
  ASSERT_EQ(lut.channels, 1);
  const float* e = lut.planes[0];
  const struct {
    int index;
    double value;
    double tolerance;
  } cases[] = {
      {2048, 0.75, 0.0},                      // the centre: the gain
      {2208, 0.75 * std::exp(-0.5), 2e-7},   // one sigma (16 x radius) away
      {1888, 0.75 * std::exp(-0.5), 2e-7},
      {2368, 0.75 * std::exp(-2.0), 2e-7},   // two sigmas
      {0, 0.75 * std::exp(-2048.0 * 2048.0 / 51200.0), 1e-38},
      {4095, 0.75 * std::exp(-2047.0 * 2047.0 / 51200.0), 1e-38},
  };
  for (const auto& c : cases) EXPECT_NEAR(e[c.index], c.value, c.tolerance) << c.index;
  EXPECT_NEAR(e[2208], 0.4549, 5e-5);
  EXPECT_NEAR(e[2368], 0.1015, 5e-5);
  EXPECT_GT(e[0], 0.0f);
  // Symmetric around the centre, falling away from it.
  for (int k = 1; k < 2048; ++k) {
    ASSERT_EQ(e[2048 - k], e[2048 + k]) << k;
    ASSERT_LE(e[2048 + k], e[2048 + k - 1]) << k;
  }
}

// With zero radius an entry is 1 only if 16 × centre lands exactly on it. 128.5 gives 2056, while
// 100.01 gives 1600.16 and so no entry. 300 gives 4800, which lies past the table.
TEST(TonalBandLut, ZeroRadiusKeepsOnlyAWholeCentreAtOne) {
  const struct {
    float centre;
    int one;  // the entry that is 1, or -1 for none
  } cases[] = {{128.0f, 2048}, {128.5f, 2056}, {0.0f, 0}, {100.01f, -1}, {300.0f, -1}};
  for (const auto& c : cases) {
    const KxImage lut = LutOf({c.centre, 0.0f, 75.0f, 0.0f});
    for (int i = 0; i < 4096; ++i) {
      ASSERT_EQ(lut.planes[0][i], i == c.one ? 1.0f : 0.0f) << c.centre << " " << i;
    }
  }
}

TEST(TonalBandLut, GainIsClampedIntoZeroToOne) {
  // 2 x e^(-x^2/d) >= 1 for |x| <= 160 sqrt(2 ln 2) = 188.4: a flat top of 377 entries.
  const KxImage high = LutOf({128.0f, 0.0f, 200.0f, 10.0f});
  int ones = 0;
  for (int i = 0; i < 4096; ++i) {
    ASSERT_LE(high.planes[0][i], 1.0f);
    ones += high.planes[0][i] == 1.0f;
  }
  EXPECT_EQ(ones, 377);
  EXPECT_EQ(high.planes[0][2048 + 188], 1.0f);
  EXPECT_LT(high.planes[0][2048 + 189], 1.0f);

  // A negative gain must give +0 in every entry, never -0, and signbit checks this.
  const KxImage negative = LutOf({128.0f, 0.0f, -20.0f, 10.0f});
  for (int i = 0; i < 4096; ++i) {
    ASSERT_EQ(negative.planes[0][i], 0.0f) << i;
    ASSERT_FALSE(std::signbit(negative.planes[0][i])) << i;
  }
}

TEST(TonalBandLut, CentreBeyondTheTableLeavesTheLowerFlank) {
  // 16 × 300 = 4800, so only the rising flank falls inside the table; entry 4095 is 705 entries
  // short of the middle.
  const KxImage lut = LutOf({300.0f, 0.0f, 75.0f, 10.0f});  // middle at 4800
  for (int i = 1; i < 4096; ++i) ASSERT_GE(lut.planes[0][i], lut.planes[0][i - 1]) << i;
  EXPECT_NEAR(lut.planes[0][4095], 0.75 * std::exp(-705.0 * 705.0 / 51200.0), 1e-9);
  EXPECT_LT(lut.planes[0][4095], 0.75f);
}

TEST(TonalBandLut, LevelShapesOnlyBeyondFive) {
  const KxImage plain = LutOf({});
  for (float level : {-5.0f, -4.9f, 0.0f, 4.9f, 5.0f}) {
    const KxImage lut = LutOf({128.0f, level, 75.0f, 10.0f});
    EXPECT_EQ(std::memcmp(lut.planes[0], plain.planes[0], 4096 * sizeof(float)), 0) << level;
  }
  // Strength 5: contrast around 0.5 pushes the top up and the flanks down; -50 the reverse.
  const KxImage steep = LutOf({128.0f, 50.0f, 75.0f, 10.0f});
  const KxImage flat = LutOf({128.0f, -50.0f, 75.0f, 10.0f});
  int changed = 0;
  for (int i = 0; i < 4096; ++i) {
    const float v = plain.planes[0][i];
    changed += steep.planes[0][i] != v;
    if (v > 0.51f) {
      EXPECT_GT(steep.planes[0][i], v) << i;
      EXPECT_LT(flat.planes[0][i], v) << i;
    } else if (v < 0.49f && v > 0.01f) {
      EXPECT_LT(steep.planes[0][i], v) << i;
      EXPECT_GT(flat.planes[0][i], v) << i;
    }
  }
  // More than 4000 of the 4096 entries must change, so the curve cannot be limited to the band's
  // top.
  EXPECT_GT(changed, 4000) << "the curve applies to every entry";
}

}  // namespace
