// Per-pixel primitives against a naive scalar reference: widths around the vector widths,
// padded rows whose padding holds a sentinel, every aliasing form, and refusals that must
// leave the destination exactly as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/prims/arith.h"
#include "platform/prims/copy.h"
#include "platform/prims/maths.h"
#include "platform/prims/statistics.h"
#include "platform/prims/threshold.h"

namespace {

// Fills the padding and guard rows, so any write outside the region changes a float that is
// checked afterwards.
constexpr float kSentinel = -12345.75f;

// A float plane with 3 spare floats after every row and a guard row above and below, all
// holding the sentinel; the region starts one float into its row so that rows are not aligned.
struct TestPlane {
  // Each row holds one leading float, the w pixels and three spare floats (w + 4 in all), and the
  // plane has one guard row above and one below.
  TestPlane(int32_t w, int32_t h, uint32_t seed) : width(w), height(h), stride(w + 4) {
    store.assign(size_t(stride) * (h + 2), kSentinel);
    // Seeded, so every run and every width gets repeatable data.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-4.0f, 4.0f);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) at(x, y) = value(rng);
    // Pixel (0,0) always holds 0. The values -0.0 and 2.0 are written only when the width leaves
    // room for them.
    at(0, 0) = 0.0f;  // special values where there is room
    if (w > 2) at(1, 0) = -0.0f;
    if (w > 3) at(2, 0) = 2.0f;
  }
  // Skips the guard row and the leading float, so the region starts one float into a row.
  float* data() { return store.data() + stride + 1; }
  // The step is in bytes: four per float.
  int32_t step() const { return stride * 4; }
  PlaneSize size() const { return {width, height}; }
  float& at(int32_t x, int32_t y) { return data()[int64_t(y) * stride + x]; }
  // Uses the same offset as data(), computed straight into the store so that const planes can be
  // read.
  float at(int32_t x, int32_t y) const { return store[size_t(y + 1) * stride + 1 + x]; }
  bool SentinelsIntact() const {
    for (int32_t r = 0; r < height + 2; ++r)
      for (int32_t c = 0; c < stride; ++c) {
        // Inside means rows 1..height and columns 1..width of the store; every other float must
        // still equal the sentinel.
        const bool inside = r >= 1 && r <= height && c >= 1 && c <= width;
        if (!inside && store[size_t(r) * stride + c] != kSentinel) return false;
      }
    return true;
  }
  int32_t width, height, stride;
  std::vector<float> store;
};

// Comparing bits tells 0.0 from -0.0, while any two NaNs count as equal.
bool SameFloat(float a, float b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  uint32_t ua, ub;
  std::memcpy(&ua, &a, 4);
  std::memcpy(&ub, &b, 4);
  return ua == ub;
}

// Every pixel of the region equals expected(x, y), bit for bit (any NaN matches any NaN).
template <class Expected>
::testing::AssertionResult RegionIs(const TestPlane& p, Expected expected) {
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x) {
      // Stops at the first mismatch and reports its position and both values.
      if (!SameFloat(p.at(x, y), expected(x, y))) {
        return ::testing::AssertionFailure() << "at " << x << "," << y << ": " << p.at(x, y) << " vs " << expected(x, y);
      }
    }
  return ::testing::AssertionSuccess();
}

// Widths from 1 to 67, so the vector body and the scalar tail are each exercised alone and
// together.
const int32_t kWidths[] = {1, 3, 4, 7, 8, 15, 16, 17, 31, 33, 64, 67};

using Unary = std::function<IppStatus(const float*, int32_t, float*, int32_t, PlaneSize)>;
struct UnaryCase {
  std::string name;
  Unary run;
  std::function<float(float)> ref;
};

