#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "image/host_rows.h"
#include "image/strip_geometry.h"
#include "image/whole_image_transfer.h"
#include "platform/prims/memory.h"
#include "tonalmask/tonal_mask_run.h"
#include "tonalmask/tonal_mask_strip.h"
#include "platform/thread_count_scope.h"

namespace {

using hostrows::HostRows;

float FullScale(int32_t depthCode) { return depthCode == 0 ? 255.0f : depthCode == 1 ? 32768.0f : 1.0f; }

TonalMaskSettings Defaults() { return {128.0f, 0.0f, 75.0f, 10.0f, 0.0f, 1, 0}; }

// A host input, its host output of one sample per pixel filled with sentinels, and the
// description the start selector makes of them.
struct HostPair {
  HostPair(int32_t width, int32_t height, int32_t planes, int32_t depthCode, uint32_t seed = 7)
      : in(width, height, planes, depthCode), out(width, height, 1, depthCode, 5) {
    in.FillPattern(seed);
    desc = in.InDesc();
    desc.outData = out.Rows();
    desc.outRowBytes = out.RowBytes();
  }
  HostRows in, out;
  HostBufferDesc desc;
};

// The tonal channel of the whole image, one plane-wide operation after another: the YCoCg
// twist or the whole L*a*b* conversion into a three-plane temporary and the channel taken
// from it, as the modes are defined.
void PlaneWiseChannel(KxImage& in, KxImage& m, int32_t mode) {
  if (in.channels < 3) mode = 0;
  KxImage t, a;
  if (mode >= 1 && mode <= 4) t.ApplyColourTwist(in, YCoCgTwist);
  if (mode >= 5 && mode <= 7) t.RgbToLab(in);
  switch (mode) {
    case 0: m.CopyFrom(in); break;
    case 1: m.CopyFrom(t.ChannelView(0)); break;
    case 2: {
      KxImage cg = t.ChannelView(1), co = t.ChannelView(2);
      a = co * co;
      m = cg * cg;
      m.AddImage(a);
      m.SqrtInPlace();
      m.MultiplyByConstant(2.0f);
      m.ClampToRange(1.0f);
      break;
    }
    case 3: m = t.ChannelView(1) + 0.5f; break;
    case 4: m = t.ChannelView(2) + 0.5f; break;
    case 5: m = t.ChannelView(0) / 100.0f; break;
    case 6: m = t.ChannelView(1) + 87.0f; m.DivideByConstant(186.0f); break;
    case 7: m = t.ChannelView(2) + 108.0f; m.DivideByConstant(203.0f); break;
    case 8: case 9: case 10: m.CopyFrom(in.ChannelView(mode - 8)); break;
    case 11: {
      a = in * in;
      a.ChannelView(0).MultiplyByConstant(2.0f);
      a.ChannelView(1).MultiplyByConstant(3.0f);
      m = a.ChannelView(0) + a.ChannelView(1);
      m.AddImage(a.ChannelView(2));
      m.DivideByConstant(6.0f);
      m.SqrtInPlace();
      break;
    }
    default:
      for (int y = 0; y < m.height; ++y) std::fill_n(m.Row(0, y), m.width, 0.0f);
  }
}

// The mask as a single strip computes it, from the input scaled sample by sample: the whole
// image derived, stretched, looked up and blurred.
KxImage ReferenceMask(HostRows& in, const HostBufferDesc& d, const TonalMaskSettings& s) {
  KxImage input(d.width, d.height, d.planeCount);
  for (int c = 0; c < d.planeCount; ++c)
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x) {
        const float v = in.Get(x, y, c);
        input.Row(c, y)[x] = d.depthCode == 2 ? v : v / FullScale(d.depthCode);
      }
  const KxImage lut = TonalBandLut(s.centre, s.level, s.gain, s.radius);
  KxImage m(d.width, d.height, 1);
  PlaneWiseChannel(input, m, s.mode);
  if (s.autoLevels) m.AutoLevels();
  m.ApplyLut(lut.planes[0], lut.width);
  if (s.blurSigma > 0.0f) m.GaussianBlurKx(m, s.blurSigma, 4);
  return m;
}

// What the host receives for a mask value: scaled, truncated toward zero and saturated at
// 8 and 16 bits, the float itself at 32.
uint32_t HostBitsOf(float v, int32_t depthCode) {
  if (depthCode == 2) return hostrows::BitsOf(v);
  const float x = v * FullScale(depthCode);
  const float top = depthCode == 0 ? 255.0f : 32768.0f;
  if (!(x > 0.0f)) return 0;
  return x >= top ? uint32_t(top) : uint32_t(x);
}

