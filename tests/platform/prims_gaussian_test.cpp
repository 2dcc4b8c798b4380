#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "platform/prims/gaussian.h"
#include "platform/prims/memory.h"
#include "platform/prims/simd_path.h"
#include "prims_planes.h"

namespace {

using namespace prims_test;

// Double-precision separable convolution with the normalised sampled Gaussian; `clampToRegion`
// replicates the region's edges, otherwise the samples around it are read from the plane.
std::vector<double> Reference(Plane& src, int32_t kernelSize, float sigma, bool clampToRegion) {
  const int32_t r = (kernelSize - 1) / 2, w = src.width, h = src.height;
  std::vector<double> g(size_t(2 * r + 1));
  double sum = 0;
  for (int32_t k = -r; k <= r; ++k) sum += g[k + r] = std::exp(-double(k) * k / (2.0 * double(sigma) * sigma));
  for (double& v : g) v /= sum;
  auto cx = [&](int32_t x) { return clampToRegion ? std::clamp(x, 0, w - 1) : x; };
  auto cy = [&](int32_t y) { return clampToRegion ? std::clamp(y, 0, h - 1) : y; };
  const int32_t y0 = clampToRegion ? 0 : -r, y1 = clampToRegion ? h : h + r;
  std::vector<double> rows(size_t(w) * (y1 - y0));
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = 0; x < w; ++x) {
      double s = 0;
      for (int32_t k = -r; k <= r; ++k) s += g[k + r] * src(cx(x + k), y);
      rows[size_t(y - y0) * w + x] = s;
    }
  std::vector<double> out(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      double s = 0;
      for (int32_t k = -r; k <= r; ++k) s += g[k + r] * rows[size_t(cy(y + k) - y0) * w + x];
      out[size_t(y) * w + x] = s;
    }
  return out;
}

// Work memory of one set-up, released at the end of the scope.
struct Kernel {
  std::vector<uint8_t> spec, buffer;
  IppStatus status;
  Kernel(PlaneSize roi, int32_t kernelSize, float sigma, int32_t border = kBorderReplicate) {
    int32_t specSize = 0, bufferSize = 0;
    status = FilterGaussianGetSize(roi, kernelSize, kDataType32f, 1, &specSize, &bufferSize);
    if (status) return;
    spec.resize(size_t(specSize));
    buffer.resize(size_t(bufferSize));
    status = FilterGaussianInit(roi, kernelSize, sigma, border, kDataType32f, 1, spec.data());
  }
  IppStatus Run(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi) {
    return FilterGaussianBorder(src, srcStep, dst, dstStep, roi, 0.0f, spec.data(), buffer.data());
  }
};

IppStatus Blur(Plane& src, Plane& dst, int32_t kernelSize, float sigma, int32_t border = kBorderReplicate) {
  Kernel k(src.Size(), kernelSize, sigma, border);
  if (k.status) return k.status;
  return k.Run(src.At(0, 0), src.Step(), dst.At(0, 0), dst.Step(), src.Size());
}

