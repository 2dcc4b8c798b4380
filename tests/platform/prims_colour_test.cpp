/*
 * Tests the three-plane colour twist and the RGB to L*a*b* conversions against scalar or
 * double-precision formulas written here, and checks that padding and refused calls leave sentinel
 * values in place. Planes3 packs three padded planes into one vector for the planar functions.
 * LabReference and LabFromLinear give the double reference, and WorstLabError runs one conversion
 * on the SSE2, AVX2 and AVX-512 paths in turn. The parameterised suite forces a path in SetUp and
 * restores it in TearDown, so any test that forces a path itself must reset it afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/prims/colour.h"
#include "platform/prims/simd_path.h"

namespace {

// Each row is one output channel: three input weights followed by an additive offset, the layout
// ColorTwist32f_P3R reads. For white (1,1,1) the rows sum to 1, 0 and 0.
constexpr float kYCoCg[3][4] = {{0.25f, 0.5f, 0.25f, 0.0f}, {-0.25f, 0.5f, -0.25f, 0.0f}, {0.5f, 0.0f, -0.5f, 0.0f}};
// Fill value for padding and untouched memory; any stray write shows up as a change from it.
constexpr float kSentinel = -99.0f;

// Three planes back to back with one row step, a few floats of padding per row.
struct Planes3 {
  int32_t width, height, stride;
  std::vector<float> data;
  // Each row has three floats of padding, and the planes follow one another. For w=7, h=5: stride
  // 10, each plane 50 floats, 150 floats in all.
  Planes3(int32_t w, int32_t h) : width(w), height(h), stride(w + 3), data(size_t(3) * stride * h, kSentinel) {}
  float* Plane(int c) { return data.data() + size_t(c) * stride * height; }
  float& At(int c, int32_t x, int32_t y) { return Plane(c)[size_t(y) * stride + x]; }
  // Row step in bytes, as the functions take it; stride 10 gives 40.
  int32_t Step() const { return stride * 4; }
};

// Results are compared with ==, so the function must produce exactly the float of the scalar
// expression below, both into a separate destination and in place.
TEST(PrimsColourTwist, MatchesScalarFormulaInPlaceOrNot) {
  const float m[3][4] = {{0.299f, 0.587f, 0.114f, 0.01f}, {-0.169f, -0.331f, 0.5f, 0.0f}, {0.5f, -0.419f, -0.081f, 0.2f}};
  for (int32_t w : {1, 7, 33, 301}) {
    Planes3 src(w, 5), dst(w, 5);
    // Seeded by width so each width gets reproducible input.
    std::mt19937 rng{uint32_t(w)};
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int c = 0; c < 3; ++c)
      for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < w; ++x) src.At(c, x, y) = u(rng);
    // Copied before any call so the in-place run starts from the same inputs as the separate one.
    Planes3 inPlace = src;
    float* s[3] = {src.Plane(0), src.Plane(1), src.Plane(2)};
    float* d[3] = {dst.Plane(0), dst.Plane(1), dst.Plane(2)};
    float* ip[3] = {inPlace.Plane(0), inPlace.Plane(1), inPlace.Plane(2)};
    ASSERT_EQ(ColorTwist32f_P3R(s, src.Step(), d, dst.Step(), {w, 5}, m), 0);
    // Source and destination pointers are identical, so each pixel's three inputs must be read
    // before any of its outputs is written.
    ASSERT_EQ(ColorTwist32f_P3R(ip, inPlace.Step(), ip, inPlace.Step(), {w, 5}, m), 0);
    for (int c = 0; c < 3; ++c)
      for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          // The source is not modified by the out-of-place call, so it still holds the inputs.
          const float a = src.At(0, x, y), b = src.At(1, x, y), e = src.At(2, x, y);
          const float expected = m[c][0] * a + m[c][1] * b + m[c][2] * e + m[c][3];
          ASSERT_EQ(dst.At(c, x, y), expected);
          ASSERT_EQ(inPlace.At(c, x, y), expected);
        }
        // Columns from w up to the stride are padding and must keep the sentinel.
        for (int32_t x = w; x < dst.stride; ++x) ASSERT_EQ(dst.At(c, x, y), kSentinel);
      }
  }
}

TEST(PrimsColourTwist, WhiteToYCoCgAndRefusals) {
  Planes3 p(3, 2);
  // This fills the padding too, so every sample of the region is white.
  for (float& v : p.data) v = 1.0f;
  float* q[3] = {p.Plane(0), p.Plane(1), p.Plane(2)};
  ASSERT_EQ(ColorTwist32f_P3R(q, p.Step(), q, p.Step(), {3, 2}, kYCoCg), 0);
  EXPECT_EQ(p.At(0, 2, 1), 1.0f);
  EXPECT_EQ(p.At(1, 2, 1), 0.0f);
  EXPECT_EQ(p.At(2, 2, 1), 0.0f);

  Planes3 src(4, 4), dst(4, 4);
  float* s[3] = {src.Plane(0), src.Plane(1), src.Plane(2)};
  // A single null plane among otherwise valid destinations must be refused.
  float* d[3] = {dst.Plane(0), nullptr, dst.Plane(2)};
  float* good[3] = {dst.Plane(0), dst.Plane(1), dst.Plane(2)};
  EXPECT_EQ(ColorTwist32f_P3R(s, src.Step(), d, dst.Step(), {4, 4}, kYCoCg), kStsNullPtrErr);
  EXPECT_EQ(ColorTwist32f_P3R(s, src.Step(), good, dst.Step(), {4, 4}, nullptr), kStsNullPtrErr);
  EXPECT_EQ(ColorTwist32f_P3R(s, src.Step(), good, dst.Step(), {0, 4}, kYCoCg), kStsSizeErr);
  // A zero destination step is refused with kStsStepErr, not treated as an empty row.
  EXPECT_EQ(ColorTwist32f_P3R(s, src.Step(), good, 0, {4, 4}, kYCoCg), kStsStepErr);
  // None of the four refused calls may have written anything to dst, padding included.
  for (float v : dst.data) ASSERT_EQ(v, kSentinel);
}

// The same formulas in double.
void LabReference(double r, double g, double b, double lab[3]) {
  // sRGB decoding: a linear segment up to 0.04045, a 2.4 power above it.
  auto lin = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  // CIELAB f: a cube root above (6/29)^3 = 216/24389, and below it the linear segment with slope
  // (29/3)^3 / 116.
  auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
  r = lin(r), g = lin(g), b = lin(b);
  // X and Z are divided by the white point's X and Z; Y is not, since the white's Y is 1.
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
  lab[0] = 116.0 * f(y) - 16.0;
  lab[1] = 500.0 * (f(x) - f(y));
  lab[2] = 200.0 * (f(y) - f(z));
}

using kx::prims::SimdPath;

// Forces each vector path in turn, narrowed to what the processor offers.
class EveryPath : public testing::TestWithParam<SimdPath> {
 protected:
  void SetUp() override { kx::prims::ForceSimdPath(GetParam()); }
  void TearDown() override { kx::prims::ResetSimdPath(); }
};

// Test-name suffixes; default covers kAvx512.
std::string PathName(const testing::TestParamInfo<SimdPath>& info) {
  switch (info.param) {
    case SimdPath::kSse2: return "Sse2";
    case SimdPath::kAvx2: return "Avx2";
    default: return "Avx512";
  }
}

using PrimsRgbToLabPaths = EveryPath;
INSTANTIATE_TEST_SUITE_P(Paths, PrimsRgbToLabPaths, testing::Values(SimdPath::kSse2, SimdPath::kAvx2, SimdPath::kAvx512),
                         PathName);

// Over the RGB cube sampled at 1/40 (and the 8-bit levels near black, where the transfer
// function changes branch): within 0.002 of double, a* in -87..99, b* in -108..95.
TEST_P(PrimsRgbToLabPaths, AgreesWithDoubleOverTheCube) {
  // 41 levels over 0..1 plus the 16 lowest 8-bit levels, so n = 57.
  std::vector<float> levels;
  for (int k = 0; k <= 40; ++k) levels.push_back(float(k) / 40.0f);
  for (int k = 1; k <= 16; ++k) levels.push_back(float(k) / 255.0f);
  // Each row holds one red level and every green and blue pair: w = 57*57 = 3249 pixels, h = 57
  // rows.
  const int32_t n = int32_t(levels.size()), w = n * n, h = n;
  // Five floats of padding after each row's 3*w components.
  const int32_t stride = 3 * w + 5;
  std::vector<float> rgb(size_t(stride) * h, kSentinel);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j < n; ++j) {
        // Pixel (i*n + j) of row y gets red levels[y], green levels[i] and blue levels[j], so
        // every combination appears once.
        float* px = &rgb[size_t(y) * stride + 3 * (i * n + j)];
        px[0] = levels[y], px[1] = levels[i], px[2] = levels[j];
      }
  // The copy keeps the inputs in rgb while the conversion runs in place on lab.
  std::vector<float> lab = rgb;
  ASSERT_EQ(RGBToLab32f_C3R(lab.data(), stride * 4, lab.data(), stride * 4, {w, h}), 0);
  double worst = 0, aMin = 0, aMax = 0, bMin = 0, bMax = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const float* in = &rgb[size_t(y) * stride + 3 * x];
      const float* out = &lab[size_t(y) * stride + 3 * x];
      double ref[3];
      LabReference(in[0], in[1], in[2], ref);
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(out[c] - ref[c]));
      aMin = std::min(aMin, double(out[1])), aMax = std::max(aMax, double(out[1]));
      bMin = std::min(bMin, double(out[2])), bMax = std::max(bMax, double(out[2]));
    }
    // Padding floats after the row's 3*w components must keep the sentinel.
    for (int32_t x = 3 * w; x < stride; ++x) ASSERT_EQ(lab[size_t(y) * stride + x], kSentinel);
  }
  EXPECT_LE(worst, 0.002);
  EXPECT_GE(aMin, -87.0);
  EXPECT_LE(aMax, 99.0);
  EXPECT_GE(bMin, -108.0);
  EXPECT_LE(bMax, 95.0);
  // The extremes are near the primaries and secondaries, so the ranges are used almost fully.
  EXPECT_LT(aMin, -80.0);
  EXPECT_GT(aMax, 90.0);
  EXPECT_LT(bMin, -100.0);
  EXPECT_GT(bMax, 90.0);
}

// L*a*b* of colours whose components are given as linear values, in double.
void LabFromLinear(double r, double g, double b, double lab[3]) {
  // Unlike LabReference, this skips the decoding step, so callers pass values that are already
  // linear.
  auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
  const double fx = f((0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047);
  const double fy = f(0.2126729 * r + 0.7151522 * g + 0.0721750 * b);
  const double fz = f((0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883);
  lab[0] = 116.0 * fy - 16.0;
  lab[1] = 500.0 * (fx - fy);
  lab[2] = 200.0 * (fy - fz);
}

// The largest difference from the reference of the conversion of `rgb` (interleaved) on
// every vector path; `linear` gives each component's decoded value in double.
template <class Linear>
double WorstLabError(const std::vector<float>& rgb, Linear linear) {
  // The input is one interleaved row of w pixels.
  const int32_t w = int32_t(rgb.size() / 3);
  // The reference is computed once, outside the path loop.
  std::vector<double> ref(rgb.size());
  for (int32_t x = 0; x < w; ++x)
    LabFromLinear(linear(rgb[3 * x]), linear(rgb[3 * x + 1]), linear(rgb[3 * x + 2]), &ref[3 * x]);
  double worst = 0;
  // EXPECT_EQ inside the loop does not return early, so ResetSimdPath below is always reached.
  for (SimdPath path : {SimdPath::kSse2, SimdPath::kAvx2, SimdPath::kAvx512}) {
    kx::prims::ForceSimdPath(path);
    std::vector<float> lab = rgb;
    // Step w*12 bytes is three floats per pixel across the whole row.
    EXPECT_EQ(RGBToLab32f_C3R(lab.data(), w * 12, lab.data(), w * 12, {w, 1}), 0);
    for (size_t i = 0; i < lab.size(); ++i) worst = std::max(worst, std::abs(lab[i] - ref[i]));
  }
  kx::prims::ResetSimdPath();
  return worst;
}

double LinearRef(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// Every 8-bit colour, then 16-bit colours (0..32768) and floats in 0..1 drawn densely, on
// every vector path.
TEST(PrimsRgbToLab, EveryEightBitAndDenseSixteenBitAndFloatColoursWithin0002OnEveryPath) {
  double levels[256];
  // Each level is decoded from the float k/255 widened to double, so the reference starts from
  // exactly the value the function sees.
  for (int k = 0; k < 256; ++k) levels[k] = LinearRef(double(float(k) / 255.0f));
  double worst = 0;
  // One slice holds every green and blue pair for a single red level, 65536 pixels; the loop below
  // makes 256 such calls.
  std::vector<float> rgb(3 * 256 * 256);
  for (int r = 0; r < 256; ++r) {
    for (int g = 0; g < 256; ++g)
      for (int b = 0; b < 256; ++b) {
        float* px = &rgb[3 * (g * 256 + b)];
        px[0] = float(r) / 255.0f, px[1] = float(g) / 255.0f, px[2] = float(b) / 255.0f;
      }
    // The lambda maps each component back to its level by rounding, so 128/255 gives index 128,
    // and looks up the precomputed decoding instead of calling pow per component.
    worst = std::max(worst, WorstLabError(rgb, [&](float c) { return levels[int(std::lround(c * 255.0f))]; }));
  }
  EXPECT_LE(worst, 0.002) << "8-bit";
  std::vector<double> levels16(32769);
  // 32769 levels, 0 through 32768 inclusive.
  for (int k = 0; k <= 32768; ++k) levels16[k] = LinearRef(double(float(k) / 32768.0f));
  std::mt19937 rng{17};
  std::uniform_int_distribution<int> level(0, 32768);
  worst = 0;
  for (int slice = 0; slice < 16; ++slice) {
    // Each slice redraws all 196608 components.
    for (float& v : rgb) v = float(level(rng)) / 32768.0f;
    worst = std::max(worst, WorstLabError(rgb, [&](float c) { return levels16[int(std::lround(c * 32768.0f))]; }));
  }
  EXPECT_LE(worst, 0.002) << "16-bit";
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  worst = 0;
  for (int slice = 0; slice < 4; ++slice) {
    for (float& v : rgb) v = unit(rng);
    // Arbitrary floats have no table, so the decoding is computed directly.
    worst = std::max(worst, WorstLabError(rgb, [](float c) { return LinearRef(c); }));
  }
  EXPECT_LE(worst, 0.002) << "float";
}

// Colours outside the cube follow the same formulas, also far outside; what is not a number
// stays so, and the paths agree to the bit.
TEST_P(PrimsRgbToLabPaths, OutsideTheCubeAndAgreementOfPaths) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // Negative values, values above 1, values at the transfer function's branch point and just past
  // it, and tiny magnitudes of both signs.
  const float values[] = {-0.5f, -20.0f, 1.5f, 15.9f, 16.5f, 1000.0f, 0.04045f, 0.0405f, -1e-30f, 1e-30f};
  std::vector<float> rgb;
  // Each value becomes red with green 0.3, then red and green together, always with blue 0.7,
  // giving 20 pixels.
  for (float v : values)
    for (float u : {0.3f, v})
      rgb.insert(rgb.end(), {v, u, 0.7f});
  std::vector<float> lab = rgb;
  const int32_t w = int32_t(rgb.size() / 3);
  // Out of place here: rgb stays the input and lab receives the output.
  ASSERT_EQ(RGBToLab32f_C3R(rgb.data(), w * 12, lab.data(), w * 12, {w, 1}), 0);
  for (int32_t x = 0; x < w; ++x) {
    double ref[3];
    LabReference(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2], ref);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(lab[3 * x + c], ref[c], 0.002 + 1e-5 * std::abs(ref[c])) << rgb[3 * x] << " channel " << c;
  }
  // Two pixels: red NaN, then red infinity.
  float odd[] = {nan, 0.5f, 0.5f, inf, 0.5f, 0.5f};
  ASSERT_EQ(RGBToLab32f_C3R(odd, 24, odd, 24, {2, 1}), 0);
  // A NaN in one input must reach all three outputs.
  EXPECT_TRUE(std::isnan(odd[0]) && std::isnan(odd[1]) && std::isnan(odd[2]));
  // Only L* is checked for the infinite pixel; it follows from the infinite Y.
  EXPECT_EQ(odd[3], inf);

  // Every path gives the bits of the narrowest one, at every position in a row.
  std::vector<float> colours(3 * 1001);
  std::mt19937 rng{3};
  std::uniform_real_distribution<float> unit(-0.1f, 1.1f);
  for (float& v : colours) v = unit(rng);
  std::vector<float> mine = colours, narrow = colours;
  // Computed on the path SetUp forced, out of place, over 1001 pixels.
  ASSERT_EQ(RGBToLab32f_C3R(colours.data(), 3 * 1001 * 4, mine.data(), 3 * 1001 * 4, {1001, 1}), 0);
  // The forced path is undone by TearDown.
  kx::prims::ForceSimdPath(SimdPath::kSse2);
  ASSERT_EQ(RGBToLab32f_C3R(narrow.data(), 3 * 1001 * 4, narrow.data(), 3 * 1001 * 4, {1001, 1}), 0);
  EXPECT_EQ(mine, narrow);
}

// L* alone is the L* of the whole conversion to the bit, at every position of rows of every
// length, in place or not, for colours inside the cube, outside it, and not numbers at all.
TEST_P(PrimsRgbToLabPaths, LightnessAloneIsTheConversionsLightness) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float odd[] = {nan, inf, -inf, -0.0f, 16.0f, 16.5f, -17.0f, 1e30f, 0.04045f, -1e-30f};
  std::mt19937 rng{11};
  std::uniform_real_distribution<float> unit(-0.1f, 1.1f);
  // Widths on either side of 16 and 64, plus 1 and 301, so rows end at many remainders.
  for (int32_t w : {1, 5, 15, 16, 17, 63, 64, 65, 301}) {
    Planes3 p(w, 3);
    for (int c = 0; c < 3; ++c)
      for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < w; ++x) p.At(c, x, y) = unit(rng);
    // Row 2 holds a value the vector form leaves to the scalar one at a few places.
    for (int32_t x = 0; x < w; x += 7) p.At(x % 3, x, 2) = odd[(x / 7) % 10];
    // An interleaved copy of the planes, fed to the full conversion to obtain the expected L*.
    std::vector<float> rgb(size_t(3) * w * 3), lab;
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) rgb[(size_t(y) * w + x) * 3 + c] = p.At(c, x, y);
    lab = rgb;
    ASSERT_EQ(RGBToLab32f_C3R(lab.data(), w * 12, lab.data(), w * 12, {w, 3}), 0);
    // The output rows are w+2 floats apart, leaving two padding floats per row.
    std::vector<float> l(size_t(w + 2) * 3, kSentinel);
    const float* src[3] = {p.Plane(0), p.Plane(1), p.Plane(2)};
    ASSERT_EQ(RGBToLabLightness32f_P3C1R(src, p.Step(), l.data(), (w + 2) * 4, {w, 3}), 0);
    Planes3 inPlace = p;
    float* ip[3] = {inPlace.Plane(0), inPlace.Plane(1), inPlace.Plane(2)};
    // The output overwrites the green plane with the input step, so every pixel's green must be
    // read before its L* is stored.
    ASSERT_EQ(RGBToLabLightness32f_P3C1R(ip, inPlace.Step(), ip[1], inPlace.Step(), {w, 3}), 0);
    for (int32_t y = 0; y < 3; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const float want = lab[(size_t(y) * w + x) * 3];
        // Comparing bits lets NaN and -0.0 outputs be checked exactly, which float == cannot do.
        const uint32_t bits = std::bit_cast<uint32_t>(want);
        ASSERT_EQ(std::bit_cast<uint32_t>(l[size_t(y) * (w + 2) + x]), bits) << "width " << w << " at " << x << "," << y;
        ASSERT_EQ(std::bit_cast<uint32_t>(inPlace.At(1, x, y)), bits) << "in place, width " << w;
      }
      // Only the first padding float of each row is checked.
      EXPECT_EQ(l[size_t(y) * (w + 2) + w], kSentinel);
    }
  }
  Planes3 q(2, 1);
  const float* none[3] = {q.Plane(0), nullptr, q.Plane(2)};
  float out = kSentinel;
  // A null plane must be refused without writing to out.
  EXPECT_EQ(RGBToLabLightness32f_P3C1R(none, q.Step(), &out, 8, {1, 1}), kStsNullPtrErr);
  const float* all[3] = {q.Plane(0), q.Plane(1), q.Plane(2)};
  EXPECT_EQ(RGBToLabLightness32f_P3C1R(all, q.Step(), &out, 8, {0, 1}), kStsSizeErr);
  EXPECT_EQ(out, kSentinel);
}

TEST(PrimsRgbToLab, WhiteBlackAndRefusals) {
  float px[6] = {1, 1, 1, 0, 0, 0};
  ASSERT_EQ(RGBToLab32f_C3R(px, 24, px, 24, {2, 1}), 0);
  // White gives L* of 100 with a* and b* near zero; black gives exact zeros.
  EXPECT_NEAR(px[0], 100.0f, 1e-3);
  EXPECT_NEAR(px[1], 0.0f, 1e-3);
  EXPECT_NEAR(px[2], 0.0f, 1e-3);
  EXPECT_EQ(px[3], 0.0f);
  EXPECT_EQ(px[4], 0.0f);
  EXPECT_EQ(px[5], 0.0f);
  float keep[3] = {0.2f, 0.4f, 0.6f};
  // The three refused calls must leave keep as it was.
  EXPECT_EQ(RGBToLab32f_C3R(nullptr, 12, keep, 12, {1, 1}), kStsNullPtrErr);
  EXPECT_EQ(RGBToLab32f_C3R(keep, 12, keep, 12, {1, 0}), kStsSizeErr);
  // A negative destination step is refused.
  EXPECT_EQ(RGBToLab32f_C3R(keep, 12, keep, -12, {1, 1}), kStsStepErr);
  EXPECT_EQ(keep[0], 0.2f);
  EXPECT_EQ(keep[2], 0.6f);
}

}  // namespace
