/*
 * Tests conversions between 8-bit, 16-bit and float planes, and three-channel split and merge,
 * against exact expectations and a naive reference. Plane<T> surrounds its rows with padding and
 * 64-byte guard zones, all filled with 0xA5, so OutsideUntouched can detect any write beyond a
 * row's samples. The float-to-integer tests run once per vector path: SetUp forces it with
 * ForceSimdPath and TearDown calls ResetSimdPath. The other tests run on whatever path is current.
 * Refused calls must return their status and leave the destination bytes unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "platform/prims/convert.h"
#include "platform/prims/simd_path.h"

namespace {

// A plane of T with `pad` spare samples after every row and a guard zone before and after,
// everything outside the rows filled with a sentinel byte.
template <class T>
struct Plane {
  // Every byte that is not a sample starts with this value.
  static constexpr uint8_t kSentinel = 0xA5;
  static constexpr int kGuard = 64;
  // The step is in bytes: float, w=8, one channel, pad 5 gives 13*4 = 52 bytes. The vector adds
  // 128 guard bytes to step*h.
  Plane(int32_t w, int32_t h, int32_t channels = 1, int32_t pad = 5)
      : width(w), height(h), samples(w * channels),
        step(int32_t((w * channels + pad) * sizeof(T))),
        bytes(size_t(kGuard * 2 + int64_t(step) * h), kSentinel) {}
  // Skips the leading guard zone; row 0 starts here.
  uint8_t* base() { return bytes.data() + kGuard; }
  T* data() { return reinterpret_cast<T*>(base()); }
  T& at(int32_t x, int32_t y) {
    // x counts samples, not pixels, so with three channels the sample of channel c of pixel p is x
    // = 3p + c; 64-bit arithmetic keeps the offset from overflowing.
    return *reinterpret_cast<T*>(base() + int64_t(y) * step + int64_t(x) * sizeof(T));
  }
  // Fills the samples (not the padding) with f(x, y).
  template <class F>
  void Fill(F f) {
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < samples; ++x) at(x, y) = f(x, y);
  }
  // True when no byte outside the samples of the rows was written.
  bool OutsideUntouched() {
    for (size_t i = 0; i < bytes.size(); ++i) {
      // Offset relative to the first row; the leading guard gives negative offsets.
      const int64_t off = int64_t(i) - kGuard;
      // A byte is a sample when it lies within the rows and its column offset is below
      // samples*sizeof(T). With step 52 and 8 floats, bytes 0..31 of each row are samples and
      // 32..51 are padding.
      const bool inside = off >= 0 && off < int64_t(step) * height &&
                          off % step < int64_t(samples * sizeof(T));
      if (!inside && bytes[i] != kSentinel) return false;
    }
    return true;
  }
  int32_t width, height, samples, step;
  std::vector<uint8_t> bytes;
};

// The naive reference: integer part, 0 for NaN and below zero, ceiling at or above it.
int32_t RefTrunc(float v, int32_t ceiling) {
  // -0.0f also lands here, since it compares <= 0.
  if (std::isnan(v) || v <= 0.0f) return 0;
  if (v >= float(ceiling)) return ceiling;
  return int32_t(std::trunc(v));
}

// Widths on either side of 8, 16, 32 and 64, plus small and uneven ones.
const int32_t kWidths[] = {1, 2, 3, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100};

TEST(PrimsConvert, IntegerToFloatIsExactForEveryWidth) {
  for (int32_t w : kWidths) {
    Plane<uint8_t> s8(w, 3);
    Plane<uint16_t> s16(w, 3);
    // The casts wrap the values modulo 256 and 65536.
    s8.Fill([](int x, int y) { return uint8_t(x * 37 + y * 11); });
    s16.Fill([](int x, int y) { return uint16_t(x * 4099 + y * 1031); });
    // Twelve floats of padding per row.
    Plane<float> d8(w, 3, 1, 12), d16(w, 3, 1, 12);
    ASSERT_EQ(ConvertPlane8u32f(s8.data(), s8.step, d8.data(), d8.step, {w, 3}), kStsNoErr);
    ASSERT_EQ(ConvertPlane16u32f(s16.data(), s16.step, d16.data(), d16.step, {w, 3}), kStsNoErr);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // Every 8-bit and 16-bit integer fits a float's 24-bit significand, so == is exact.
        ASSERT_EQ(d8.at(x, y), float(s8.at(x, y))) << w;
        ASSERT_EQ(d16.at(x, y), float(s16.at(x, y))) << w;
      }
    EXPECT_TRUE(d8.OutsideUntouched()) << w;
    EXPECT_TRUE(d16.OutsideUntouched()) << w;
  }
}

// The float-to-integer rows carry one form per vector path; each test runs on all of them.
class PrimsConvertPaths : public ::testing::TestWithParam<kx::prims::SimdPath> {
 protected:
  void SetUp() override { kx::prims::ForceSimdPath(GetParam()); }
  void TearDown() override { kx::prims::ResetSimdPath(); }
};

TEST_P(PrimsConvertPaths, FloatToIntegerTruncatesTowardZeroAndSaturates) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float in;
    int32_t to8u, to16u, to16uHost;
  };
  // to16uHost is the expected output of the ceiling variant with ceiling 32768. For example,
  // 39321.6 truncates to 39321 on the plain 16-bit path but is capped at 32768 there. 254.99998
  // stays 254 because truncation never rounds up.
  const Case cases[] = {
      {-5.0f, 0, 0, 0},           {-0.0f, 0, 0, 0},
      {0.0f, 0, 0, 0},            {0.99999f, 0, 0, 0},
      {127.5f, 127, 127, 127},    {127.9f, 127, 127, 127},
      {254.99998f, 254, 254, 254}, {255.0f, 255, 255, 255},
      {300.0f, 255, 300, 300},    {16384.0f, 255, 16384, 16384},
      {32767.99f, 255, 32767, 32767}, {32768.0f, 255, 32768, 32768},
      {39321.6f, 255, 39321, 32768}, {65534.99f, 255, 65534, 32768},
      {65535.0f, 255, 65535, 32768}, {81920.0f, 255, 65535, 32768},
      {1e30f, 255, 65535, 32768}, {inf, 255, 65535, 32768},
      {-inf, 0, 0, 0},            {nan, 0, 0, 0},
  };
  // Each value sits at every position of a 40-pixel row so that every vector lane sees it.
  for (const Case& c : cases) {
    // Every sample of both rows holds the same value, so the value is seen at every position of
    // the row.
    const int32_t w = 40;
    Plane<float> src(w, 2);
    src.Fill([&](int, int) { return c.in; });
    Plane<uint8_t> d8(w, 2);
    Plane<uint16_t> d16(w, 2), dHost(w, 2);
    ASSERT_EQ(ConvertPlane32f8u(src.data(), src.step, d8.data(), d8.step, {w, 2}, kRoundZero), 0);
    ASSERT_EQ(ConvertPlane32f16u(src.data(), src.step, d16.data(), d16.step, {w, 2}, kRoundZero), 0);
    ASSERT_EQ(ConvertPlane32f16uCeiling(src.data(), src.step, dHost.data(), dHost.step, {w, 2},
                                        kRoundZero, 32768),
              0);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < w; ++x) {
        ASSERT_EQ(d8.at(x, y), c.to8u) << c.in;
        ASSERT_EQ(d16.at(x, y), c.to16u) << c.in;
        ASSERT_EQ(dHost.at(x, y), c.to16uHost) << c.in;
      }
    EXPECT_TRUE(d8.OutsideUntouched() && d16.OutsideUntouched() && dHost.OutsideUntouched());
  }
}

TEST_P(PrimsConvertPaths, FloatToIntegerMatchesTheReferenceOnRandomRows) {
  std::mt19937 rng(7);
  // The range crosses zero and exceeds 65535, so both saturations and ordinary truncation occur.
  std::uniform_real_distribution<float> u(-100.0f, 70000.0f);
  for (int32_t w : kWidths) {
    Plane<float> src(w, 4, 1, 8);
    // NaN at every x with x % 11 == 5; the first is at x = 5, so widths below 6 contain none.
    src.Fill([&](int x, int) { return x % 11 == 5 ? std::numeric_limits<float>::quiet_NaN() : u(rng); });
    Plane<uint8_t> d8(w, 4);
    Plane<uint16_t> d16(w, 4);
    // The status is not checked here; refusals are covered by their own test.
    ConvertPlane32f8u(src.data(), src.step, d8.data(), d8.step, {w, 4}, kRoundZero);
    ConvertPlane32f16u(src.data(), src.step, d16.data(), d16.step, {w, 4}, kRoundZero);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < w; ++x) {
        ASSERT_EQ(d8.at(x, y), RefTrunc(src.at(x, y), 255));
        ASSERT_EQ(d16.at(x, y), RefTrunc(src.at(x, y), 65535));
      }
    EXPECT_TRUE(d8.OutsideUntouched() && d16.OutsideUntouched()) << w;
  }
}

// This suite covers only SSE2 and AVX2.
INSTANTIATE_TEST_SUITE_P(Paths, PrimsConvertPaths,
                         ::testing::Values(kx::prims::SimdPath::kSse2, kx::prims::SimdPath::kAvx2),
                         [](const ::testing::TestParamInfo<kx::prims::SimdPath>& i) {
                           return i.param == kx::prims::SimdPath::kSse2 ? "Sse2" : "Avx2";
                         });

// Splits an interleaved three-channel plane into three planes, checks every sample, then merges
// the planes back and compares the result with the original.
template <class T>
void CheckSplitAndMerge(IppStatus (*split)(const T*, int32_t, T* const[3], int32_t, PlaneSize),
                        IppStatus (*merge)(const T* const[3], int32_t, T*, int32_t, PlaneSize)) {
  for (int32_t w : kWidths) {
    const int32_t h = 3;
    // Three channels per pixel and seven samples of padding per row.
    Plane<T> interleaved(w, h, 3, 7);
    // For uint8_t these values wrap, so samples repeat; the checks compare by position, so
    // repeated values do not hide a misplaced sample.
    interleaved.Fill([](int x, int y) { return T(x * 3 + y * 1000 + 1); });
    // Three planes one step apart inside one block, so writes past a row would land in a
    // neighbour's sentinels.
    Plane<T> planes(w, 3 * h, 1, 9);
    // Plane c starts at row c*h of the same block, so all three planes share planes.step.
    T* p[3] = {&planes.at(0, 0), &planes.at(0, h), &planes.at(0, 2 * h)};
    ASSERT_EQ(split(interleaved.data(), interleaved.step, p, planes.step, {w, h}), kStsNoErr);
    for (int32_t c = 0; c < 3; ++c)
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) ASSERT_EQ(planes.at(x, c * h + y), interleaved.at(3 * x + c, y));
    // One OutsideUntouched call covers all three planes and the padding between them.
    EXPECT_TRUE(planes.OutsideUntouched()) << w;

    // The merge target has different padding from the source, so a copied step would show up.
    Plane<T> back(w, h, 3, 3);
    // The merge takes const plane pointers, so the same planes are passed as const copies.
    const T* cp[3] = {p[0], p[1], p[2]};
    ASSERT_EQ(merge(cp, planes.step, back.data(), back.step, {w, h}), kStsNoErr);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < 3 * w; ++x) ASSERT_EQ(back.at(x, y), interleaved.at(x, y));
    EXPECT_TRUE(back.OutsideUntouched()) << w;
  }
}

TEST(PrimsConvert, SplitAndMergeRoundTripAtEveryDepth) {
  CheckSplitAndMerge<uint8_t>(SplitC3P3_8u, MergeP3C3_8u);
  CheckSplitAndMerge<uint16_t>(SplitC3P3_16u, MergeP3C3_16u);
  CheckSplitAndMerge<float>(SplitC3P3_32f, MergeP3C3_32f);
}

TEST(PrimsConvert, RefusedCallsReportAndWriteNothing) {
  Plane<float> f(8, 2);
  Plane<uint8_t> b(8, 2, 3);
  f.Fill([](int, int) { return 1.0f; });
  b.Fill([](int, int) { return uint8_t(9); });
  Plane<uint8_t> out8(8, 2, 3);
  Plane<float> out32(8, 2, 3);
  // Full byte copies, guards included, to compare after each refused call.
  const std::vector<uint8_t> before8 = out8.bytes, before32 = out32.bytes;
  // These pointers point into out8 and out32, so a refused call that wrote through them would
  // change the snapshots.
  uint8_t* planes8[3] = {out8.data(), out8.data() + 8, nullptr};
  uint8_t* good8[3] = {out8.data(), out8.data() + 8, out8.data() + 16};
  float* planes32[3] = {out32.data(), nullptr, out32.data()};

  struct Case {
    const char* what;
    IppStatus expected;
    std::function<IppStatus()> call;
  };
  // Each case has exactly one bad argument: a null pointer, a non-positive size, a zero or
  // negative step, round mode 1, or a null plane or plane array.
  const Case cases[] = {
      {"null source", kStsNullPtrErr,
       [&] { return ConvertPlane8u32f(nullptr, 8, out32.data(), 32, {8, 2}); }},
      {"null destination", kStsNullPtrErr,
       [&] { return ConvertPlane32f8u(f.data(), f.step, nullptr, 8, {8, 2}, kRoundZero); }},
      {"zero width", kStsSizeErr,
       [&] { return ConvertPlane32f8u(f.data(), f.step, out8.data(), 8, {0, 2}, kRoundZero); }},
      {"negative height", kStsSizeErr,
       [&] { return ConvertPlane16u32f(reinterpret_cast<uint16_t*>(b.data()), 16, out32.data(), 32, {8, -1}); }},
      {"zero source step", kStsStepErr,
       [&] { return ConvertPlane8u32f(b.data(), 0, out32.data(), 32, {8, 2}); }},
      {"negative destination step", kStsStepErr,
       [&] { return ConvertPlane32f16u(f.data(), f.step, reinterpret_cast<uint16_t*>(out8.data()), -16, {8, 1}, kRoundZero); }},
      {"rounding to nearest", kStsRoundModeErr,
       [&] { return ConvertPlane32f8u(f.data(), f.step, out8.data(), 8, {8, 2}, 1); }},
      {"one null plane of a split", kStsNullPtrErr,
       [&] { return SplitC3P3_8u(b.data(), b.step, planes8, 8, {8, 2}); }},
      {"split with null plane array", kStsNullPtrErr,
       [&] { return SplitC3P3_32f(f.data(), f.step, nullptr, 32, {2, 2}); }},
      {"split with zero step", kStsStepErr,
       [&] { return SplitC3P3_8u(b.data(), b.step, good8, 0, {8, 1}); }},
      {"one null plane of a merge", kStsNullPtrErr,
       [&] { const float* s[3] = {planes32[0], planes32[1], planes32[2]};
             return MergeP3C3_32f(s, 32, out32.data(), out32.step, {8, 1}); }},
      {"merge with zero width", kStsSizeErr,
       [&] { const uint8_t* s[3] = {b.data(), b.data(), b.data()};
             return MergeP3C3_8u(s, 8, out8.data(), out8.step, {0, 1}); }},
  };
  for (const Case& c : cases) {
    // After every case both output blocks must match their snapshots byte for byte.
    EXPECT_EQ(c.call(), c.expected) << c.what;
    EXPECT_EQ(out8.bytes, before8) << c.what;
    EXPECT_EQ(out32.bytes, before32) << c.what;
  }
}

}  // namespace