TEST(PrimsGaussian, RefusesBadArgumentsAtQueryAndSetUp) {
  int32_t a = 0, b = 0;
  EXPECT_EQ(FilterGaussianGetSize({10, 10}, 5, kDataType32f, 1, nullptr, &b), kStsNullPtrErr);
  EXPECT_EQ(FilterGaussianGetSize({0, 10}, 5, kDataType32f, 1, &a, &b), kStsSizeErr);
  EXPECT_EQ(FilterGaussianGetSize({10, -1}, 5, kDataType32f, 1, &a, &b), kStsSizeErr);
  for (int32_t kernelSize : {1, 0, -1, -7, 2, 4, std::numeric_limits<int32_t>::min()})
    EXPECT_EQ(FilterGaussianGetSize({10, 10}, kernelSize, kDataType32f, 1, &a, &b), kStsMaskSizeErr) << kernelSize;
  EXPECT_EQ(FilterGaussianGetSize({10, 10}, 5, 1, 1, &a, &b), kStsDataTypeErr);
  EXPECT_EQ(FilterGaussianGetSize({10, 10}, 5, kDataType32f, 3, &a, &b), kStsNumChannelsErr);
  // A huge kernel is folded at the region's size, so its work memory stays small.
  ASSERT_EQ(FilterGaussianGetSize({40, 30}, std::numeric_limits<int32_t>::max(), kDataType32f, 1, &a, &b), 0);
  EXPECT_LT(b, 1 << 20);
  // ...but a region whose buffer would not fit a 32-bit byte count is refused.
  EXPECT_EQ(FilterGaussianGetSize({1 << 28, 1000}, 2001, kDataType32f, 1, &a, &b), kStsSizeErr);

  std::vector<uint8_t> spec(4096);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (float sigma : {0.0f, -0.0f, -1.0f, nan, inf})
    EXPECT_EQ(FilterGaussianInit({10, 10}, 5, sigma, kBorderReplicate, kDataType32f, 1, spec.data()), kStsBadArgErr)
        << sigma;
  for (int32_t border : {0, 2, 3, 7})
    EXPECT_EQ(FilterGaussianInit({10, 10}, 5, 1.0f, border, kDataType32f, 1, spec.data()), kStsBorderErr);
  EXPECT_EQ(FilterGaussianInit({10, 10}, 1, 1.0f, kBorderReplicate, kDataType32f, 1, spec.data()), kStsMaskSizeErr);
  EXPECT_EQ(FilterGaussianInit({10, 10}, 5, 1.0f, kBorderReplicate, kDataType32f, 1, nullptr), kStsNullPtrErr);
  // Reading around the region needs the whole kernel inside the region's own extent.
  EXPECT_EQ(FilterGaussianInit({10, 4}, 9, 1.0f, kBorderInMem, kDataType32f, 1, spec.data()), kStsMaskSizeErr);
}

TEST(PrimsGaussian, RefusedFilterCallWritesNothing) {
  Plane src(20, 10), dst(20, 10);
  FillRandom(src, 1);
  Kernel k(src.Size(), 5, 1.0f);
  ASSERT_EQ(k.status, 0);
  EXPECT_EQ(k.Run(nullptr, src.Step(), dst.At(0, 0), dst.Step(), src.Size()), kStsNullPtrErr);
  EXPECT_EQ(k.Run(src.At(0, 0), 0, dst.At(0, 0), dst.Step(), src.Size()), kStsStepErr);
  EXPECT_EQ(k.Run(src.At(0, 0), src.Step(), dst.At(0, 0), -4, src.Size()), kStsStepErr);
  EXPECT_EQ(k.Run(src.At(0, 0), src.Step(), dst.At(0, 0), dst.Step(), {0, 10}), kStsSizeErr);
  EXPECT_EQ(k.Run(src.At(0, 0), src.Step(), dst.At(0, 0), dst.Step(), {21, 10}), kStsSizeErr);
  std::vector<uint8_t> blank(k.spec.size(), 0);
  EXPECT_EQ(FilterGaussianBorder(src.At(0, 0), src.Step(), dst.At(0, 0), dst.Step(), src.Size(), 0.0f, blank.data(),
                                 k.buffer.data()),
            kStsContextMatchErr);
  for (float v : dst.data) ASSERT_EQ(v, kSentinel);
}

struct Geometry {
  int32_t width, height, kernelSize;
  float sigma;
};

class GaussianMatchesReference : public ::testing::TestWithParam<Geometry> {};

