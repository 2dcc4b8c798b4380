/*
 * Checks the luminance-side sharpening kernels against plain float models of one pixel. Each
 * Kernel bundles a name, an input-plane count, a model, a vector and a scalar runner, and the
 * parameter sets to try. The shared harness sweeps both paths against the model bit for bit and
 * checks that zero rows or columns write nothing. StatedCases then pin worked pixels through
 * ExpectPixel. SetYChannelOutputKx writes three planes at once, so it gets its own sweep over
 * thread counts, widths and opacities.
 */
#include "sharpen/luminance_kernels.h"

#include "kernel_harness.h"

namespace {

using namespace kernel_harness;
using Params = std::vector<float>;

float LuminanceModel(const float* v, const Params&) {
  // The sum is grouped as written because the kernels must match it bit for bit; {1, 0.5, 0} gives
  // 0.25 + 0.25 + 0 = 0.5.
  return (v[0] * 0.25f + v[1] * 0.5f) + v[2] * 0.25f;
}

// Blends the sharpened value s into the luminance x by a weight drawn from three tone settings.
// The shadow part falls from 1 at x = 0 to 0 at x = 0.5, the highlight part rises from 0 at 0.5 to
// 1 at 1, and the midtone setting gets what is left. For x = 0.25, s = 0.75 and settings {1, 0.5,
// 0}: k = 0.5, so w = 0.5 + 0.25 = 0.75 and the result is 0.5625 + 0.0625 = 0.625.
float TonalModel(const float* v, const Params& p) {
  const float x = v[0], s = v[1];
  const float k = 1.0f - 2.0f * x;
  const float shadow = Max(k, 0.0f);
  const float highlight = Max(-k, 0.0f);
  const float w = Clamp(shadow * p[0] + ((1.0f - (shadow + highlight)) * p[1] + highlight * p[2]));
  return s * w + x * (1.0f - w);
}

// Adapts the kernel to the harness's common signature: destination, array of input planes, rows,
// columns, row step in floats, parameters.
template <KernelPath P>
void RunLuminance(float* d, const float* const* in, int32_t r, int32_t c, int32_t s,
                  const Params&) {
  ExtractYChannelKx<P>(d, in[0], in[1], in[2], r, c, s);
}

template <KernelPath P>
void RunTonal(float* d, const float* const* in, int32_t r, int32_t c, int32_t s,
              const Params& p) {
  ApplyTonalMaskKx<P>(d, in[0], in[1], r, c, s, p[0], p[1], p[2]);
}

Kernel Luminance() {
  // A single empty parameter set, so the sweep runs the kernel once per case with no parameters.
  return {"ExtractYChannelKx", 3, LuminanceModel, RunLuminance<KernelPath::kVector>,
          RunLuminance<KernelPath::kScalar>, {{}}};
}

Kernel TonalMask() {
  // Shadow, midtone and highlight weights, including values outside 0..1, NaN and infinities, so
  // the clamping and NaN handling of both paths are compared with the model.
  return {"ApplyTonalMaskKx", 2, TonalModel, RunTonal<KernelPath::kVector>,
          RunTonal<KernelPath::kScalar>,
          {{1.0f, 0.5f, 0.0f}, {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, {1.5f, -0.5f, 0.3f},
           {0.2f, kNaN, 0.7f}, {kInf, 0.1f, -kInf}}};
}

class LuminanceKernels : public testing::TestWithParam<Kernel (*)()> {};

TEST_P(LuminanceKernels, MatchTheModelBitForBitOnBothPaths) { SweepAgainstModel(GetParam()()); }

TEST_P(LuminanceKernels, WriteNothingWithoutRowsOrColumns) { ExpectNothingWritten(GetParam()()); }

// The parameter is a factory pointer, so the test name is taken by calling it.
INSTANTIATE_TEST_SUITE_P(All, LuminanceKernels, testing::Values(&Luminance, &TonalMask),
                         [](const auto& info) { return info.param().name; });

TEST(ExtractYChannelKx, StatedCases) {
  const Kernel k = Luminance();
  ExpectPixel(k, {1.0f, 0.5f, 0.0f}, {}, 0.5f);
  ExpectPixel(k, {2.0f, 2.0f, 2.0f}, {}, 2.0f);
}

TEST(ApplyTonalMaskKx, StatedCases) {
  const Kernel k = TonalMask();
  ExpectPixel(k, {0.25f, 0.75f}, {1.0f, 0.5f, 0.0f}, 0.625f);  // w = 0.75
  // At 0, 0.5 and 1 the weight is the clamped shadow, midtone and highlight weight.
  ExpectPixel(k, {0.0f, 1.0f}, {0.25f, 0.5f, 0.75f}, 0.25f);
  ExpectPixel(k, {0.5f, 1.0f}, {0.25f, 0.5f, 0.75f}, 0.75f);
  ExpectPixel(k, {1.0f, 0.0f}, {0.25f, 0.5f, 0.75f}, 0.25f);
  ExpectPixel(k, {0.0f, 1.0f}, {1.5f, 0.5f, 0.75f}, 1.0f);
  ExpectPixel(k, {0.3f, 0.9f}, {1.0f, 1.0f, 1.0f}, 0.9f);
  ExpectPixel(k, {0.3f, 0.9f}, {0.0f, 0.0f, 0.0f}, 0.3f);
  ExpectPixel(k, {1.5f, 0.2f}, {0.0f, 1.0f, 0.25f}, 1.5f);  // w = clamp(-1 + 0.5) = 0
  ExpectPixel(k, {0.3f, 0.9f}, {0.0f, kNaN, 0.0f}, 0.9f);   // a NaN weight: w = 1 everywhere
  // A NaN luminance makes the result NaN; the expected value comes from the model itself, so the
  // kernel must reproduce exactly the NaN the model yields.
  const float result = TonalModel(std::vector<float>{kNaN, 0.9f}.data(), {0.0f, 1.0f, 0.0f});
  EXPECT_TRUE(std::isnan(result));
  ExpectPixel(k, {kNaN, 0.9f}, {0.0f, 1.0f, 0.0f}, result);
}

// Three destinations, each read just before its own update.
float AddChange(float c, float yo, float yn, float o) { return c + (yn - yo) * o; }

TEST(SetYChannelOutputKx, MatchesTheModelBitForBitOnBothPaths) {
  using Fn = void (*)(float*, float*, float*, const float*, const float*, int32_t, int32_t,
                      int32_t, float);
  const int32_t rows = 9;
  uint32_t seed = 7;
  for (Fn run : {&SetYChannelOutputKx<KernelPath::kVector>,
                 &SetYChannelOutputKx<KernelPath::kScalar>}) {
    for (int threads : {1, 8}) {
      ThreadCount scope(threads);
      for (int32_t columns : {1, 3, 4, 6, 9, 33}) {
        for (float o : {1.0f, 0.5f, 0.0f, -0.3f, 1.7f, kNaN, kInf}) {
          SCOPED_TRACE(testing::Message() << "threads " << threads << " columns " << columns
                                          << " opacity " << o);
          // The step leaves four floats past the padded width, a tail the kernel must never write,
          // which the loop below checks.
          const int32_t step = PaddedColumns(columns) + 4;
          // Each case gets its own seed so no two cases run on the same data.
          std::mt19937 rng(++seed);
          std::vector<Plane> p(5, Plane(rows, step));
          for (auto& plane : p) plane.FillAwkward(rng);
          // Taken before the run, to compute expected values and to check what must not change.
          const std::vector<Plane> before = p;
          run(p[0].data(), p[1].data(), p[2].data(), p[3].data(), p[4].data(), rows, columns,
              step, o);
          for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < step; ++c) {
              const size_t i = static_cast<size_t>(r) * step + c;
              for (int ch = 0; ch < 3; ++ch) {
                // Columns inside the padded width follow the model even past the last real column;
                // beyond it the colour planes must keep their old bits.
                const float want = c < PaddedColumns(columns)
                                       ? AddChange(before[ch][i], before[3][i], before[4][i], o)
                                       : before[ch][i];
                ASSERT_TRUE(Same(p[ch][i], want))
                    << "plane " << ch << " " << Where(r, c, {before[ch][i], before[3][i],
                                                            before[4][i]})
                    << " got " << Show(p[ch][i]) << " want " << Show(want);
              }
              // The old and new luminance planes are inputs only and must come back bit for bit.
              ASSERT_EQ(Bits(p[3][i]), Bits(before[3][i]));
              ASSERT_EQ(Bits(p[4][i]), Bits(before[4][i]));
            }
          }
        }
      }
    }
  }
}