void ExpectOutputIs(HostPair& p, const KxImage& mask) {
  for (int y = 0; y < p.desc.height; ++y)
    for (int x = 0; x < p.desc.width; ++x)
      ASSERT_EQ(p.out.Bits(x, y, 0), HostBitsOf(mask.Row(0, y)[x], p.desc.depthCode)) << x << "," << y;
  EXPECT_TRUE(p.out.OutsideUntouched());
}

TEST(TonalMaskRun, StripsCutAsEveryStripRoutineDoes) {
  const struct {
    int32_t height, strips, rows, last;
  } cases[] = {{1, 1, 1, 1}, {199, 1, 199, 199}, {200, 4, 50, 50}, {201, 4, 51, 48}, {203, 4, 51, 50}};
  for (const auto& c : cases) {
    const StripGeometry g = StripGeometry::For(c.height);
    EXPECT_EQ(g.stripCount, c.strips) << c.height;
    EXPECT_EQ(g.rowsPerStrip, c.rows) << c.height;
    EXPECT_EQ(g.RowsOf(g.stripCount - 1, c.height), c.last) << c.height;
  }
}

struct RunCase {
  int32_t depthCode, planes, height, mode;
  uint8_t autoLevels;
  float blurSigma;
};

class TonalMaskRunMatches : public ::testing::TestWithParam<RunCase> {};

// Strips of a tall image give what one strip over the whole image gives: no seams where the
// strips meet, whatever the stretch and the blur.
TEST_P(TonalMaskRunMatches, TheWholeImageReference) {
  const RunCase c = GetParam();
  HostPair p(37, c.height, c.planes, c.depthCode);
  const std::vector<uint8_t> inputBefore = p.in.Bytes();
  TonalMaskSettings s = Defaults();
  s.mode = c.mode;
  s.autoLevels = c.autoLevels;
  s.blurSigma = c.blurSigma;
  RunTonalMask(&p.desc, &s);
  ExpectOutputIs(p, ReferenceMask(p.in, p.desc, s));
  EXPECT_EQ(p.in.Bytes(), inputBefore);
}

std::vector<RunCase> RunCases() {
  std::vector<RunCase> cases;
  for (int32_t depth : {0, 1, 2})
    for (int32_t height : {50, 203}) {
      cases.push_back({depth, 3, height, 1, 0, 0.0f});
      cases.push_back({depth, 3, height, 5, 1, 2.5f});
      cases.push_back({depth, 3, height, 11, 1, 0.0f});
      cases.push_back({depth, 3, height, 2, 0, 1.1f});
      cases.push_back({depth, 1, height, 7, 1, 4.0f});
    }
  return cases;
}
INSTANTIATE_TEST_SUITE_P(DepthsPlanesHeights, TonalMaskRunMatches, ::testing::ValuesIn(RunCases()));

// The run streams the host's rows through the mask a block of rows at a time on every
// thread; it must give the host exactly what the chain of whole-image steps gives: the
// import, the division by the full scale, the wrapper over the whole image, the
// multiplication and the export, and what the plane-wise reference gives. Every mode (and
// one beyond them), depth, stretch and blur; an image narrow enough to be one block per
// strip and one wide enough to cut its strips into several blocks, with float input that
// holds values outside 0..1 and no numbers at all.
TEST(TonalMaskRun, StreamedRunEqualsTheUnfusedChain) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float odd[] = {nan, inf, -inf, 1.5f, -0.25f, 17.0f, -0.0f};
  const struct {
    int32_t width, height, planes;
  } shapes[] = {{37, 11, 3}, {701, 203, 3}, {211, 7, 1}};
  for (const auto& shape : shapes)
    for (int32_t depth : {0, 1, 2})
      for (int32_t mode = 0; mode <= 12; ++mode)
        for (uint8_t autoLevels : {0, 1})
          for (float blur : {0.0f, 1.5f}) {
            SCOPED_TRACE(testing::Message() << shape.width << "x" << shape.height << "x" << shape.planes << " depth "
                                            << depth << " mode " << mode << " autoLevels " << int(autoLevels)
                                            << " blur " << blur);
            HostPair p(shape.width, shape.height, shape.planes, depth, uint32_t(mode + 3));
            if (depth == 2) {
              for (int32_t i = 0; i < 40; ++i)
                p.in.Set((i * 53) % shape.width, (i * 7) % shape.height, i % shape.planes, odd[i % 7]);
            }
            TonalMaskSettings s = Defaults();
            s.mode = mode;
            s.autoLevels = autoLevels;
            s.blurSigma = blur;
            s.centre = 100.0f;
            s.radius = 40.0f;
            RunTonalMask(&p.desc, &s);

            HostPair chain(shape.width, shape.height, shape.planes, depth, uint32_t(mode + 3));
            chain.in = p.in;
            chain.desc = chain.in.InDesc();
            chain.desc.outData = chain.out.Rows();
            chain.desc.outRowBytes = chain.out.RowBytes();
            KxImage input = ImportHostBuffer(&chain.desc);
            if (depth != 2) input.DivideByConstant(FullScale(depth));
            KxImage mask(input.Size(), 1);
            TonalMaskArgs args{&input, &mask, s.centre, s.level, s.gain, s.radius, s.blurSigma, s.mode, s.autoLevels};
            OmbrivaneWrapperMP(&args);
            ExpectOutputIs(p, ReferenceMask(p.in, p.desc, s));
            if (depth != 2) mask.MultiplyByConstant(FullScale(depth));
            ExportHostBuffer(mask, &chain.desc);
            ASSERT_EQ(p.out.Bytes(), chain.out.Bytes());
          }
}

