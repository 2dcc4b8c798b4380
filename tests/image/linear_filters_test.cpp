// The linear filters of the image library: the kernel record, borders, transpose, separable,
// box, Gaussian-by-boxes and recursive Gaussian filters, against direct double-precision
// references on random planes and the worked cases of their contracts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "filled_image.h"
#include "image/convolution_kernel.h"

namespace {

constexpr float kSentinel = -777.0f;

// A w x h view of noise inside a parent whose margin holds sentinels, or noise where the filter
// is meant to read around the area.
struct Framed {
  KxImage parent;
  KxImage view;
  Framed(int w, int h, int channels, int margin, bool noisyMargin)
      : parent(Filled(w + 2 * margin, h + 2 * margin, channels, [&](int c, int x, int y) {
          const bool inside = x >= margin && y >= margin && x < w + margin && y < h + margin;
          return inside || noisyMargin ? Noise(c + 3, x, y) : kSentinel;
        })),
        view(parent.InsetView(margin)) {}
};

bool FrameUntouched(const KxImage& parent, int margin) {
  for (int c = 0; c < parent.channels; ++c)
    for (int y = 0; y < parent.height; ++y)
      for (int x = 0; x < parent.width; ++x) {
        const bool inside = x >= margin && y >= margin && x < parent.width - margin && y < parent.height - margin;
        if (!inside && parent.Row(c, y)[x] != kSentinel) return false;
      }
  return true;
}

float At(const KxImage& img, int c, int x, int y) {
  return img.Row(c, std::clamp(y, 0, img.height - 1))[std::clamp(x, 0, img.width - 1)];
}

TEST(ConvolutionKernel, BuiltKindsAndWrappedWeights) {
  struct Case {
    int32_t kind, radius, sigma;
    std::vector<float> weights;
  } cases[] = {
      {0, 2, 0, {0.25f, 0.0f, 0.5f, 0.0f, 0.25f}},
      {0, 1, 0, {0.25f, 0.5f, 0.25f}},
      {0, 0, 0, {0.25f}},
  };
  for (const Case& c : cases) {
    const ConvolutionKernel k(c.kind, c.radius, c.sigma);
    EXPECT_EQ(k.size, 2 * c.radius + 1);
    EXPECT_EQ(k.ownsWeights, 1);
    EXPECT_EQ(std::vector<float>(k.weights, k.weights + k.size), c.weights) << c.radius;
  }
  const ConvolutionKernel g(1, 1, 1);
  const double e = std::exp(-0.5), sum = 1.0 + 2.0 * e;
  EXPECT_NEAR(g.weights[0], e / sum, 1e-7);
  EXPECT_NEAR(g.weights[1], 1.0 / sum, 1e-7);
  EXPECT_EQ(g.weights[0], g.weights[2]);
  EXPECT_EQ(g.sigma, 1);

  float mine[3] = {1, 2, 3};
  {
    const ConvolutionKernel wrapped(mine, 1);
    EXPECT_EQ(wrapped.weights, mine);
    EXPECT_EQ(wrapped.ownsWeights, 0);
    EXPECT_EQ(wrapped.sigma, 0);
  }
  EXPECT_EQ(mine[2], 3.0f);  // the caller's weights outlive the record
  EXPECT_THROW(ConvolutionKernel(0, -1, 0), IppStatus);
}

TEST(ImageBorders, ReplicateAndCopyWithBorderFillTheFrameFromTheEdges) {
  const KxImage src = NoiseImage(5, 4, 2);
  KxImage copy(9, 10, 2);
  copy.CopyWithBorder(src, 2);
  // ReplicateBorder's inner area is the image inset by m on every side: 5 x 6 here.
  KxImage square(9, 8, 2);
  KxImage sq = square.InsetView(2);
  for (int c = 0; c < 2; ++c)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) sq.Row(c, y)[x] = src.Row(c, y)[x];
  square.ReplicateBorder(2);
  for (int c = 0; c < 2; ++c)
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 9; ++x) {
        ASSERT_EQ(copy.Row(c, y)[x], At(src, c, x - 2, y - 2)) << x << "," << y;
        if (y < 8) {
          ASSERT_EQ(square.Row(c, y)[x], At(src, c, x - 2, y - 2)) << x << "," << y;
        }
      }
}