TEST(SetYChannelOutputKx, StatedCases) {
  for (auto run : {&SetYChannelOutputKx<KernelPath::kVector>,
                   &SetYChannelOutputKx<KernelPath::kScalar>}) {
    std::vector<Plane> p(5, Plane(1, 4));
    // With planes 0.5, 0.25 and 0.75, old Y 0.5 and new Y 0.75 at opacity 0.5, each colour moves
    // by 0.25 × 0.5 = 0.125, giving 0.625, 0.375 and 0.875.
    const float in[5] = {0.5f, 0.25f, 0.75f, 0.5f, 0.75f};
    for (int i = 0; i < 5; ++i) p[i].Fill(in[i]);
    run(p[0].data(), p[1].data(), p[2].data(), p[3].data(), p[4].data(), 1, 1, 4, 0.5f);
    EXPECT_EQ(p[0][0], 0.625f);
    EXPECT_EQ(p[1][0], 0.375f);
    EXPECT_EQ(p[2][0], 0.875f);
    run(p[0].data(), p[1].data(), p[2].data(), p[3].data(), p[4].data(), 1, 1, 4, 0.0f);
    EXPECT_EQ(p[0][0], 0.625f);  // opacity 0 leaves the planes alone
    p[3].Fill(0.0f);
    p[4].Fill(1.0f);
    // Plane 2 still holds 0.875 from the first run; a change of 1 at opacity 1 gives 1.875.
    run(p[0].data(), p[1].data(), p[2].data(), p[3].data(), p[4].data(), 1, 1, 4, 1.0f);
    EXPECT_EQ(p[2][0], 1.875f);  // not clamped
  }
}

}  // namespace