// A tall image, so that the blur runs band by band where the bands' planes take less memory
// than the mask, and over the whole mask where they would not: both give the whole-image
// reference at every thread count, for kernels of 5 to 33 taps, whatever the depth, for
// colour and grey images.
TEST(TonalMaskRun, BlurBandByBandEqualsTheBlurOfTheWholeMask) {
  for (int threads : {1, 2, 8}) {
    ThreadCountScope threadCount(threads);
    for (int32_t depth : {0, 1, 2})
      for (float blur : {0.5f, 1.5f, 4.0f})
        for (int32_t mode : {1, 5, 11, 0}) {
          const int32_t planes = mode == 0 ? 1 : 3;  // a grey image, whatever the mode
          SCOPED_TRACE(testing::Message() << threads << " threads, depth " << depth << " blur " << blur << " mode "
                                          << mode << " planes " << planes);
          HostPair p(301, 1001, planes, depth, uint32_t(mode));
          TonalMaskSettings s = Defaults();
          s.mode = mode;
          s.blurSigma = blur;
          s.radius = 40.0f;
          RunTonalMask(&p.desc, &s);
          ExpectOutputIs(p, ReferenceMask(p.in, p.desc, s));
        }
  }
}

TEST(TonalMaskRun, ThreadCountNeverChangesTheMask) {
  std::vector<uint8_t> first;
  for (int threads : {1, 2, 3, 8}) {
    ThreadCountScope threadCount(threads);
    HostPair p(61, 230, 3, 1);
    TonalMaskSettings s = Defaults();
    s.mode = 5;
    s.autoLevels = 1;
    s.blurSigma = 3.0f;
    RunTonalMask(&p.desc, &s);
    if (first.empty()) first = p.out.Bytes();
    EXPECT_EQ(p.out.Bytes(), first) << threads << " threads";
  }
}

TEST(TonalMaskRun, LeavesTheCallingThreadsOpenMpSettingAlone) {
  for (int setting : {3, 7}) {
    ThreadCountScope threadCount(setting);
    for (int32_t height : {100, 250}) {
      HostPair p(20, height, 3, 0);
      const TonalMaskSettings s = Defaults();
      RunTonalMask(&p.desc, &s);
      EXPECT_EQ(omp_get_max_threads(), setting) << height << " rows";
    }
  }
}

TEST(TonalMaskRun, EightBitMaskValueJustBelowOneBecomes254) {
  // A band so wide that it is flat at its gain: every pixel maps to 0.999.
  TonalMaskSettings s = Defaults();
  s.gain = 99.9f;
  s.radius = 1e6f;
  const KxImage lut = TonalBandLut(s.centre, s.level, s.gain, s.radius);
  ASSERT_NEAR(lut.planes[0][100], 0.999f, 1e-6f);
  HostPair p(9, 4, 3, 0);
  RunTonalMask(&p.desc, &s);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(p.out.Bits(x, y, 0), 254u);
}

TEST(TonalMaskRun, StretchOfAConstantImageGivesEntryZero) {
  for (int32_t height : {10, 210}) {
    HostPair p(13, height, 3, 2);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < 13; ++x)
        for (int c = 0; c < 3; ++c) p.in.Set(x, y, c, 0.4f);
    TonalMaskSettings s = Defaults();
    s.autoLevels = 1;
    s.centre = 0.0f;  // entry 0 is then the band's top
    RunTonalMask(&p.desc, &s);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < 13; ++x) ASSERT_EQ(p.out.Get(x, y, 0), 0.75f) << height;
  }
}