TEST(ImageTranspose, SwapsSidesAndTwiceRestores) {
  const KxImage src = NoiseImage(3, 2, 2);
  KxImage t;
  t.Transpose(src);
  ASSERT_EQ(t.width, 2);
  ASSERT_EQ(t.height, 3);
  EXPECT_EQ(t.Row(1, 2)[1], src.Row(1, 1)[2]);
  KxImage back;
  back.Transpose(t);
  EXPECT_TRUE(SameBits(back, src));
}

// The separable convolution of plane c around (x, y) in double, reading the pixels the view
// reaches outside itself.
double SeparableReference(const KxImage& s, int c, int x, int y, const ConvolutionKernel& k, int a) {
  double sum = 0.0;
  for (int j = 0; j < k.size; ++j)
    for (int i = 0; i < k.size; ++i) {
      const float* row = reinterpret_cast<const float*>(reinterpret_cast<const char*>(s.planes[c]) +
                                                        int64_t(a + y - k.radius + j) * s.steps[c]);
      sum += double(k.weights[j]) * k.weights[i] * row[a + x - k.radius + i];
    }
  return sum;
}

TEST(SeparableFilter, InsetAndMarginZeroReadTheSurroundingPixels) {
  const ConvolutionKernel k(1, 3, 2);
  struct Case {
    int w, h, a;
  } cases[] = {{17, 9, 0}, {33, 20, 2}, {40, 13, 5}, {3, 3, 0}};
  for (const Case& c : cases) {
    Framed f(c.w, c.h, 2, 3, true);
    KxImage d;
    d.SeparableFilter(f.view, k, c.a);
    ASSERT_EQ(d.width, c.w - 2 * c.a);
    ASSERT_EQ(d.height, c.h - 2 * c.a);
    for (int ch = 0; ch < 2; ++ch)
      for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
          ASSERT_NEAR(d.Row(ch, y)[x], SeparableReference(f.view, ch, x, y, k, c.a), 1e-6) << x << "," << y;
  }
}

TEST(SeparableFilter, BorderedReplicatesEdgesAndKeepsAFlatPlane) {
  const ConvolutionKernel k(1, 4, 2);
  const KxImage src = NoiseImage(23, 11, 2);
  KxImage d;
  d.SeparableFilterBordered(src, k);
  for (int c = 0; c < 2; ++c)
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 23; ++x) {
        double sum = 0.0;
        for (int j = -4; j <= 4; ++j)
          for (int i = -4; i <= 4; ++i) sum += double(k.weights[j + 4]) * k.weights[i + 4] * At(src, c, x + i, y + j);
        ASSERT_NEAR(d.Row(c, y)[x], sum, 1e-6);
      }
  const KxImage flat = FlatImage(30, 20, 0.6f);
  const ConvolutionKernel half(0, 1, 0);  // 0.25, 0.5, 0.25: sums to 1 exactly
  KxImage f;
  f.SeparableFilterBordered(flat, half);
  EXPECT_TRUE(AllEqual(f, 0.6f));
}

double BoxReference(const KxImage& s, int c, int x, int y, int r) {
  double sum = 0.0;
  for (int j = -r; j <= r; ++j)
    for (int i = -r; i <= r; ++i) sum += At(s, c, x + i, y + j);
  return sum / double((2 * r + 1) * (2 * r + 1));
}

TEST(BoxFilter, MeanWithReplicatedEdgesInPlaceOrNot) {
  for (int r : {0, 1, 4, 20}) {
    const KxImage src = NoiseImage(37, 19, 3);
    Framed frame(37, 19, 3, 2, false);  // a destination view inside sentinels
    frame.view.BoxFilter(src, r);
    EXPECT_TRUE(FrameUntouched(frame.parent, 2));
    const KxImage& d = frame.view;
    for (int c = 0; c < 3; ++c)
      for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 37; ++x) ASSERT_NEAR(d.Row(c, y)[x], BoxReference(src, c, x, y, r), 1e-6);
    KxImage same = NoiseImage(37, 19, 3);
    same.BoxFilter(same, r);
    EXPECT_TRUE(SameBits(same, d)) << r;
  }
}

