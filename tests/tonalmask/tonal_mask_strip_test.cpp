/*
 * Checks the tonal channel and the strip step of the mask. Each mode is tried on single colours,
 * and the twist table is checked against its defined numbers. Modes out of range must give zero,
 * and images of fewer than three planes must give channel 0 in every mode. The vector code must
 * match a scalar model bit for bit on offset strip views. The strip must either look its channel
 * up in the table at once or return its range for a later stretch.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "image/filled_image.h"
#include "tonalmask/tonal_mask_run.h"
#include "tonalmask/tonal_mask_strip.h"

namespace {

struct Rgb {
  float r, g, b;
};

// The tonal channel of one colour, through a small image of it.
float ChannelOf(int32_t mode, Rgb c) {
  const float v[3] = {c.r, c.g, c.b};
  // Every pixel of the 5x3 image holds the colour, and the value read is the one at row 1, column
  // 2.
  KxImage in = Filled(5, 3, 3, [&](int ch, int, int) { return v[ch]; });
  KxImage m(5, 3, 1);
  DeriveTonalChannel(in, m, mode);
  return m.Row(0, 1)[2];
}

TEST(TonalChannel, EachModeOnItsStatedColours) {
  const Rgb black{0, 0, 0}, white{1, 1, 1}, grey{0.5f, 0.5f, 0.5f}, red{1, 0, 0}, green{0, 1, 0},
      blue{0, 0, 1}, mixed{0.2f, 0.6f, 0.9f};
  // Worked values: mode 1 on mixed is 0.05 + 0.3 + 0.225 = 0.575. Mode 2's 0.025 and 0.35 are
  // mixed's rows Cg and Co through YCoCgTwist (-0.05 + 0.3 - 0.225 and 0.1 - 0.45), taken as a
  // length and doubled. Mode 11 on green is sqrt(3/6).
  const struct {
    int32_t mode;
    Rgb colour;
    double expected;
    double tolerance;
  } cases[] = {
      {0, mixed, 0.2f, 0},
      {1, white, 1.0, 0},
      {1, mixed, 0.25 * 0.2 + 0.5 * 0.6 + 0.25 * 0.9, 1e-6},
      {2, grey, 0.0, 0},
      {2, red, 1.0, 0},  // 2 sqrt(0.0625 + 0.25) = 1.118, clamped
      {2, mixed, 2 * std::sqrt(0.025 * 0.025 + 0.35 * 0.35), 1e-6},
      {3, black, 0.5, 0},
      {3, white, 0.5, 0},
      {3, green, 1.0, 0},
      {4, red, 1.0, 0},
      {4, blue, 0.0, 0},
      {5, black, 0.0, 1e-6},
      {5, white, 1.0, 1e-4},
      {6, grey, 87.0 / 186.0, 1e-4},   // a* = 0
      {7, grey, 108.0 / 203.0, 1e-4},  // b* = 0
      {6, green, (-86.18 + 87.0) / 186.0, 2e-3},
      {7, blue, (-107.86 + 108.0) / 203.0, 2e-3},
      {8, mixed, 0.2f, 0},
      {9, mixed, 0.6f, 0},
      {10, mixed, 0.9f, 0},
      {11, white, 1.0, 0},
      {11, green, std::sqrt(0.5), 1e-7},
      {11, blue, std::sqrt(1.0 / 6.0), 1e-7},
  };
  // A tolerance of 0 demands the exact float.
  for (const auto& c : cases) {
    EXPECT_NEAR(ChannelOf(c.mode, c.colour), c.expected, c.tolerance)
        << "mode " << c.mode << " on " << c.colour.r << "," << c.colour.g << "," << c.colour.b;
  }
}

// The luma and chroma twist holds the numbers it is defined with, rows Y, Cg, Co.
TEST(TonalChannel, TheYCoCgTwistHoldsItsDefinedNumbers) {
  const float defined[3][4] = {
      {0.25f, 0.5f, 0.25f, 0.0f}, {-0.25f, 0.5f, -0.25f, 0.0f}, {0.5f, 0.0f, -0.5f, 0.0f}};
  for (int r = 0; r < 3; ++r) {
    // The fourth column is zero in every row.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(YCoCgTwist[r][c], defined[r][c]) << r << "," << c;
  }
}

TEST(TonalChannel, ModesOutsideTheRangeGiveZero) {
  for (int32_t mode : {12, 100, -1, std::numeric_limits<int32_t>::min()}) {
    KxImage in = Filled(7, 4, 3, [](int c, int x, int y) { return 0.1f * float(c + x + y); });
    // The NaN prefill makes any pixel the derivation leaves unwritten fail the check, since NaN
    // never equals 0.
    KxImage m = Filled(7, 4, 1, [](int, int, int) { return std::numeric_limits<float>::quiet_NaN(); });
    DeriveTonalChannel(in, m, mode);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 7; ++x) ASSERT_EQ(m.Row(0, y)[x], 0.0f) << mode;
  }
}

TEST(TonalChannel, FewerThanThreeChannelsAlwaysGiveChannelZero) {
  for (int channels : {1, 2}) {
    // Channel 1 holds 0.9, so a mode that read any channel but 0 would show.
    KxImage in = Filled(9, 3, channels, [](int c, int x, int) { return c == 0 ? 0.05f * float(x) : 0.9f; });
    // Mode 12 is included on purpose: with fewer than three planes even a mode out of range yields
    // channel 0, unlike the three-plane case above.
    for (int32_t mode = 0; mode <= 12; ++mode) {
      KxImage m(9, 3, 1);
      DeriveTonalChannel(in, m, mode);
      for (int x = 0; x < 9; ++x) ASSERT_EQ(m.Row(0, 2)[x], 0.05f * float(x)) << channels << " " << mode;
    }
  }
}

// A scalar model of the modes whose formula fixes the bits, over widths that are not a
// multiple of the vector width and over a strip view with an offset.
TEST(TonalChannel, MatchesAScalarModelOnViews) {
  for (int width : {1, 7, 17, 33}) {
    KxImage parent = Filled(width, 23, 3, [](int c, int x, int y) {
      return float((x * 37 + y * 11 + c * 101) % 97) / 96.0f;
    });
    KxImage in;
    // The view starts partway down the 23-row parent, so the derivation must index rows through
    // the view's own rows and steps.
    MakeStripView(in, parent, PlaneSize{width, 6}, 2, 4, 0);  // rows 12..17
    for (int32_t mode : {0, 8, 9, 10, 11}) {
      KxImage m(width, 6, 1);
      DeriveTonalChannel(in, m, mode);
      for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < width; ++x) {
          const float r = in.Row(0, y)[x], g = in.Row(1, y)[x], b = in.Row(2, y)[x];
          float want = r;
          if (mode >= 8 && mode <= 10) want = in.Row(mode - 8, y)[x];
          // ASSERT_EQ compares bits, so this expression keeps the operand order and single
          // precision that the code under test is expected to use.
          if (mode == 11) want = std::sqrt(((r * r * 2.0f) + (g * g * 3.0f) + b * b) / 6.0f);
          ASSERT_EQ(m.Row(0, y)[x], want) << "mode " << mode << " width " << width << " at " << x << "," << y;
        }
      }
    }
  }
}

// The strip's part: the channel mapped through the table at once, or its range kept for the
// stretch over the whole image.
TEST(TonalMaskStrip, MapsNowOrReturnsTheRange) {
  const KxImage lut = TonalBandLut(128.0f, 0.0f, 75.0f, 10.0f);
  KxImage in = Filled(4, 2, 1, [](int, int x, int y) { return 0.25f * float(x) + 0.1f * float(y); });
  KxImage m(4, 2, 1);
  // With one input plane, mode 1 yields the plane itself, and autoLevels starts at 0, so the table
  // is applied at once.
  TonalStripArgs args{&in, &m, &lut, 1, 0};
  TonalMaskStrip(&args);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      const float v = in.Row(0, y)[x];
      // For example, v = 0.85 gives the index int(3481.6) = 3481.
      EXPECT_EQ(m.Row(0, y)[x], lut.planes[0][int(v * 4095.9990234375f)]);
    }

  args.autoLevels = 1;
  const TonalRange r = TonalMaskStrip(&args);
  EXPECT_EQ(r.lo, 0.0f);
  // 0.85 is the largest pixel, 0.25 x 3 + 0.1 x 1; lo comes from pixel (0,0).
  EXPECT_EQ(r.hi, 0.85f);
  EXPECT_EQ(m.Row(0, 1)[3], 0.85f) << "the channel waits for the stretch";
  MapTonalStrip(&args, TonalRange{0.0f, 1.7f});
  // The stretch over 0..1.7 maps 0.85 to 0.5, which gives the index int(2047.9995) = 2047.
  EXPECT_EQ(m.Row(0, 1)[3], lut.planes[0][int(0.5f * 4095.9990234375f)]);
}

}  // namespace
