/*
 * Checks the unsharp-mask kernels and the dark/light combine against one-pixel float models
 * through the shared kernel harness. Each Kernel factory supplies the model, vector and scalar
 * runners, and parameter sets. The sweep compares both paths with the model bit for bit, and the
 * empty test checks that zero rows or columns write nothing. StatedCases pin worked pixels. A last
 * check makes the combine return the source exactly where neither pass moved it.
 */
#include "sharpen/unsharp_kernels.h"

#include "kernel_harness.h"

namespace {

using namespace kernel_harness;
using Params = std::vector<float>;

// pos and neg split x − b: when x > b, pos is x − b and neg is 0; when x < b, neg is b − x. For x
// = 0.5, b = 0.75 and amount 1, pos is 0 and neg is 1 − 0.75 = 0.25, so the result is 0.25.
float UnsharpModel(const float* v, const Params& p) {
  const float x = v[0], b = v[1], a = p[0];
  const float pos = Clamp(x - b);
  const float neg = 1.0f - Clamp((1.0f - b) + x);
  return Clamp(x + (pos - neg) * a);
}

float ThresholdModel(const float* v, const Params& p) {
  const float x = v[0], b = v[1], a = p[0], t = p[1];
  const float e = x - b;
  // Sharpens only where the difference lies strictly beyond the threshold either way; elsewhere x
  // is returned unclamped. For x = 0.75, b = 0.5, amount 0.5 and threshold 0.125: e = 0.25 is
  // selected and u = 0.125 + 0.75 = 0.875.
  const bool selected = (t < e) || (e < -t);
  const float pos = Clamp(e);
  const float neg = 1.0f - Clamp((1.0f - b) + x);
  const float u = Clamp((pos - neg) * a + x);
  return selected ? u : x;
}

float CombineModel(const float* v, const Params&) {
  const float x = v[0], d = v[1], l = v[2];
  // t is the dark result where it is below the source and g is how far the light result rises
  // above it: for x 0.5, d 0.25 and l 0.75, t is 0.25 and g is 0.25, giving 0.5.
  const float t = Clamp(Min(d, x));
  const float g = Max(x, l) - x;
  return Clamp(g + t);
}

// Amounts include zero, negative, NaN and infinite values.
const std::vector<Params> kAmounts = {{1.0f}, {0.0f}, {2.5f}, {0.37f}, {-1.0f}, {kNaN}, {kInf}};

template <KernelPath P>
void RunUnsharp(float* d, const float* const* in, int32_t r, int32_t c, int32_t s,
                const Params& p) {
  ApplyUnsharpMaskKx<P>(d, in[0], in[1], r, c, s, p[0]);
}

template <KernelPath P>
void RunThreshold(float* d, const float* const* in, int32_t r, int32_t c, int32_t s,
                  const Params& p) {
  ApplyUnsharpMaskPhotoshopKx<P>(d, in[0], in[1], r, c, s, p[0], p[1]);
}

template <KernelPath P>
void RunCombine(float* d, const float* const* in, int32_t r, int32_t c, int32_t s,
                const Params&) {
  BrelAuxSseKx<P>(d, in[0], in[1], in[2], r, c, s);
}

Kernel UnsharpMask() {
  return {"ApplyUnsharpMaskKx", 2, UnsharpModel, RunUnsharp<KernelPath::kVector>,
          RunUnsharp<KernelPath::kScalar>, kAmounts};
}

Kernel UnsharpMaskThreshold() {
  return {"ApplyUnsharpMaskPhotoshopKx", 2, ThresholdModel, RunThreshold<KernelPath::kVector>,
          RunThreshold<KernelPath::kScalar>,
          {{1.0f, 0.125f}, {2.0f, 0.0f}, {0.5f, -0.1f}, {1.0f, kNaN}, {kNaN, 0.05f},
           {-1.0f, 0.01f}, {1.0f, kInf}}};
}

Kernel CombineDarkLight() {
  return {"BrelAuxSseKx", 3, CombineModel, RunCombine<KernelPath::kVector>,
          RunCombine<KernelPath::kScalar>, {{}}};
}

class UnsharpKernels : public testing::TestWithParam<Kernel (*)()> {};

TEST_P(UnsharpKernels, MatchTheModelBitForBitOnBothPaths) { SweepAgainstModel(GetParam()()); }

TEST_P(UnsharpKernels, WriteNothingWithoutRowsOrColumns) { ExpectNothingWritten(GetParam()()); }

INSTANTIATE_TEST_SUITE_P(All, UnsharpKernels,
                         testing::Values(&UnsharpMask, &UnsharpMaskThreshold, &CombineDarkLight),
                         [](const auto& info) { return info.param().name; });

TEST(ApplyUnsharpMaskKx, StatedCases) {
  const Kernel k = UnsharpMask();
  ExpectPixel(k, {0.5f, 0.75f}, {1.0f}, 0.25f);
  ExpectPixel(k, {0.75f, 0.5f}, {2.0f}, 1.0f);
  ExpectPixel(k, {-0.5f, 0.3f}, {0.0f}, 0.0f);
  ExpectPixel(k, {1.5f, 0.3f}, {0.0f}, 1.0f);
  ExpectPixel(k, {kNaN, 0.5f}, {1.0f}, 1.0f);
  ExpectPixel(k, {0.25f, kNaN}, {0.5f}, 0.75f);  // clamp(x + amount)
}

TEST(ApplyUnsharpMaskPhotoshopKx, StatedCases) {
  const Kernel k = UnsharpMaskThreshold();
  ExpectPixel(k, {0.75f, 0.5f}, {1.0f, 0.25f}, 0.75f);  // strict test: not selected
  ExpectPixel(k, {0.75f, 0.5f}, {0.5f, 0.125f}, 0.875f);
  ExpectPixel(k, {1.5f, 1.5f}, {1.0f, 0.1f}, 1.5f);     // unselected keeps its value
  ExpectPixel(k, {-kNaN, 0.5f}, {1.0f, 0.1f}, -kNaN);   // a NaN source stays that NaN
  ExpectPixel(k, {0.3f, kNaN}, {1.0f, 0.1f}, 0.3f);
  ExpectPixel(k, {1.5f, 1.5f}, {1.0f, -0.1f}, 1.0f);    // negative threshold selects it
  ExpectPixel(k, {0.75f, 0.5f}, {2.0f, 0.125f}, 1.0f);  // selected: as the plain kernel
}

TEST(BrelAuxSseKx, StatedCases) {
  const Kernel k = CombineDarkLight();
  ExpectPixel(k, {0.5f, 0.25f, 0.75f}, {}, 0.5f);
  ExpectPixel(k, {0.5f, 0.75f, 0.25f}, {}, 0.5f);  // neither pass counts
  ExpectPixel(k, {0.25f, 0.0f, 0.75f}, {}, 0.5f);
  ExpectPixel(k, {0.5f, 0.25f, kNaN}, {}, 1.0f);
  ExpectPixel(k, {kNaN, 0.25f, 0.75f}, {}, 1.0f);
  ExpectPixel(k, {0.5f, kNaN, 0.75f}, {}, 0.75f);  // a NaN dark result: no darkening
}

// Where neither pass moved the pixel the source must come back exactly, or the truncating
// export drops a level of a flat area.
TEST(BrelAuxSseKx, UntouchedPixelsComeBackExactly) {
  std::vector<float> levels;
  for (int k = 0; k <= 255; ++k) levels.push_back(static_cast<float>(k) / 255.0f);
  // Every 7th 16-bit level from 0 to 32767, 4682 of them after the 256 8-bit levels.
  for (int k = 0; k <= 32768; k += 7) levels.push_back(static_cast<float>(k) / 32768.0f);
  const int32_t columns = static_cast<int32_t>(levels.size());
  const int32_t step = PaddedColumns(columns);
  Plane x(1, step);
  std::copy(levels.begin(), levels.end(), x.data());
  for (auto combine : {&BrelAuxSseKx<KernelPath::kVector>, &BrelAuxSseKx<KernelPath::kScalar>}) {
    Plane out(1, step);
    // Source, dark and light are one plane, so t is x and g is 0, and each result must carry x's
    // exact bits.
    combine(out.data(), x.data(), x.data(), x.data(), 1, columns, step);
    for (int32_t c = 0; c < columns; ++c) ASSERT_EQ(Bits(out[c]), Bits(x[c])) << Show(x[c]);
  }
}

}  // namespace