TEST(BoxFilterBordered, BorderOptionsDivisionAndRefusals) {
  // Option 3 (replicate) with the division: 0.9 / 9.
  const KxImage flat = FlatImage(12, 8, 0.9f);
  KxImage d;
  d.BoxFilterBordered(flat, 1, 3, 0.0f, 1);
  EXPECT_TRUE(AllEqual(d, 0.9f / 9.0f));

  // Option 1: a constant outside; option 4: mirrored without repeating the edge.
  const KxImage src = NoiseImage(9, 7, 1);
  KxImage constant, mirrored;
  constant.BoxFilterBordered(src, 2, 1, 0.5f, 0);
  mirrored.BoxFilterBordered(src, 2, 4, 0.0f, 0);
  auto mirror = [](int i, int n) { return i < 0 ? -i : i >= n ? 2 * (n - 1) - i : i; };
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) {
      double c = 0.0, m = 0.0;
      for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) {
          const bool in = x + i >= 0 && x + i < 9 && y + j >= 0 && y + j < 7;
          c += in ? src.Row(0, y + j)[x + i] : 0.5;
          m += src.Row(0, mirror(y + j, 7))[mirror(x + i, 9)];
        }
      ASSERT_NEAR(constant.Row(0, y)[x], c / 25.0, 1e-6);
      ASSERT_NEAR(mirrored.Row(0, y)[x], m / 25.0, 1e-6);
    }

  // Option 2 reads the pixels around the view.
  Framed f(10, 6, 1, 2, true);
  KxImage mem;
  mem.BoxFilterBordered(f.view, 2, 2, 0.0f, 0);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) {
      double sum = 0.0;
      for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) sum += f.parent.Row(0, y + 2 + j)[x + 2 + i];
      ASSERT_NEAR(mem.Row(0, y)[x], sum / 25.0, 1e-6);
    }

  // Any other option, or a negative radius, leaves the destination as it was.
  for (int option : {0, 5, -1}) {
    KxImage empty;
    empty.BoxFilterBordered(src, 1, option, 0.0f, 1);
    EXPECT_TRUE(empty.IsEmpty()) << option;
    KxImage kept = FlatImage(9, 7, 0.25f);
    kept.BoxFilterBordered(src, 1, option, 0.0f, 1);
    EXPECT_TRUE(AllEqual(kept, 0.25f)) << option;
  }
  KxImage kept = FlatImage(9, 7, 0.25f);
  kept.BoxFilterBordered(src, -1, 3, 0.0f, 0);
  kept.BoxFilter(src, -2);
  EXPECT_TRUE(AllEqual(kept, 0.25f));
}

TEST(GaussianByBoxes, PassesOfTwoWidthsTheFirstReadingTheSource) {
  struct Case {
    float sigma;
    int32_t n;
    std::vector<int32_t> radii;
  } cases[] = {
      {2.0f, 3, {1, 1, 2}},
      {2.4f, 3, {2, 2, 2}},
      {0.5f, 3, {0, 0, 0}},
      // s12 300: wl = floor(sqrt(76)) = 8, made odd 7; m = (300 - 12 - 4 x 49 - 16 x 7) / (-32)
      // = 0.625, rounded 1: one pass of radius 3, then three of radius 4.
      {5.0f, 4, {3, 4, 4, 4}},
  };
  for (const Case& c : cases) {
    const KxImage src = NoiseImage(31, 17, 2);
    KxImage want;
    want.BoxFilter(src, c.radii[0]);
    for (size_t i = 1; i < c.radii.size(); ++i) want.BoxFilter(want, c.radii[i]);
    KxImage d;
    d.GaussianByBoxes(src, c.sigma, c.n);
    EXPECT_TRUE(SameBits(d, want)) << c.sigma;
  }
  KxImage copy;
  const KxImage src = NoiseImage(8, 8, 1);
  copy.GaussianByBoxes(src, 2.0f, 0);
  EXPECT_TRUE(SameBits(copy, src));
  EXPECT_THROW(copy.GaussianByBoxes(src, std::nanf(""), 3), IppStatus);
}

