#include "sharpen/blend_mode_kernels.h"

#include "kernel_harness.h"

namespace {

using namespace kernel_harness;
using Params = std::vector<float>;

float BurnModel(const float* v, const Params&) { return Clamp((v[1] + v[0]) - 1.0f); }
float DodgeModel(const float* v, const Params&) { return Clamp(v[1] + v[0]); }
float OverlayModel(const float* in, const Params&) {
  const float v = in[0], u = in[1];
  const float m = u < 0.5f ? 1.0f : 0.0f;
  const float dark = (v * u) * 2.0f;
  const float light = 1.0f - ((1.0f - u) * (1.0f - v)) * 2.0f;
  return dark * m + (1.0f - m) * light;
}
float LevelsModel(const float* in, const Params&) {
  const float v = in[0], a = in[1], c = in[2];
  return (1.0f - (c - a)) * v + (v - a);
}

template <KernelPath P>
void RunBurn(float* d, const float* const* in, int32_t r, int32_t c, int32_t s, const Params&) {
  BlendModeLinearBurnKx<P>(d, in[0], in[1], r, c, s);
}
template <KernelPath P>
void RunDodge(float* d, const float* const* in, int32_t r, int32_t c, int32_t s, const Params&) {
  BlendModeLinearDodgeKx<P>(d, in[0], in[1], r, c, s);
}
template <KernelPath P>
void RunOverlay(float* d, const float* const* in, int32_t r, int32_t c, int32_t s,
                const Params&) {
  BlendModeOverlayKx<P>(d, in[0], in[1], r, c, s);
}
// Packed rows: the harness's planes are `step` floats a row, so a positive column count
// becomes the step itself (a multiple of 4, as the kernel requires); 0 and negative counts
// pass through to check that nothing is written.
template <KernelPath P>
void RunLevels(float* d, const float* const* in, int32_t r, int32_t c, int32_t s,
               const Params&) {
  LocalAutoLevelsKx<P>(in[0], in[1], in[2], d, r, c > 0 ? s : c);
}

Kernel Burn() {
  return {"BlendModeLinearBurnKx", 2, BurnModel, RunBurn<KernelPath::kVector>,
          RunBurn<KernelPath::kScalar>, {{}}};
}
Kernel Dodge() {
  return {"BlendModeLinearDodgeKx", 2, DodgeModel, RunDodge<KernelPath::kVector>,
          RunDodge<KernelPath::kScalar>, {{}}};
}
Kernel Overlay() {
  return {"BlendModeOverlayKx", 2, OverlayModel, RunOverlay<KernelPath::kVector>,
          RunOverlay<KernelPath::kScalar>, {{}}};
}
Kernel Levels() {
  return {"LocalAutoLevelsKx", 3, LevelsModel, RunLevels<KernelPath::kVector>,
          RunLevels<KernelPath::kScalar>, {{}}};
}

class StepKernels : public testing::TestWithParam<Kernel (*)()> {};

TEST_P(StepKernels, MatchTheModelBitForBitOnBothPaths) { SweepAgainstModel(GetParam()()); }

INSTANTIATE_TEST_SUITE_P(BlendModes, StepKernels, testing::Values(&Burn, &Dodge, &Overlay),
                         [](const auto& info) { return info.param().name; });

class AllKernels : public testing::TestWithParam<Kernel (*)()> {};

TEST_P(AllKernels, WriteNothingWithoutRowsOrColumns) { ExpectNothingWritten(GetParam()()); }

INSTANTIATE_TEST_SUITE_P(BlendModesAndLevels, AllKernels,
                         testing::Values(&Burn, &Dodge, &Overlay, &Levels),
                         [](const auto& info) { return info.param().name; });

// Packed planes: row r starts r x columns floats in, so a row written with another row's
// offset, or a group spilling into the next row, shows up as a mismatch; the element just
// past the plane holds a sentinel that must survive.
TEST(LocalAutoLevelsKx, PackedRowsMatchTheModelBitForBitOnBothPathsAndAnyThreadCount) {
  const Kernel k = Levels();
  uint32_t seed = 100;
  for (int threads : {1, 2, 8}) {
    ThreadCount scope(threads);
    for (int32_t columns : {4, 8, 12, 36}) {
      for (int32_t rows : {1, 3, 17}) {
        for (int inPlace = -1; inPlace < k.inputs; ++inPlace) {
          SCOPED_TRACE(testing::Message() << "threads " << threads << " rows " << rows
                                          << " columns " << columns << " in place " << inPlace);
          ++seed;
          ASSERT_TRUE(CheckPath(k, k.vector, rows, columns, columns, {}, inPlace, seed));
          ASSERT_TRUE(CheckPath(k, k.scalar, rows, columns, columns, {}, inPlace, seed));
        }
      }
    }
  }
}

TEST(LocalAutoLevelsKx, WritesNoFurtherThanRowsTimesColumns) {
  const Kernel k = Levels();
  for (const Kernel::Run* run : {&k.vector, &k.scalar}) {
    Plane v(4, 8), a(4, 8), c(4, 8), dst(4, 8);  // 32 floats: 3 packed rows of 8, then spare
    v.Fill(0.5f);
    a.Fill(0.0f);
    c.Fill(1.0f);
    const float* in[3] = {v.data(), a.data(), c.data()};
    (*run)(dst.data(), in, 3, 8, 8, {});
    for (size_t i = 0; i < dst.size(); ++i) {
      if (i < 24) EXPECT_EQ(dst[i], 0.5f) << i;
      else EXPECT_EQ(Bits(dst[i]), Bits(kSentinel)) << i;
    }
  }
}

struct PixelCase {
  Kernel (*kernel)();
  std::vector<float> in;
  float want;
};

TEST(BlendModeKernels, StatedCases) {
  const PixelCase cases[] = {
      {&Burn, {0.75f, 0.5f}, 0.25f},
      {&Burn, {0.25f, 0.5f}, 0.0f},  // clamped from -0.25
      {&Burn, {kNaN, 0.5f}, 1.0f},
      {&Burn, {0.5f, kNaN}, 1.0f},
      {&Burn, {kInf, 0.5f}, 1.0f},
      {&Burn, {-kInf, 0.5f}, 0.0f},
      {&Dodge, {0.75f, 0.5f}, 1.0f},  // clamped from 1.25
      {&Dodge, {0.25f, 0.5f}, 0.75f},
      {&Dodge, {kNaN, 0.5f}, 1.0f},
      {&Dodge, {0.5f, kNaN}, 1.0f},
      {&Overlay, {0.5f, 0.25f}, 0.25f},
      {&Overlay, {0.5f, 0.75f}, 0.75f},
      {&Overlay, {0.25f, 0.5f}, 0.25f},  // u = 0.5 takes the second formula: 1 - 0.5 x 0.75 x 2
      {&Overlay, {3.0f, 0.25f}, 1.5f},  // not clamped
      {&Overlay, {0.0f, 0.0f}, 0.0f},
      {&Overlay, {1.0f, 1.0f}, 1.0f},
      {&Levels, {0.5f, 0.25f, 0.75f}, 0.5f},
      {&Levels, {0.5f, 0.0f, 0.5f}, 0.75f},
      {&Levels, {0.3f, 0.0f, 1.0f}, 0.3f},
      {&Levels, {1.7f, 0.0f, 1.0f}, 1.7f},  // not clamped
  };
  for (const PixelCase& c : cases) ExpectPixel(c.kernel(), c.in, {}, c.want);
}

// The formula weighted by 0 still enters the sum, so a non-finite input gives NaN on either
// side of 0.5; any NaN input of the levels gives NaN.
TEST(BlendModeKernels, NonFiniteInputsGiveNaN) {
  const PixelCase cases[] = {
      {&Overlay, {kInf, 0.25f}, kNaN},  {&Overlay, {kInf, 0.75f}, kNaN},
      {&Overlay, {-kInf, 0.25f}, kNaN}, {&Overlay, {kNaN, 0.25f}, kNaN},
      {&Overlay, {kNaN, 0.75f}, kNaN},  {&Overlay, {0.5f, kNaN}, kNaN},
      {&Overlay, {0.5f, -kInf}, kNaN},  {&Levels, {kNaN, 0.0f, 1.0f}, kNaN},
      {&Levels, {0.5f, kNaN, 1.0f}, kNaN}, {&Levels, {0.5f, 0.0f, kNaN}, kNaN},
  };
  for (const PixelCase& c : cases) {
    const Kernel k = c.kernel();
    for (const Kernel::Run* run : {&k.vector, &k.scalar}) {
      std::vector<Plane> planes(k.inputs, Plane(1, 4));
      std::vector<const float*> ptrs;
      for (int j = 0; j < k.inputs; ++j) {
        planes[j].Fill(c.in[j]);
        ptrs.push_back(planes[j].data());
      }
      Plane dst(1, 4);
      (*run)(dst.data(), ptrs.data(), 1, 1, 4, {});
      EXPECT_TRUE(std::isnan(dst[0])) << k.name << " " << Where(0, 0, c.in) << " got "
                                      << Show(dst[0]);
    }
  }
}

}  // namespace
