/*
 * Checks the KxImage tone operations against fixed values: SigmoidalContrast with positive and
 * negative strengths, its inverse, the weak strengths that only copy, and the failure of its
 * temporary allocation. It then checks SigmoidCurve, the table index ApplyLut reads for each
 * value, and ApplyCubicLut mapping plane zero into an allocated destination.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "filled_image.h"
#include "image/KxImage.h"
#include "platform/prims/memory.h"

namespace {

// Five evenly spaced inputs across 0..1, covering both ends and the midpoint.
const float kInputs[5] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};

// One row holding the five inputs, in a plane padded as the allocator pads it.
KxImage FiveValues() { return Filled(5, 1, 1, [](int, int x, int) { return kInputs[x]; }); }

struct CurveCase {
  float strength;
  float out[5];
};

TEST(SigmoidalContrast, CurveValues) {
  // Strength 5 pushes values away from 0.5 (0.25 becomes 0.1731), and -5 pulls them toward it
  // (0.25 becomes 0.3189). 0, 0.5 and 1 stay fixed either way.
  const CurveCase cases[] = {
      {5.0f, {0.0f, 0.1731f, 0.5f, 0.8269f, 1.0f}},
      {-5.0f, {0.0f, 0.3189f, 0.5f, 0.6811f, 1.0f}},
  };
  for (const CurveCase& c : cases) {
    const KxImage src = FiveValues();
    KxImage out;
    out.SigmoidalContrast(src, c.strength);
    for (int x = 0; x < 5; ++x) EXPECT_NEAR(out.Row(0, 0)[x], c.out[x], 1e-4) << c.strength << " at " << kInputs[x];
    // The midpoint must come out as exactly 0.5, not just close to it.
    EXPECT_EQ(out.Row(0, 0)[2], 0.5f);
  }
}

TEST(SigmoidalContrast, InverseUndoesTheCurve) {
  KxImage img = Filled(101, 3, 1, [](int, int x, int) { return float(x) / 100.0f; });
  const KxImage original = Filled(101, 3, 1, [](int, int x, int) { return float(x) / 100.0f; });
  img.SigmoidalContrast(5.0f);
  // Applying -5 after 5 must restore every value to within 2e-6.
  img.SigmoidalContrast(-5.0f);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 101; ++x) EXPECT_NEAR(img.Row(0, y)[x], original.Row(0, y)[x], 2e-6);
}

TEST(SigmoidalContrast, WeakStrengthsCopy) {
  // Magnitudes up to 0.5, both signed zeros and NaN must all produce a one-channel, bit-for-bit
  // copy of the source.
  for (float s : {0.0f, 0.3f, 0.5f, -0.5f, -0.0f, std::numeric_limits<float>::quiet_NaN()}) {
    const KxImage src = FiveValues();
    KxImage out;
    out.SigmoidalContrast(src, s);
    ASSERT_EQ(out.channels, 1);
    // 5 * 4 bytes is the five floats of the row.
    EXPECT_EQ(std::memcmp(out.Row(0, 0), src.Row(0, 0), 5 * 4), 0) << s;
  }
}

TEST(SigmoidalContrast, TemporaryThatCannotBeAllocatedThrowsAndLeaksNothing) {
  const KxImage src = FiveValues();
  // The destination is allocated before the live count is taken, so the first allocation inside
  // the call is the temporary.
  KxImage out(5, 1, 1);
  const int64_t live = PrimsLiveAllocations();
  PrimsFailAllocationAt(1);
  // The call must throw, and the live count must return to where it was.
  EXPECT_THROW(out.SigmoidalContrast(src, -5.0f), NO_MEMORY_ERROR);
  PrimsFailAllocationAt(0);
  EXPECT_EQ(PrimsLiveAllocations(), live);
}

TEST(SigmoidCurve, CurveValues) {
  const float expected[5] = {1.0e-6f, 0.0701f, 0.5f, 0.9299f, 0.999999f};
  KxImage img = FiveValues();
  img.SigmoidCurve(10.0f, 0.5f);
  for (int x = 0; x < 5; ++x) EXPECT_NEAR(img.Row(0, 0)[x], expected[x], 1e-4) << kInputs[x];
  // The endpoints are checked again at a tighter 1e-7, because 1e-6 and 0.999999 are too close to
  // 0 and 1 for the looser bound to tell them apart.
  EXPECT_NEAR(img.Row(0, 0)[0], 1.0e-6f, 1e-7);
  EXPECT_NEAR(img.Row(0, 0)[4], 0.999999f, 1e-7);
}

struct LutCase {
  float value;
  float entry;
};

// A table whose entry i holds i shows the index each value reads.
TEST(ApplyLut, IndexOfEachValue) {
  // With entry i holding i, the output value is the index that was read.
  std::vector<float> table(4096);
  for (int i = 0; i < 4096; ++i) table[i] = float(i);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The index is the value times 4095.9990234375, truncated. So 0.5 gives 2047.9995 and reads
  // 2047, 1.0 reads 4095, and 1/4095.999 reads 1. Negative values and NaN clamp to 0, while 2.0
  // and infinity clamp to 4095.
  const LutCase cases[] = {{0.0f, 0},       {0.5f, 2047},     {1.0f, 4095}, {1.0f / 4095.9990234375f, 1},
                           {-0.0001f, 0},   {nan, 0},         {2.0f, 4095}, {-7.0f, 0},
                           {std::numeric_limits<float>::infinity(), 4095}};
  // Two identical rows show that every row is mapped, not just the first.
  KxImage img = Filled(int(std::size(cases)), 2, 1, [&](int, int x, int) { return cases[x].value; });
  img.ApplyLut(table.data(), 4096);
  for (size_t x = 0; x < std::size(cases); ++x) {
    EXPECT_EQ(img.Row(0, 0)[x], cases[x].entry) << cases[x].value;
    EXPECT_EQ(img.Row(0, 1)[x], cases[x].entry) << cases[x].value;
  }
}

TEST(ApplyLut, OtherPlanesAreOnlyScaled) {
  // Every entry is -1, so plane 0 must become -1 everywhere, while planes 1 and 2 are only
  // multiplied by the scale.
  std::vector<float> table(4096, -1.0f);
  KxImage img = Filled(7, 3, 3, [](int c, int x, int y) { return 0.1f * float(c + x + y) / 12.0f; });
  const KxImage before = Filled(7, 3, 3, [](int c, int x, int y) { return 0.1f * float(c + x + y) / 12.0f; });
  img.ApplyLut(table.data(), 4096);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x)
        EXPECT_EQ(img.Row(c, y)[x], c == 0 ? -1.0f : before.Row(c, y)[x] * 4095.9990234375f);
}

TEST(ApplyCubicLut, MapsPlaneZeroIntoAnAllocatedDestination) {
  // The four levels map to their cubes, so the fitted curve must reproduce v * v * v between them.
  const float levels[4] = {0.0f, 1.0f, 2.0f, 3.0f}, values[4] = {0.0f, 1.0f, 8.0f, 27.0f};
  // Row 0 holds 0, 0.5, 1 and 1.5, and row 1 holds 1, 1.5, 2 and 2.5.
  const KxImage src = Filled(4, 2, 1, [](int, int x, int y) { return float(x) * 0.5f + float(y); });
  // Prefilled with -3 so that any pixel left unwritten would fail the check.
  KxImage dst = Filled(4, 2, 1, [](int, int, int) { return -3.0f; });
  dst.ApplyCubicLut(src, levels, values, 4);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      const float v = src.Row(0, y)[x];
      EXPECT_NEAR(dst.Row(0, y)[x], v * v * v, 1e-5) << v;
    }
  // Fewer than two levels: the platform refuses and the plane keeps its values.
  dst.ApplyCubicLut(src, levels, values, 1);
  // The last pixel of row 1 is 2.5, so it must still hold 15.625 from the first call.
  EXPECT_NEAR(dst.Row(0, 1)[3], 2.5f * 2.5f * 2.5f, 1e-5);
}

}  // namespace