std::vector<UnaryCase> UnaryCases() {
  // Nonzero, so DivConst is not refused.
  const float v = 0.37f;
  // Binds the constant, so each constant routine fits the unary signature.
  auto c = [](ConstRoutine32f r, float value) {
    return [r, value](const float* s, int32_t ss, float* d, int32_t ds, PlaneSize z) { return r(s, ss, value, d, ds, z); };
  };
  return {
      {"AddConst", c(AddConst32f, v), [=](float x) { return x + v; }},
      {"SubConst", c(SubConst32f, v), [=](float x) { return x - v; }},
      {"MulConst", c(MulConst32f, v), [=](float x) { return x * v; }},
      {"DivConst", c(DivConst32f, v), [=](float x) { return x / v; }},
      {"Exp", Exp32f, [](float x) { return kx::prims::Expf(x); }},
      {"Ln", Ln32f, [](float x) { return kx::prims::Logf(x); }},
      {"Abs", Abs32f, [](float x) { return std::fabs(x); }},
      {"Sqrt", Sqrt32f, [](float x) { return std::sqrt(x); }},
      {"Copy", CopyPlane32f, [](float x) { return x; }},
      {"ThresholdLTValGTVal",
       [](const float* s, int32_t ss, float* d, int32_t ds, PlaneSize z) {
         // Values below -1 become -7 and values above 2 become 9: -3 gives -7, 5 gives 9, and 0.5
         // is kept.
         return ThresholdLTValGTVal32f(s, ss, d, ds, z, -1.0f, -7.0f, 2.0f, 9.0f);
       },
       [](float x) { return x < -1.0f ? -7.0f : x > 2.0f ? 9.0f : x; }},
      {"ThresholdGT",
       [](const float* s, int32_t ss, float* d, int32_t ds, PlaneSize z) { return ThresholdGT32f(s, ss, d, ds, z, 2.0f); },
       [](float x) { return x > 2.0f ? 2.0f : x; }},
      {"ThresholdLT",
       [](const float* s, int32_t ss, float* d, int32_t ds, PlaneSize z) { return ThresholdLT32f(s, ss, d, ds, z, 0.0f); },
       [](float x) { return x < 0.0f ? 0.0f : x; }},
  };
}

TEST(PrimsArith, UnaryFormsMatchTheScalarReferenceInPlaceAndFromASource) {
  for (const UnaryCase& op : UnaryCases()) {
    for (int32_t w : kWidths) {
      for (bool inPlace : {false, true}) {
        // The source is seeded by width so that the data differs between widths.
        TestPlane src(w, 3, uint32_t(w));
        TestPlane dst(w, 3, 99);
        // Copied before the call, because the in-place form overwrites the source that the
        // reference needs.
        const TestPlane original = src;
        TestPlane& out = inPlace ? src : dst;
        ASSERT_EQ(op.run(src.data(), src.step(), out.data(), out.step(), src.size()), kStsNoErr) << op.name;
        EXPECT_TRUE(RegionIs(out, [&](int32_t x, int32_t y) { return op.ref(original.at(x, y)); }))
            << op.name << " w=" << w << " inPlace=" << inPlace;
        EXPECT_TRUE(out.SentinelsIntact()) << op.name << " w=" << w;
        if (!inPlace) {
          // The from-source form must leave the whole source store untouched, padding included.
          EXPECT_EQ(src.store, original.store) << op.name << " changed its source";
        }
      }
    }
  }
}

// The in-place-with-constant entry points are the same loops; one sweep checks the wiring.
TEST(PrimsArith, InPlaceConstantFormsMatchTheirFromSourceForms) {
  using InPlace = IppStatus (*)(float, float*, int32_t, PlaneSize);
  const std::pair<InPlace, ConstRoutine32f> pairs[] = {{AddConstInPlace32f, AddConst32f},
                                                       {SubConstInPlace32f, SubConst32f},
                                                       {MulConstInPlace32f, MulConst32f},
                                                       {DivConstInPlace32f, DivConst32f}};
  for (auto [inPlace, from] : pairs) {
    // a and b share a seed, so they start identical. expected is written from b by the from-source
    // form, and a must then match it after the in-place form.
    TestPlane a(17, 2, 5), b(17, 2, 5), expected(17, 2, 1);
    ASSERT_EQ(inPlace(-1.5f, a.data(), a.step(), a.size()), kStsNoErr);
    ASSERT_EQ(from(b.data(), b.step(), -1.5f, expected.data(), expected.step(), b.size()), kStsNoErr);
    EXPECT_TRUE(RegionIs(a, [&](int32_t x, int32_t y) { return expected.at(x, y); }));
  }
  using InPlaceFn = IppStatus (*)(float*, int32_t, PlaneSize);
  using FromFn = IppStatus (*)(const float*, int32_t, float*, int32_t, PlaneSize);
  const std::pair<InPlaceFn, FromFn> fns[] = {
      {ExpInPlace32f, Exp32f}, {LnInPlace32f, Ln32f}, {AbsInPlace32f, Abs32f}, {SqrtInPlace32f, Sqrt32f}};
  for (auto [inPlace, from] : fns) {
    TestPlane a(17, 2, 5), b(17, 2, 5), expected(17, 2, 1);
    ASSERT_EQ(inPlace(a.data(), a.step(), a.size()), kStsNoErr);
    ASSERT_EQ(from(b.data(), b.step(), expected.data(), expected.step(), b.size()), kStsNoErr);
    EXPECT_TRUE(RegionIs(a, [&](int32_t x, int32_t y) { return expected.at(x, y); }));
  }
}

