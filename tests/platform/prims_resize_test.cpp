/*
 * Checks the linear resize primitive against a double-precision bilinear reference for a range of
 * enlargements and reductions. It also requires the same output bits on every vector path, from 0
 * up to BestSimdPath, with one and with five threads. Resizer keeps the required call order: size
 * query, spec init, buffer size query, then Run. Run works on Planes whose rows are padded past
 * the width and pre-filled with kSentinel, so any write outside the tile's columns shows up.
 * Further tests check that a flat plane stays exact, that a tile at an offset equals the matching
 * part of the whole result, and that bad arguments return error codes without touching the
 * destination.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/prims/resize.h"
#include "platform/prims/simd_path.h"
#include "platform/simd_path_scope.h"
#include "platform/thread_count_scope.h"

namespace {

using kx::prims::SimdPath;

// Every float of a new Plane starts with this value, so a cell that still holds it after a call
// was never written; the padding and refusal checks rely on that.
constexpr float kSentinel = -777.0f;

struct Plane {
  int32_t width, height, stride;
  std::vector<float> data;
  // The stride is three floats wider than the width, so each row ends in three padding cells that
  // a resize must leave alone; a 7x5 plane has stride 10 and holds 50 floats.
  Plane(int32_t w, int32_t h) : width(w), height(h), stride(w + 3), data(size_t(stride) * h, kSentinel) {}
  // Reads or writes column x of row y through the padded stride, with no bounds check.
  float& operator()(int32_t x, int32_t y) { return data[size_t(y) * stride + x]; }
  // Row pitch in bytes for the primitive's step arguments, at 4 bytes per float; stride 10 gives
  // 40.
  int32_t Step() const { return stride * 4; }
};

// Owns the spec and work buffer the resize needs. The constructor stops at the first nonzero
// status and keeps it in status, so a test checks status before relying on Run.
struct Resizer {
  std::vector<uint8_t> spec, buffer;
  IppStatus status = 0;
  Resizer(PlaneSize from, PlaneSize to) {
    int32_t specSize = 0, initSize = -1, bufferSize = 0;
    if ((status = ResizeGetSize(from, to, kInterpolationLinear, 0, &specSize, &initSize))) return;
    spec.resize(size_t(specSize));
    // Init writes into a spec sized by ResizeGetSize, so it has to come after that call.
    if ((status = ResizeLinearInit(from, to, spec.data()))) return;
    // The buffer size is asked of the initialised spec for the destination size; the 1 is the
    // channel count, and the refusal test shows that 3 gives kStsNumChannelsErr.
    if ((status = ResizeGetBufferSize(spec.data(), to, 1, &bufferSize))) return;
    buffer.resize(size_t(bufferSize));
  }
  // Computes the destination part given by offset and tile size and writes it at d's origin, with
  // replicated source edges and the spec and buffer built by the constructor.
  IppStatus Run(Plane& s, Plane& d, PlanePoint offset, PlaneSize tile) {
    return ResizeLinear32f(s.data.data(), s.Step(), &d(0, 0), d.Step(), offset, tile, kBorderReplicate, nullptr,
                           spec.data(), buffer.data());
  }
};

// Bilinear in double with the documented geometry: centres aligned, edges replicated.
double Reference(Plane& s, int32_t dw, int32_t dh, int32_t x, int32_t y) {
  // Maps destination index d of n samples to the source position p = (d+0.5)*size/n - 0.5, which
  // aligns pixel centres, then clamps p into [0, size-1] so the edges replicate. For example, size
  // 7, n 1 and d 0 give p = 3, so i0 = 3 and f = 0. With size 1 every p clamps to 0.
  auto axis = [](int32_t size, int32_t n, int32_t d, int32_t& i0, int32_t& i1, double& f) {
    const double p = std::clamp((d + 0.5) * size / n - 0.5, 0.0, double(size - 1));
    i0 = int32_t(std::floor(p));
    // The right neighbour is capped at the last index; when p clamps to size-1, f is 0, so the
    // capped neighbour gets no weight.
    i1 = std::min(i0 + 1, size - 1);
    f = p - i0;
  };
  int32_t x0, x1, y0, y1;
  double fx, fy;
  axis(s.width, dw, x, x0, x1, fx);
  axis(s.height, dh, y, y0, y1, fy);
  // Interpolates along x on both rows, then along y between the two results, in double so float
  // rounding stays out of the reference.
  const double top = s(x0, y0) + fx * (double(s(x1, y0)) - s(x0, y0));
  const double bottom = s(x0, y1) + fx * (double(s(x1, y1)) - s(x0, y1));
  return top + fy * (bottom - top);
}

// Source width and height, then destination width and height.
struct Case {
  int32_t sw, sh, dw, dh;
};

class ResizeTest : public ::testing::TestWithParam<Case> {};

TEST_P(ResizeTest, MatchesBilinearReferenceWithSameBitsOnEveryPathAndThreadCount) {
  const Case c = GetParam();
  Plane src(c.sw, c.sh);
  // The seed is built from the sizes, so each case gets its own pixel values but the same ones on
  // every run.
  std::mt19937 rng(uint32_t(c.sw * 31 + c.dh));
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (int32_t y = 0; y < c.sh; ++y)
    for (int32_t x = 0; x < c.sw; ++x) src(x, y) = u(rng);
  Resizer r({c.sw, c.sh}, {c.dw, c.dh});
  ASSERT_EQ(r.status, 0);
  std::vector<float> first;
  // Each pass forces one vector path and one thread count only while its scopes live.
  for (int p = 0; p <= int(kx::prims::BestSimdPath()); ++p) {
    for (int threads : {1, 5}) {
      SimdPathScope path{SimdPath(p)};
      ThreadCountScope threadCount(threads);
      // A fresh destination for each pass, so the sentinel checks see only this run's writes.
      Plane dst(c.dw, c.dh);
      ASSERT_EQ(r.Run(src, dst, {0, 0}, {c.dw, c.dh}), 0);
      for (int32_t y = 0; y < c.dh; ++y) {
        // The tile's columns must be within 1e-6 of the reference, and each row's three padding
        // cells must still hold the sentinel.
        for (int32_t x = 0; x < c.dw; ++x) ASSERT_NEAR(dst(x, y), Reference(src, c.dw, c.dh, x, y), 1e-6);
        for (int32_t x = c.dw; x < dst.stride; ++x) ASSERT_EQ(dst(x, y), kSentinel);
      }
      // The first pass, path 0 with one thread, sets the expected bits, padding included; every
      // later pass must equal them exactly.
      if (first.empty()) first = dst.data;
      EXPECT_EQ(dst.data, first) << "path " << p << ", " << threads << " threads";
    }
  }
}

// The cases are a 1x1 source enlarged and a plane shrunk to 1x1, near-halving and near-doubling
// with odd sizes, large reductions and enlargements, an unchanged height of 3, equal sizes, and a
// fourfold enlargement.
INSTANTIATE_TEST_SUITE_P(Sizes, ResizeTest,
                         ::testing::Values(Case{1, 1, 7, 5}, Case{7, 5, 1, 1}, Case{501, 501, 250, 250},
                                           Case{250, 250, 501, 501}, Case{2001, 40, 500, 10}, Case{31, 97, 248, 776},
                                           Case{100, 3, 37, 3}, Case{33, 65, 33, 65},
                                           Case{300, 225, 1200, 900}));

// A flat plane stays flat to the bit, up and down, for every constant of the host's depths.
TEST(PrimsResize, FlatPlaneIsExact) {
  // The constants are 1, 0.5, 0, every k/255 for k from 1 to 254, and k/32768 for k = 1, 62, 123
  // and so on up to 32758.
  std::vector<float> constants = {1.0f, 0.5f, 0.0f};
  for (int k = 1; k < 255; ++k) constants.push_back(float(k) / 255.0f);
  for (int k = 1; k <= 32768; k += 61) constants.push_back(float(k) / 32768.0f);
  // An enlargement, its reverse, and a case that widens one axis while shrinking the other.
  for (Case c : {Case{37, 23, 111, 70}, Case{111, 70, 37, 23}, Case{9, 700, 13, 3}}) {
    Resizer r({c.sw, c.sh}, {c.dw, c.dh});
    for (int p = 0; p <= int(kx::prims::BestSimdPath()); ++p) {
      SimdPathScope path{SimdPath(p)};
      for (float v : constants) {
        Plane src(c.sw, c.sh), dst(c.dw, c.dh);
        for (int32_t y = 0; y < c.sh; ++y)
          for (int32_t x = 0; x < c.sw; ++x) src(x, y) = v;
        ASSERT_EQ(r.Run(src, dst, {0, 0}, {c.dw, c.dh}), 0);
        for (int32_t y = 0; y < c.dh; ++y)
          for (int32_t x = 0; x < c.dw; ++x) ASSERT_EQ(dst(x, y), v) << v;
      }
    }
  }
}

// A tile at an offset is the matching part of the whole destination.
TEST(PrimsResize, TileAtOffset) {
  // The source is a ramp in x and y. The tile covers columns 60 to 84 and rows 51 to 62 of the
  // 90x70 result and must match that part bit for bit, so the offset changes only which outputs
  // are computed.
  Plane src(40, 30);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) src(x, y) = float(x * 0.01 + y * 0.1);
  Resizer r({40, 30}, {90, 70});
  Plane whole(90, 70), tile(25, 12);
  ASSERT_EQ(r.Run(src, whole, {0, 0}, {90, 70}), 0);
  ASSERT_EQ(r.Run(src, tile, {60, 51}, {25, 12}), 0);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 25; ++x) ASSERT_EQ(tile(x, y), whole(x + 60, y + 51));
}

// Each refused call must leave dst untouched, and the last loop checks this against the sentinel.
TEST(PrimsResize, RefusesBadArgumentsAndWritesNothing) {
  int32_t a = 0, b = 0;
  EXPECT_EQ(ResizeGetSize({0, 4}, {4, 4}, kInterpolationLinear, 0, &a, &b), kStsSizeErr);
  EXPECT_EQ(ResizeGetSize({4, 4}, {4, -1}, kInterpolationLinear, 0, &a, &b), kStsSizeErr);
  EXPECT_EQ(ResizeGetSize({4, 4}, {4, 4}, 1, 0, &a, &b), kStsBadArgErr);
  EXPECT_EQ(ResizeGetSize({4, 4}, {4, 4}, kInterpolationLinear, 1, &a, &b), kStsBadArgErr);
  EXPECT_EQ(ResizeGetSize({4, 4}, {4, 4}, kInterpolationLinear, 0, nullptr, &b), kStsNullPtrErr);
  EXPECT_EQ(ResizeLinearInit({4, 4}, {4, 4}, nullptr), kStsNullPtrErr);
  Resizer r({10, 10}, {20, 20});
  EXPECT_EQ(ResizeGetBufferSize(r.spec.data(), {20, 20}, 3, &a), kStsNumChannelsErr);
  Plane src(10, 10), dst(20, 20);
  // The tile is one column wider than the 20-wide destination the spec was built for.
  EXPECT_EQ(r.Run(src, dst, {0, 0}, {21, 20}), kStsSizeErr);
  // An offset of 1 with a full-width tile runs one column past the end.
  EXPECT_EQ(r.Run(src, dst, {1, 0}, {20, 20}), kStsSizeErr);
  // A negative offset is refused even though the 5x5 tile would fit.
  EXPECT_EQ(r.Run(src, dst, {-1, 0}, {5, 5}), kStsSizeErr);
  EXPECT_EQ(ResizeLinear32f(src.data.data(), 0, &dst(0, 0), dst.Step(), {0, 0}, {20, 20}, kBorderReplicate, nullptr,
                            r.spec.data(), r.buffer.data()),
            kStsStepErr);
  // Only replicated borders are accepted.
  EXPECT_EQ(ResizeLinear32f(src.data.data(), src.Step(), &dst(0, 0), dst.Step(), {0, 0}, {20, 20}, kBorderConst,
                            nullptr, r.spec.data(), r.buffer.data()),
            kStsBorderErr);
  // A block of a real spec's size that was never initialised is refused as a context mismatch.
  std::vector<uint8_t> blank(r.spec.size(), 0);
  EXPECT_EQ(ResizeLinear32f(src.data.data(), src.Step(), &dst(0, 0), dst.Step(), {0, 0}, {20, 20}, kBorderReplicate,
                            nullptr, blank.data(), r.buffer.data()),
            kStsContextMatchErr);
  // No refused call wrote anything: every float, padding included, still holds the sentinel.
  for (float v : dst.data) ASSERT_EQ(v, kSentinel);
}

}  // namespace
