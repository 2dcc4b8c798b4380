/*
 * Tests a scaled table lookup, a cubic interpolating lookup and the division of a constant by each
 * element, on every SIMD path from 0 up to BestSimdPath. The lookup index must equal
 * ReferenceIndex: the product v * scale truncated and held inside the table, with NaN and
 * non-positive values sent to entry 0. Sentinel padding around rows and outputs shows that nothing
 * is written past the region. Refused calls must leave their data unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "platform/prims/lut.h"
#include "platform/prims/simd_path.h"
#include "platform/prims/vec1d.h"
#include "platform/simd_path_scope.h"

namespace {

using kx::prims::SimdPath;

constexpr float kScale4096 = 4095.9990234375f;  // (float)(4096 - 0.001)
// Fills space just past each region, so any write beyond the width shows up.
constexpr float kSentinel = -5.0f;

int32_t ReferenceIndex(float v, float scale, int32_t n) {
  const float t = v * scale;
  if (!(t > 0.0f)) return 0;
  if (t >= float(n)) return n - 1;
  return std::min(int32_t(t), n - 1);
}

std::vector<float> Ramp(int32_t n) {
  std::vector<float> t(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) t[i] = float(i);
  return t;
}

TEST(PrimsLookUp, IndexTruncatesAndIsHeldInsideTheTable) {
  const std::vector<float> table = Ramp(4096);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    float v;
    float entry;
  } cases[] = {{0.0f, 0},          {-0.0f, 0},     {0.5f, 2047},    {1.0f, 4095},   {1.0f / kScale4096, 1},
               {std::nextafter(1.0f / kScale4096, 0.0f), 0},          {-0.0001f, 0},  {nan, 0},
               {-nan, 0},          {2.0f, 4095},   {inf, 4095},     {-inf, 0},      {1e30f, 4095},
               {-1e30f, 0},        {0.25f, 1023}};
  // Each value at every position of a row longer than two vectors, so every path and the tail see it.
  for (int p = 0; p <= int(kx::prims::BestSimdPath()); ++p) {
    SimdPathScope path{SimdPath(p)};
    for (const Case& c : cases) {
      const int32_t w = 37;
      // The row holds 37 values and then 4 sentinels. The step is given in bytes, (w + 4) * 4, and
      // the region is just the first 37.
      std::vector<float> row(w + 4, kSentinel);
      for (int32_t x = 0; x < w; ++x) row[x] = c.v;
      ASSERT_EQ(LookUpScaled32f_C1IR(row.data(), (w + 4) * 4, {w, 1}, kScale4096, table.data(), 4096), 0);
      for (int32_t x = 0; x < w; ++x) ASSERT_EQ(row[x], c.entry) << c.v << " path " << p;
      for (int32_t x = w; x < w + 4; ++x) ASSERT_EQ(row[x], kSentinel);
    }
  }
}

TEST(PrimsLookUp, EveryPathMatchesTheScalarIndexOnRandomValues) {
  const int32_t n = 300, w = 517, h = 131;
  std::vector<float> table(n);
  for (int32_t i = 0; i < n; ++i) table[i] = std::sin(float(i));
  std::mt19937 rng(7);
  // The range reaches past both ends of [0, 1], so values are clamped on both sides. With scale
  // 299.5, anything at or above 300 / 299.5 lands on the last entry.
  std::uniform_real_distribution<float> u(-0.5f, 1.5f);
  std::vector<float> src(size_t(w) * h);
  for (float& v : src) v = u(rng);
  for (int p = 0; p <= int(kx::prims::BestSimdPath()); ++p) {
    SimdPathScope path{SimdPath(p)};
    std::vector<float> plane = src;
    ASSERT_EQ(LookUpScaled32f_C1IR(plane.data(), w * 4, {w, h}, 299.5f, table.data(), n), 0);
    for (size_t i = 0; i < plane.size(); ++i) ASSERT_EQ(plane[i], table[ReferenceIndex(src[i], 299.5f, n)]);
  }
}

TEST(PrimsLookUp, Refusals) {
  std::vector<float> plane(16, 0.5f), table = Ramp(4);
  EXPECT_EQ(LookUpScaled32f_C1IR(plane.data(), 64, {4, 4}, 1.0f, nullptr, 4), kStsNullPtrErr);
  EXPECT_EQ(LookUpScaled32f_C1IR(plane.data(), 64, {4, 4}, 1.0f, table.data(), 0), kStsSizeErr);
  EXPECT_EQ(LookUpScaled32f_C1IR(plane.data(), 0, {4, 4}, 1.0f, table.data(), 4), kStsStepErr);
  // None of the refused calls changed the plane.
  for (float v : plane) EXPECT_EQ(v, 0.5f);
}

struct CubicCase {
  std::vector<float> levels, values;
  float in, out;
};

TEST(PrimsCubicLut, InterpolatesThroughThePoints) {
  const std::vector<CubicCase> cases = {
      // At a level: the value itself.
      {{0, 1, 2, 3, 4}, {5, -1, 7, 2, 0}, 2.0f, 7.0f},
      {{0, 1, 2, 3, 4}, {5, -1, 7, 2, 0}, 4.0f, 0.0f},
      // Points on a cubic give the cubic between them (x^3 - 2x at 2.5 = 10.625).
      {{0, 1, 2, 3, 4, 5}, {0, -1, 4, 21, 56, 115}, 2.5f, 10.625f},
      {{0, 1, 2, 3, 4, 5}, {0, -1, 4, 21, 56, 115}, 0.5f, -0.875f},
      // Two points: the line; three: the parabola (x^2 at 1.5).
      {{0, 2}, {1, 5}, 0.5f, 2.0f},
      {{0, 1, 2}, {0, 1, 4}, 1.5f, 2.25f},
      // Outside the levels: unchanged.
      {{0, 1, 2}, {9, 9, 9}, -0.5f, -0.5f},
      {{0, 1, 2}, {9, 9, 9}, 2.5f, 2.5f},
  };
  for (const CubicCase& c : cases) {
    // The second input and output slots hold sentinels. The one-pixel region must neither read the
    // first nor write the second.
    float px[2] = {c.in, kSentinel}, out[2] = {kSentinel, kSentinel};
    ASSERT_EQ(LUTCubic32f_C1R(px, 8, out, 8, {1, 1}, c.values.data(), c.levels.data(), int32_t(c.levels.size())), 0);
    EXPECT_NEAR(out[0], c.out, 1e-5) << c.in;
    EXPECT_EQ(out[1], kSentinel);
  }
}

TEST(PrimsCubicLut, FewerThanTwoLevelsAreRefusedAndNothingIsWritten) {
  const float levels[1] = {0}, values[1] = {1};
  float plane[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  // Level counts of 1, 0 and -3 are all refused.
  for (int32_t n : {1, 0, -3}) EXPECT_EQ(LUTCubic32f_C1R(plane, 8, plane, 8, {2, 2}, values, levels, n), kStsLUTNofLevelsErr);
  EXPECT_EQ(LUTCubic32f_C1R(plane, 8, plane, 8, {2, 2}, nullptr, levels, 2), kStsNullPtrErr);
  EXPECT_EQ(plane[0], 0.1f);
  EXPECT_EQ(plane[3], 0.4f);
}

TEST(PrimsVec1d, ConstantDividedByEachElement) {
  float v[5] = {2.0f, -4.0f, 0.5f, 0.0f, 3.0f};
  // Only the first 4 elements become 1 / v[i]. The zero gives +inf, and v[4] must stay 3.
  ASSERT_EQ(DivCRev32f_I(1.0f, v, 4), 0);
  EXPECT_EQ(v[0], 0.5f);
  EXPECT_EQ(v[1], -0.25f);
  EXPECT_EQ(v[2], 2.0f);
  EXPECT_EQ(v[3], std::numeric_limits<float>::infinity());
  EXPECT_EQ(v[4], 3.0f);
  EXPECT_EQ(DivCRev32f_I(1.0f, nullptr, 4), kStsNullPtrErr);
  // The zero-length call is refused and leaves v[0] as the first call left it.
  EXPECT_EQ(DivCRev32f_I(1.0f, v, 0), kStsSizeErr);
  EXPECT_EQ(v[0], 0.5f);
}

}  // namespace