struct PairCase {
  std::string name;
  PairRoutine32f twoSource;
  IppStatus (*inPlace)(const float*, int32_t, float*, int32_t, PlaneSize);
  float (*ref)(float first, float second);  // what the primitive computes: second op first
};

// For example, Sub with first 1 and second 3 gives 2.
const PairCase kPairCases[] = {
    {"Add", Add32f, AddInPlace32f, [](float a, float b) { return b + a; }},
    {"Sub", Sub32f, SubInPlace32f, [](float a, float b) { return b - a; }},
    {"Mul", Mul32f, MulInPlace32f, [](float a, float b) { return b * a; }},
    {"Div", Div32f, DivInPlace32f, [](float a, float b) { return b / a; }},
};

enum class Alias { None, DstIsFirst, DstIsSecond, AllSame, InPlaceForm };

TEST(PrimsArith, PairFormsComputeSecondOpFirstWithEveryAliasing) {
  for (const PairCase& op : kPairCases) {
    for (int32_t w : kWidths) {
      for (Alias alias : {Alias::None, Alias::DstIsFirst, Alias::DstIsSecond, Alias::AllSame, Alias::InPlaceForm}) {
        TestPlane first(w, 3, 1000 + w), second(w, 3, 2000 + w), dst(w, 3, 7);
        const TestPlane first0 = first, second0 = second;
        TestPlane* a = &first;
        TestPlane* b = &second;
        TestPlane* d = &dst;
        if (alias == Alias::DstIsFirst) d = a;
        // The in-place form reads first and overwrites second, so its output lands in second.
        if (alias == Alias::DstIsSecond || alias == Alias::InPlaceForm) d = b;
        // All three pointers name first, so the reference reads first0 for both operands.
        if (alias == Alias::AllSame) b = d = a;
        const IppStatus st = alias == Alias::InPlaceForm
                                 ? op.inPlace(a->data(), a->step(), d->data(), d->step(), a->size())
                                 : op.twoSource(a->data(), a->step(), b->data(), b->step(), d->data(), d->step(), a->size());
        ASSERT_EQ(st, kStsNoErr);
        const TestPlane& a0 = first0;
        // The reference reads the untouched copies, because the destination may be one of the
        // sources.
        const TestPlane& b0 = alias == Alias::AllSame ? first0 : second0;
        EXPECT_TRUE(RegionIs(*d, [&](int32_t x, int32_t y) { return op.ref(a0.at(x, y), b0.at(x, y)); }))
            << op.name << " w=" << w << " alias=" << int(alias);
        EXPECT_TRUE(d->SentinelsIntact());
      }
    }
  }
}

TEST(PrimsStatistics, MinAndMaxMatchTheScalarReference) {
  for (int32_t w : kWidths) {
    for (int32_t h : {1, 2, 5}) {
      TestPlane p(w, h, uint32_t(w * 7 + h));
      // Extremes are placed at the last pixel and in the middle, so the scalar tail and the vector
      // body each have to find one.
      if (w * h > 2) p.at(w - 1, h - 1) = -100.0f;  // extremes in the scalar tail, too
      if (w * h > 3) p.at(w / 2, h / 2) = 55.0f;
      // The reference starts from the first pixel and folds in every pixel.
      float lo = p.at(0, 0), hi = p.at(0, 0);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          lo = std::min(lo, p.at(x, y));
          hi = std::max(hi, p.at(x, y));
        }
      float gotLo = 0, gotHi = 0;
      ASSERT_EQ(Min32f(p.data(), p.step(), p.size(), &gotLo), kStsNoErr);
      ASSERT_EQ(Max32f(p.data(), p.step(), p.size(), &gotHi), kStsNoErr);
      EXPECT_EQ(gotLo, lo) << w << "x" << h;
      EXPECT_EQ(gotHi, hi) << w << "x" << h;
    }
  }
}