// Within 2e-6 of the double-precision convolution everywhere, edges included, on every vector
// path, with identical bits from every path, and nothing written outside the region.
TEST_P(GaussianMatchesReference, OnEveryPath) {
  const Geometry g = GetParam();
  Plane src(g.width, g.height);
  FillRandom(src, uint32_t(g.width * 131 + g.height * 7 + g.kernelSize));
  const std::vector<double> ref = Reference(src, g.kernelSize, g.sigma, true);
  std::vector<float> first;
  for (SimdPath path : Paths()) {
    PathGuard guard(path);
    Plane dst(g.width, g.height);
    ASSERT_EQ(Blur(src, dst, g.kernelSize, g.sigma), 0);
    double worst = 0;
    std::vector<float> got;
    for (int32_t y = 0; y < g.height; ++y)
      for (int32_t x = 0; x < g.width; ++x) {
        worst = std::max(worst, std::abs(dst(x, y) - ref[size_t(y) * g.width + x]));
        got.push_back(dst(x, y));
      }
    EXPECT_LE(worst, 2e-6) << "path " << int(path);
    ExpectMarginsUntouched(dst);
    if (first.empty()) first = got;
    EXPECT_EQ(std::memcmp(first.data(), got.data(), got.size() * 4), 0) << "path " << int(path);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, GaussianMatchesReference,
    ::testing::Values(Geometry{1, 1, 3, 0.5f}, Geometry{1, 9, 5, 1.0f}, Geometry{9, 1, 5, 1.0f},
                      Geometry{2, 2, 9, 2.0f}, Geometry{3, 70, 11, 1.1f}, Geometry{17, 5, 3, 0.25f},
                      Geometry{37, 29, 33, 4.0f}, Geometry{65, 140, 17, 2.0f}, Geometry{100, 3, 21, 2.0f},
                      Geometry{131, 257, 9, 1.0f}, Geometry{31, 24, 161, 20.0f}, Geometry{64, 64, 81, 1.5f},
                      Geometry{257, 130, 41, 5.0f}));

// A flat plane comes back bit for bit, for every constant the host's depths produce, at every
// kernel size, on every path.
TEST(PrimsGaussian, FlatPlaneIsExact) {
  std::vector<float> constants = {1.0f, 0.5f, 0.0f, 1e-30f, 123.456f};
  for (int k = 1; k < 255; ++k) constants.push_back(float(k) / 255.0f);
  for (int k = 1; k <= 32768; k += 97) constants.push_back(float(k) / 32768.0f);
  for (SimdPath path : Paths()) {
    PathGuard guard(path);
    for (int32_t kernelSize = 3; kernelSize <= 101; kernelSize += 2) {
      Plane plane(45, 37);
      Kernel k(plane.Size(), kernelSize, float(kernelSize) / 8.0f);
      ASSERT_EQ(k.status, 0);
      for (float c : constants) {
        for (int32_t y = 0; y < plane.height; ++y)
          for (int32_t x = 0; x < plane.width; ++x) plane(x, y) = c;
        ASSERT_EQ(k.Run(plane.At(0, 0), plane.Step(), plane.At(0, 0), plane.Step(), plane.Size()), 0);
        for (int32_t y = 0; y < plane.height; ++y)
          for (int32_t x = 0; x < plane.width; ++x)
            ASSERT_EQ(plane(x, y), c) << "kernel " << kernelSize << " path " << int(path);
      }
    }
  }
}

// In place gives the blur of the values held before the call, and neither that nor the
// thread count changes a bit of the result. The plane is large enough for several stripes.
TEST(PrimsGaussian, InPlaceAndThreadCountGiveTheSameBits) {
  for (int32_t kernelSize : {5, 33, 129}) {
    Plane src(600, 1800);
    FillRandom(src, uint32_t(kernelSize));
    Plane expected(600, 1800);
    {
      ThreadsGuard one(1);
      ASSERT_EQ(Blur(src, expected, kernelSize, float(kernelSize) / 8.0f), 0);
    }
    for (int threads : {2, 3, 8}) {
      ThreadsGuard t(threads);
      Plane out(600, 1800), inPlace = src;
      ASSERT_EQ(Blur(src, out, kernelSize, float(kernelSize) / 8.0f), 0);
      ASSERT_EQ(Blur(inPlace, inPlace, kernelSize, float(kernelSize) / 8.0f), 0);
      EXPECT_EQ(out.data, expected.data) << threads << " threads, kernel " << kernelSize;
      EXPECT_EQ(inPlace.data, expected.data) << threads << " threads in place, kernel " << kernelSize;
    }
  }
}

// Called inside a parallel region (the mask filter blurs its strips there) it runs on the
// calling thread and gives the same bits.
TEST(PrimsGaussian, InsideAParallelRegion) {
  Plane src(50, 400), expected(50, 400);
  FillRandom(src, 9);
  ASSERT_EQ(Blur(src, expected, 9, 1.0f), 0);
  std::vector<Plane> outs(4, Plane(50, 400));
  std::vector<IppStatus> st(4, -1);
#pragma omp parallel for num_threads(4)
  for (int i = 0; i < 4; ++i) {
    outs[i] = src;
    st[i] = Blur(outs[i], outs[i], 9, 1.0f);
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(st[i], 0);
    EXPECT_EQ(outs[i].data, expected.data);
  }
}

// A sigma far beyond the region folds almost all of the kernel onto the edge pixels: every
// output tends to the mean of the four corners. The billion-tap kernel is set up at once.
TEST(PrimsGaussian, HugeSigmaTendsToTheCornerMean) {
  Plane src(7, 5), dst(7, 5);
  FillRandom(src, 11);
  const float sigma = 2.0e8f;
  const int32_t kernelSize = 2 * int32_t(std::ceil(4.0 * sigma)) + 1;
  ASSERT_EQ(Blur(src, dst, kernelSize, sigma), 0);
  const double corners = (src(0, 0) + src(6, 0) + src(0, 4) + src(6, 4)) / 4.0;
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x) EXPECT_NEAR(dst(x, y), corners, 1e-6);
}