TEST(TonalMaskRun, UnknownModeGivesEntryZeroEverywhere) {
  HostPair p(11, 205, 3, 2);
  TonalMaskSettings s = Defaults();
  s.mode = 12;
  s.centre = 0.0f;
  RunTonalMask(&p.desc, &s);
  for (int y = 0; y < 205; ++y)
    for (int x = 0; x < 11; ++x) ASSERT_EQ(p.out.Get(x, y, 0), 0.75f);
}

TEST(TonalMaskRun, FloatInputOutsideZeroToOneStaysInsideTheTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float values[] = {2.0f, -1.0f, nan, inf, -inf, -0.0001f, 1.0f, 0.0f};
  HostPair p(8, 1, 1, 2);
  for (int x = 0; x < 8; ++x) p.in.Set(x, 0, 0, values[x]);
  TonalMaskSettings s = Defaults();
  s.centre = 255.0f;  // the band's top near entry 4080, so both ends differ
  s.radius = 100.0f;
  const KxImage lut = TonalBandLut(s.centre, s.level, s.gain, s.radius);
  const float top = lut.planes[0][4095], bottom = lut.planes[0][0];
  ASSERT_NE(top, bottom);
  RunTonalMask(&p.desc, &s);
  const float expected[] = {top, bottom, bottom, top, bottom, bottom, top, bottom};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(p.out.Get(x, 0, 0), expected[x]) << values[x];
}

// Planes of this size are mapped on their own and reused within the run: wherever the run
// fails, it returns every plane, keeps none for later and leaves the output as it was.
TEST(TonalMaskRun, LargePlanesGoBackAfterEveryRunAndEveryFailure) {
  TonalMaskSettings s = Defaults();
  s.mode = 5;
  s.autoLevels = 1;
  s.blurSigma = 2.0f;
  HostPair p(1100, 520, 3, 1);
  const int64_t live = PrimsLiveAllocations();
  RunTonalMask(&p.desc, &s);
  EXPECT_EQ(PrimsPooledBytes(), 0);
  EXPECT_EQ(PrimsLiveAllocations(), live);
  const std::vector<uint8_t> expected = p.out.Bytes();
  int failures = 0;
  for (int64_t k = 1;; ++k) {
    HostPair q(1100, 520, 3, 1);
    PrimsFailAllocationAt(k);
    bool threw = false;
    try {
      RunTonalMask(&q.desc, &s);
    } catch (const NO_MEMORY_ERROR&) {
      threw = true;
    }
    PrimsFailAllocationAt(0);
    EXPECT_EQ(PrimsLiveAllocations(), live) << k;
    EXPECT_EQ(PrimsPooledBytes(), 0) << k;
    if (!threw) {
      EXPECT_EQ(q.out.Bytes(), expected);
      break;
    }
    ++failures;
    for (uint8_t b : q.out.Bytes()) ASSERT_EQ(b, hostrows::kSentinel) << "allocation " << k;
  }
  EXPECT_GT(failures, 5);
}

// A failure on a strip's thread reaches the caller; the host's output is left as it was and
// nothing leaks.
TEST(TonalMaskRun, FailuresInsideStripsReachTheCallerAndLeaveTheOutput) {
  TonalMaskSettings s = Defaults();
  s.mode = 5;
  s.autoLevels = 1;
  s.blurSigma = 1.5f;
  int failures = 0;
  for (int64_t k = 1;; ++k) {
    HostPair p(40, 220, 3, 1);
    const int64_t live = PrimsLiveAllocations();
    PrimsFailAllocationAt(k);
    bool threw = false;
    try {
      RunTonalMask(&p.desc, &s);
    } catch (const NO_MEMORY_ERROR&) {
      threw = true;
    }
    PrimsFailAllocationAt(0);
    EXPECT_EQ(PrimsLiveAllocations(), live) << k;
    if (!threw) break;
    ++failures;
    for (uint8_t b : p.out.Bytes()) ASSERT_EQ(b, hostrows::kSentinel) << "allocation " << k;
  }
  EXPECT_GT(failures, 10) << "the import, the table, the strips' temporaries and the blur";

  for (float sigma : {1e30f, std::numeric_limits<float>::infinity()}) {
    HostPair p(40, 220, 3, 0);
    s.blurSigma = sigma;
    EXPECT_THROW(RunTonalMask(&p.desc, &s), IppStatus) << sigma;
    for (uint8_t b : p.out.Bytes()) ASSERT_EQ(b, hostrows::kSentinel);
  }
}

}  // namespace