// Planes of noise holding a NaN, a +inf and a -inf at corners, at edges and in the middle
// (the last two close enough for a window to hold both), with what a direct sum in double makes
// of them: the box routines must give that wherever the sum is finite, and the same NaN or
// infinity where it is not, however far a running sum would have carried them.
struct NonFinitePlane {
  const char* name;
  int at[3][2];  // the NaN, +inf and -inf
};
const NonFinitePlane kNonFinitePlanes[] = {
    {"corners", {{0, 0}, {49, 0}, {0, 39}}},
    {"edges", {{25, 0}, {49, 20}, {24, 39}}},
    {"middle", {{25, 20}, {28, 20}, {30, 22}}},
};

// A plane in double, and the box means of it taken directly from a sampler of (x, y).
struct Doubles {
  int w, h;
  std::vector<double> v;
  Doubles(int width, int height) : w(width), h(height), v(size_t(width) * height) {}
  double& operator()(int x, int y) { return v[size_t(y) * w + x]; }
  double operator()(int x, int y) const { return v[size_t(y) * w + x]; }
  double Clamped(int x, int y) const { return (*this)(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)); }
};

template <class Sample>
Doubles DirectMeans(int w, int h, int r, Sample sample) {
  Doubles d(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double sum = 0.0;
      for (int j = -r; j <= r; ++j)
        for (int i = -r; i <= r; ++i) sum += sample(x + i, y + j);
      d(x, y) = sum / double((2 * r + 1) * (2 * r + 1));
    }
  return d;
}

Doubles ClampedMeans(const Doubles& s, int r) {
  return DirectMeans(s.w, s.h, r, [&](int x, int y) { return s.Clamped(x, y); });
}

::testing::AssertionResult LikeDirect(const KxImage& got, const Doubles& want, double tol) {
  for (int y = 0; y < want.h; ++y)
    for (int x = 0; x < want.w; ++x) {
      const float g = got.Row(0, y)[x];
      const double w = want(x, y);
      const bool ok = std::isfinite(w) ? std::isfinite(g) && std::fabs(g - w) <= tol
                                       : (std::isnan(w) ? std::isnan(g) : double(g) == w);
      if (!ok) return ::testing::AssertionFailure() << g << " at " << x << "," << y << " where directly " << w;
    }
  return ::testing::AssertionSuccess();
}

// Noise in a frame of 5 noisy pixels (what the in-memory border reads), with the three
// non-finite samples placed inside the 50 x 40 view.
struct NonFiniteFramed {
  Framed f{50, 40, 1, 5, true};
  Doubles view{50, 40};
  explicit NonFiniteFramed(const NonFinitePlane& p) {
    const float values[3] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
    for (int i = 0; i < 3; ++i) f.view.Row(0, p.at[i][1])[p.at[i][0]] = values[i];
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 50; ++x) view(x, y) = f.view.Row(0, y)[x];
  }
  double Around(int x, int y) const { return f.parent.Row(0, y + 5)[x + 5]; }
};

TEST(BoxFilter, NonFiniteSamplesReachOnlyTheirWindows) {
  for (const NonFinitePlane& p : kNonFinitePlanes) {
    const NonFiniteFramed s(p);
    for (int r = 0; r <= 5; ++r) {
      KxImage d;
      d.BoxFilter(s.f.view, r);
      EXPECT_TRUE(LikeDirect(d, ClampedMeans(s.view, r), 1e-6)) << p.name << " r " << r;
    }
  }
}