// The replicated border uses the region's own first and last rows, not the rows around it: a
// strip of a plane blurs exactly like a copy of that strip on its own.
TEST(PrimsGaussian, ReplicatedBorderStopsAtTheRegion) {
  Plane whole(40, 90);
  FillRandom(whole, 5);
  const PlaneSize strip{30, 25};
  Plane copy(strip.width, strip.height), expected(strip.width, strip.height);
  for (int32_t y = 0; y < strip.height; ++y)
    for (int32_t x = 0; x < strip.width; ++x) copy(x, y) = whole(x + 4, y + 30);
  ASSERT_EQ(Blur(copy, expected, 11, 1.1f), 0);
  Kernel k(strip, 11, 1.1f);
  ASSERT_EQ(k.Run(whole.At(4, 30), whole.Step(), whole.At(4, 30), whole.Step(), strip), 0);
  for (int32_t y = 0; y < 90; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      const bool inside = x >= 4 && x < 34 && y >= 30 && y < 55;
      if (inside) {
        ASSERT_EQ(whole(x, y), expected(x - 4, y - 30)) << x << "," << y;
      }
    }
}

// The border read from memory takes the pixels around the region.
TEST(PrimsGaussian, BorderFromMemoryReadsAroundTheRegion) {
  for (SimdPath path : Paths()) {
    PathGuard guard(path);
    Plane src(33, 21, 6);
    FillRandom(src, 3, true);
    Plane dst(33, 21, 6);
    ASSERT_EQ(Blur(src, dst, 13, 1.5f, kBorderInMem), 0);
    const std::vector<double> ref = Reference(src, 13, 1.5f, false);
    for (int32_t y = 0; y < 21; ++y)
      for (int32_t x = 0; x < 33; ++x) ASSERT_NEAR(dst(x, y), ref[size_t(y) * 33 + x], 2e-6);
    ExpectMarginsUntouched(dst);
  }
}

}  // namespace