// A NaN is passed over wherever it lies: first pixel, vector body, scalar tail, whole first
// rows; only a plane of nothing but NaN has NaN for its extremes.
TEST(PrimsStatistics, NaNIsPassedOverAtEveryPosition) {
  const float nan = std::nanf("");
  for (int32_t w : {1, 3, 16, 21, 40}) {
    for (int32_t h : {1, 3}) {
      for (int32_t at = 0; at < w * h; ++at) {
        // With upToAt set, every pixel from 0 through at is NaN, so the NaNs can fill whole
        // leading rows.
        for (bool upToAt : {false, true}) {  // one NaN, or every pixel up to it
          TestPlane p(w, h, uint32_t(w + 3 * h));
          // The reference starts at plus and minus infinity, so the first non-NaN value replaces
          // it.
          float lo = std::numeric_limits<float>::infinity(), hi = -lo;
          int numbers = 0;
          for (int32_t i = 0; i < w * h; ++i) {
            // Pixel index i runs in row-major order.
            float& v = p.at(i % w, i / w);
            if (i == at || (upToAt && i < at)) {
              v = nan;
            } else {
              lo = std::min(lo, v);
              hi = std::max(hi, v);
              ++numbers;
            }
          }
          float gotLo = 0, gotHi = 0;
          ASSERT_EQ(Min32f(p.data(), p.step(), p.size(), &gotLo), kStsNoErr);
          ASSERT_EQ(Max32f(p.data(), p.step(), p.size(), &gotHi), kStsNoErr);
          // This happens only when every pixel is NaN.
          if (numbers == 0) {
            EXPECT_TRUE(std::isnan(gotLo) && std::isnan(gotHi)) << w << "x" << h;
          } else {
            EXPECT_EQ(gotLo, lo) << w << "x" << h << " NaN at " << at << (upToAt ? " and before" : "");
            EXPECT_EQ(gotHi, hi) << w << "x" << h << " NaN at " << at << (upToAt ? " and before" : "");
          }
        }
      }
    }
  }
}

TEST(PrimsThreshold, ComparisonsAreStrict) {
  TestPlane p(4, 1, 1);
  p.at(0, 0) = 0.5f;
  p.at(1, 0) = 0.25f;
  p.at(2, 0) = 0.75f;
  p.at(3, 0) = std::nanf("");
  // Values below 0.5 become 1 and values above 0.5 become 0. Because both comparisons are strict,
  // 0.5 itself stays, and NaN fails both comparisons and stays too.
  ASSERT_EQ(ThresholdLTValGTValInPlace32f(p.data(), p.step(), p.size(), 0.5f, 1.0f, 0.5f, 0.0f), kStsNoErr);
  EXPECT_EQ(p.at(0, 0), 0.5f);
  EXPECT_EQ(p.at(1, 0), 1.0f);
  EXPECT_EQ(p.at(2, 0), 0.0f);
  EXPECT_TRUE(std::isnan(p.at(3, 0)));
}

TEST(PrimsCopy, CopyOntoItselfIsHarmless) {
  TestPlane p(19, 3, 4);
  const TestPlane before = p;
  // Source and destination are the same pointer and step.
  ASSERT_EQ(CopyPlane32f(p.data(), p.step(), p.data(), p.step(), p.size()), kStsNoErr);
  // The whole store must match, padding included.
  EXPECT_EQ(p.store, before.store);
}