TEST(BoxFilterBordered, NonFiniteSamplesReachOnlyTheirWindowsOnEveryBorder) {
  auto mirror = [](int i, int n) { return i < 0 ? -i : i >= n ? 2 * (n - 1) - i : i; };
  for (const NonFinitePlane& p : kNonFinitePlanes) {
    const NonFiniteFramed s(p);
    for (int option = 1; option <= 4; ++option) {
      for (int r = 0; r <= 5; ++r) {
        const uint8_t divide = uint8_t(r % 2);
        Doubles want = DirectMeans(50, 40, r, [&](int x, int y) {
          const bool in = x >= 0 && y >= 0 && x < 50 && y < 40;
          switch (option) {
            case 1: return in ? s.view(x, y) : 0.5;
            case 2: return s.Around(x, y);
            case 3: return s.view.Clamped(x, y);
            default: return s.view(mirror(x, 50), mirror(y, 40));
          }
        });
        if (divide) {
          for (double& v : want.v) v /= double((2 * r + 1) * (2 * r + 1));
        }
        KxImage d;
        d.BoxFilterBordered(s.f.view, r, option, 0.5f, divide);
        EXPECT_TRUE(LikeDirect(d, want, 1e-6)) << p.name << " option " << option << " r " << r;
      }
    }
  }
}

TEST(GaussianByBoxes, NonFiniteSamplesReachOnlyTheirWindows) {
  struct Case {
    float sigma;
    int32_t n;
    std::vector<int> radii;  // the passes the routine makes, as its own test pins them
  } cases[] = {{0.5f, 3, {0, 0, 0}}, {2.0f, 3, {1, 1, 2}}, {2.4f, 3, {2, 2, 2}}, {5.0f, 4, {3, 4, 4, 4}}};
  for (const NonFinitePlane& p : kNonFinitePlanes) {
    const NonFiniteFramed s(p);
    for (const Case& c : cases) {
      Doubles want = s.view;
      for (int r : c.radii) want = ClampedMeans(want, r);
      KxImage d;
      d.GaussianByBoxes(s.f.view, c.sigma, c.n);
      EXPECT_TRUE(LikeDirect(d, want, 1e-6)) << p.name << " sigma " << c.sigma;
    }
  }
}

// The guided filter's means are boxes too: its result is finite wherever the formula, taken
// directly in double, is finite (every sample within 2r finite) and NaN or infinite elsewhere.
TEST(GuidedFilter, NonFiniteSamplesReachOnlyTheirWindows) {
  const double eps = 0.05;
  for (const NonFinitePlane& p : kNonFinitePlanes) {
    const NonFiniteFramed s(p);
    for (int r = 1; r <= 3; ++r) {
      const Doubles mean = ClampedMeans(s.view, r);
      Doubles squares = s.view;
      for (double& v : squares.v) v *= v;
      const Doubles meanSquares = ClampedMeans(squares, r);
      Doubles a(50, 40), b(50, 40);
      for (size_t i = 0; i < a.v.size(); ++i) {
        const double var = meanSquares.v[i] - mean.v[i] * mean.v[i];
        a.v[i] = var / (var + eps);
        b.v[i] = (1.0 - a.v[i]) * mean.v[i];
      }
      const Doubles ma = ClampedMeans(a, r), mb = ClampedMeans(b, r);
      KxImage d;
      d.GuidedFilter(s.f.view, r, float(eps));
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) {
          const double want = ma(x, y) * s.view(x, y) + mb(x, y);
          const float got = d.Row(0, y)[x];
          if (std::isfinite(want)) {
            ASSERT_NEAR(got, want, 1e-5) << p.name << " r " << r << " at " << x << "," << y;
          } else {
            ASSERT_FALSE(std::isfinite(got)) << p.name << " r " << r << " at " << x << "," << y;
          }
        }
    }
  }
}

// The recursive Gaussian in double throughout, by the same recurrences and boundary values.
void ReferenceRow(std::vector<double>& x, double sigma) {
  const double q = sigma <= 2.5 ? 3.97156 - 4.14554 * std::sqrt(1.0 - 0.26891 * sigma) : 0.98711 * sigma - 0.9633;
  const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q * q + 0.422205 * q * q * q;
  const double a1 = (2.44413 * q + 2.85619 * q * q + 1.26661 * q * q * q) / b0;
  const double a2 = -(1.4281 * q * q + 1.26661 * q * q * q) / b0;
  const double a3 = 0.422205 * q * q * q / b0;
  const double B = 1.0 - (a1 + a2 + a3);
  const int n = int(x.size());
  // Forward: the signal stood at x[0] for ever before the row.
  std::vector<double> u(x.size());
  const double h = x[0] / B;
  double y1 = h, y2 = h, y3 = h;
  for (int i = 0; i < n; ++i) {
    u[size_t(i)] = x[size_t(i)] + a1 * y1 + a2 * y2 + a3 * y3;
    y3 = y2, y2 = y1, y1 = u[size_t(i)];
  }
  // Backward, started from the state that continues the signal at x[n - 1] (Triggs and Sdika).
  const double uPlus = x[size_t(n - 1)] / B, vPlus = uPlus / B;
  const double k = 1.0 / ((1 + a1 - a2 + a3) * (1 - a1 - a2 - a3) * (1 + a2 + (a1 - a3) * a3));
  const double m[3][3] = {
      {1 - a2 - a1 * a3 - a3 * a3, (a3 + a1) * (a2 + a3 * a1), a3 * (a1 + a3 * a2)},
      {a1 + a3 * a2, -(a2 - 1) * (a2 + a3 * a1), -(a3 * a1 + a3 * a3 + a2 - 1) * a3},
      {a3 * a1 + a2 + a1 * a1 - a2 * a2, a1 * a2 + a3 * a2 * a2 - a1 * a3 * a3 - a3 * a3 * a3 - a3 * a2 + a3,
       a3 * (a1 + a3 * a2)}};
  const double d[3] = {u[size_t(n - 1)] - uPlus, u[size_t(n - 2)] - uPlus, u[size_t(n - 3)] - uPlus};
  double e[3];
  for (int i = 0; i < 3; ++i) e[i] = B * B * (k * (m[i][0] * d[0] + m[i][1] * d[1] + m[i][2] * d[2]) + vPlus);
  x[size_t(n - 1)] = e[0];
  y1 = e[0], y2 = e[1], y3 = e[2];
  for (int i = n - 2; i >= 0; --i) {
    x[size_t(i)] = B * B * u[size_t(i)] + a1 * y1 + a2 * y2 + a3 * y3;
    y3 = y2, y2 = y1, y1 = x[size_t(i)];
  }
}

TEST(RecursiveGaussian, MatchesTheDoubleRecurrencesAlongRowsAndColumns) {
  for (double sigma : {1.0, 2.5, 3.0, 8.0}) {
    for (auto size : {std::pair{3, 3}, std::pair{37, 19}, std::pair{64, 70}}) {
      const int w = size.first, h = size.second;
      const KxImage src = NoiseImage(w, h, 2);
      KxImage d;
      d.RecursiveGaussian(src, sigma);
      for (int c = 0; c < 2; ++c) {
        std::vector<std::vector<double>> img(static_cast<size_t>(h), std::vector<double>(static_cast<size_t>(w)));
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < w; ++x) img[size_t(y)][size_t(x)] = src.Row(c, y)[x];
          ReferenceRow(img[size_t(y)], sigma);
        }
        for (int x = 0; x < w; ++x) {
          std::vector<double> col(static_cast<size_t>(h));
          for (int y = 0; y < h; ++y) col[size_t(y)] = img[size_t(y)][size_t(x)];
          ReferenceRow(col, sigma);
          for (int y = 0; y < h; ++y) ASSERT_NEAR(d.Row(c, y)[x], col[size_t(y)], 2e-5) << sigma << " " << x << "," << y;
        }
      }
    }
  }
}

TEST(RecursiveGaussian, FlatPlaneStaysFlatAndTinyPlanesAreRefused) {
  for (double sigma : {0.8, 1.0, 2.5, 3.0, 12.0}) {
    const KxImage flat = FlatImage(40, 25, 0.7f);
    KxImage d;
    d.RecursiveGaussian(flat, sigma);
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_NEAR(d.Row(0, y)[x], 0.7f, 2e-6) << sigma;
  }
  for (auto size : {std::pair{2, 10}, std::pair{10, 2}, std::pair{1, 1}}) {
    const KxImage small = FlatImage(size.first, size.second, 0.5f);
    KxImage d;
    EXPECT_THROW(d.RecursiveGaussian(small, 1.0), IppStatus);
    EXPECT_TRUE(d.IsEmpty());
  }
}

}  // namespace