// Every refusal returns its code and writes nothing.
TEST(PrimsArith, RefusedCallsWriteNothing) {
  struct Call {
    std::string name;
    std::function<IppStatus(const float*, int32_t, const float*, int32_t, float*, int32_t, PlaneSize)> run;
  };
  // Adapts a unary routine to the shared signature by ignoring the second source.
  auto unary = [](Unary f) {
    return [f](const float* s, int32_t ss, const float*, int32_t, float* d, int32_t ds, PlaneSize z) {
      return f(s, ss, d, ds, z);
    };
  };
  std::vector<Call> calls;
  for (const UnaryCase& u : UnaryCases()) calls.push_back({u.name, unary(u.run)});
  for (const PairCase& p : kPairCases) calls.push_back({p.name, p.twoSource});
  for (const PairCase& p : kPairCases) {
    // The in-place pair forms take the first plane as source and the destination as their second
    // operand.
    calls.push_back({p.name + "InPlace", [p](const float* s, int32_t ss, const float*, int32_t, float* d, int32_t ds,
                                             PlaneSize z) { return p.inPlace(s, ss, d, ds, z); }});
  }
  struct Bad {
    bool nullSrc, nullSrc2, nullDst;
    PlaneSize size;
    int32_t srcStep, src2Step, dstStep;
    IppStatus expected;
  };
  // 64 bytes is 16 floats, which is the stride of these 12-wide planes.
  const int32_t ok = 16 * 4;
  // Checks run in the order null pointer, then size, then step: a null source is reported even
  // with a zero width and a zero step, and a negative height is reported before a zero step. Steps
  // of 0 and -64 are both refused.
  const Bad bads[] = {
      {true, false, false, {5, 2}, ok, ok, ok, kStsNullPtrErr},
      {false, false, true, {5, 2}, ok, ok, ok, kStsNullPtrErr},
      {true, false, false, {0, 2}, 0, ok, ok, kStsNullPtrErr},  // NULL reported before size and step
      {false, false, false, {0, 2}, ok, ok, ok, kStsSizeErr},
      {false, false, false, {5, -1}, 0, ok, ok, kStsSizeErr},  // size before step
      {false, false, false, {5, 2}, 0, ok, ok, kStsStepErr},
      {false, false, false, {5, 2}, ok, ok, -64, kStsStepErr},
  };
  for (const Call& call : calls) {
    for (const Bad& bad : bads) {
      TestPlane src(12, 2, 1), src2(12, 2, 2), dst(12, 2, 3);
      const std::vector<float> before = dst.store;
      const IppStatus st = call.run(bad.nullSrc ? nullptr : src.data(), bad.srcStep, src2.data(), bad.src2Step,
                                    bad.nullDst ? nullptr : dst.data(), bad.dstStep, bad.size);
      EXPECT_EQ(st, bad.expected) << call.name;
      // Comparing the whole destination store shows that nothing at all was written.
      EXPECT_EQ(dst.store, before) << call.name;
    }
  }
  TestPlane src(12, 2, 1), src2(12, 2, 2), dst(12, 2, 3);
  const std::vector<float> before = dst.store;
  // A null second source.
  EXPECT_EQ(Add32f(src.data(), src.step(), nullptr, src.step(), dst.data(), dst.step(), dst.size()), kStsNullPtrErr);
  // A zero step on the second source.
  EXPECT_EQ(Sub32f(src.data(), src.step(), src2.data(), 0, dst.data(), dst.step(), dst.size()), kStsStepErr);
  EXPECT_EQ(DivConst32f(src.data(), src.step(), 0.0f, dst.data(), dst.step(), dst.size()), kStsDivByZeroErr);
  // Both signed zeros count as division by zero.
  EXPECT_EQ(DivConst32f(src.data(), src.step(), -0.0f, dst.data(), dst.step(), dst.size()), kStsDivByZeroErr);
  EXPECT_EQ(DivConstInPlace32f(0.0f, dst.data(), dst.step(), dst.size()), kStsDivByZeroErr);
  // A lower threshold of 0.6 above the upper threshold of 0.5 is refused.
  EXPECT_EQ(ThresholdLTValGTVal32f(src.data(), src.step(), dst.data(), dst.step(), dst.size(), 0.6f, 0, 0.5f, 1),
            kStsThresholdErr);
  EXPECT_EQ(ThresholdLTValGTValInPlace32f(dst.data(), dst.step(), dst.size(), 0.0f, 0, -1.0f, -1.0f), kStsThresholdErr);
  EXPECT_EQ(dst.store, before);
  // Preset, so that a refused Min or Max can be seen to leave the result alone.
  float m = 3.0f;
  EXPECT_EQ(Min32f(nullptr, 64, dst.size(), &m), kStsNullPtrErr);
  EXPECT_EQ(Max32f(src.data(), src.step(), dst.size(), nullptr), kStsNullPtrErr);
  // A zero height is a size error.
  EXPECT_EQ(Min32f(src.data(), src.step(), PlaneSize{3, 0}, &m), kStsSizeErr);
  EXPECT_EQ(Max32f(src.data(), -4, dst.size(), &m), kStsStepErr);
  EXPECT_EQ(m, 3.0f);
}

}  // namespace
