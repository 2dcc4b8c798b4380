/*
 * Runs the whole sharpen step through RunSharpen on host-style buffers and checks what comes out.
 * HostImage holds interleaved input and output rows of 1, 2 or 4 byte samples, each row ending in
 * padding, with every byte preset to kPadByte so any write outside the samples shows. The checks
 * cover flat images returning every level, and settings meant to do nothing or move one way
 * holding at each depth and channel way. They also cover the routing of channel modes and plane
 * counts, and a run by blocks and threads matching WholePlaneRun, which applies the same kernels
 * to whole planes between Pre and Post. Empty areas and failed allocations must leave the output
 * bytes alone.
 */
#include "sharpen/sharpen_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "kernel_harness.h"
#include "sharpen/luminance_kernels.h"
#include "sharpen/unsharp_kernels.h"
#include "platform/prims/memory.h"

namespace {

// Both buffers start as this byte, so a byte that differs afterwards was written by the run.
constexpr uint8_t kPadByte = 0xA5;

// Positional values in SharpenSettings order after the channel mode; with no argument the mode is
// 1, which the suites name the luminance way.
SharpenSettings Defaults(int32_t channelMode = 1) {
  return {channelMode, 100.0f, 5.0f, 0.0f, 100.0f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 100.0f};
}

// Depth code 0 is one byte, 1 is two bytes, and any other code is taken as a 4-byte float.
int32_t SampleBytes(int32_t depthCode) { return depthCode == 0 ? 1 : depthCode == 1 ? 2 : 4; }

// Interleaved host rows in and out, each row followed by padding that nothing may write.
class HostImage {
 public:
  HostImage(int32_t width, int32_t height, int32_t planes, int32_t depthCode, int32_t padBytes = 12)
      : planes_(planes), bytes_(SampleBytes(depthCode)) {
    // Row bytes cover every sample of every plane plus the padding: 61 pixels of 3 planes at 8
    // bits give 183 + 12 = 195.
    rowBytes_ = width * planes * bytes_ + padBytes;
    in_.assign(static_cast<size_t>(rowBytes_) * height, kPadByte);
    out_.assign(in_.size(), kPadByte);
    // desc_ points into in_ and out_, so it stays valid only while this object and its vectors do.
    desc_.inData = in_.data();
    desc_.outData = out_.data();
    desc_.planeCount = planes;
    desc_.inRowBytes = rowBytes_;
    desc_.outRowBytes = rowBytes_;
    desc_.width = width;
    desc_.height = height;
    desc_.depthCode = depthCode;
  }

  const HostBufferDesc* desc() const { return &desc_; }
  int32_t width() const { return desc_.width; }
  int32_t height() const { return desc_.height; }
  int32_t planes() const { return planes_; }

  // Host levels: 0..255, 0..32768 or floats.
  void Set(int32_t x, int32_t y, int32_t p, double level) { Write(in_, x, y, p, level); }
  double In(int32_t x, int32_t y, int32_t p) const { return Read(in_, x, y, p); }
  double Out(int32_t x, int32_t y, int32_t p) const { return Read(out_, x, y, p); }
  void Fill(const std::function<double(int32_t, int32_t, int32_t)>& level) {
    for (int32_t y = 0; y < height(); ++y)
      for (int32_t x = 0; x < width(); ++x)
        for (int32_t p = 0; p < planes_; ++p) Set(x, y, p, level(x, y, p));
  }
  // True only if the run wrote no byte at all, samples included.
  bool OutputUntouched() const {
    for (uint8_t b : out_)
      if (b != kPadByte) return false;
    return true;
  }
  // The bytes past each row's samples.
  bool PaddingUntouched() const {
    // used is the byte count of one row's samples; everything from there to rowBytes_ is padding.
    const size_t used = static_cast<size_t>(width()) * planes_ * bytes_;
    for (int32_t y = 0; y < height(); ++y)
      for (size_t i = used; i < static_cast<size_t>(rowBytes_); ++i)
        if (out_[y * static_cast<size_t>(rowBytes_) + i] != kPadByte) return false;
    return true;
  }

 private:
  // Samples are interleaved by pixel: plane p of pixel x sits (x·planes + p)·bytes into row y.
  size_t Offset(int32_t x, int32_t y, int32_t p) const {
    return static_cast<size_t>(y) * rowBytes_ + (static_cast<size_t>(x) * planes_ + p) * bytes_;
  }
  void Write(std::vector<uint8_t>& v, int32_t x, int32_t y, int32_t p, double level) {
    uint8_t* at = v.data() + Offset(x, y, p);
    // The casts truncate one- and two-byte levels; the 16-bit full scale of 32768 still fits in
    // uint16.
    if (bytes_ == 1) {
      *at = static_cast<uint8_t>(level);
    } else if (bytes_ == 2) {
      const uint16_t s = static_cast<uint16_t>(level);
      std::memcpy(at, &s, 2);
    } else {
      const float f = static_cast<float>(level);
      std::memcpy(at, &f, 4);
    }
  }
  // Returns the raw stored level as a double, so comparisons of In and Out are exact.
  double Read(const std::vector<uint8_t>& v, int32_t x, int32_t y, int32_t p) const {
    const uint8_t* at = v.data() + Offset(x, y, p);
    if (bytes_ == 1) return *at;
    if (bytes_ == 2) {
      uint16_t s;
      std::memcpy(&s, at, 2);
      return s;
    }
    float f;
    std::memcpy(&f, at, 4);
    return f;
  }

  int32_t planes_, bytes_, rowBytes_;
  std::vector<uint8_t> in_, out_;
  HostBufferDesc desc_;
};

// A photograph-like test card: smooth gradients with a few hard edges, per plane.
double Card(int32_t x, int32_t y, int32_t p, double full) {
  // Before clamping, v stays within 0.05 to 0.97. The wave adds at most ±0.35, and the block term,
  // chosen by 7-column by 5-row blocks, adds 0.12 or −0.1, so the block edges give the hard steps.
  const double v = 0.5 + 0.35 * std::sin(0.21 * x + 0.9 * p) * std::cos(0.17 * y) +
                   ((x / 7 + y / 5) % 3 == 0 ? 0.12 : -0.1);
  return std::floor(std::clamp(v, 0.0, 1.0) * full);
}

// Full-scale level per depth code: 255, 32768, or 1 for float.
double FullScale(int32_t depthCode) { return depthCode == 0 ? 255 : depthCode == 1 ? 32768 : 1; }

void FillCard(HostImage& host) {
  const double full = FullScale(host.desc()->depthCode);
  host.Fill([&](int32_t x, int32_t y, int32_t p) {
    // For float the card is quantised to steps of 2^-20 and divided back, so every float level is
    // exact in a float.
    const double v = Card(x, y, p, full == 1 ? 1 << 20 : full);
    return full == 1 ? v / (1 << 20) : v;
  });
}

// ---- Flat areas: whatever the settings' radii and way, a flat image has nothing to sharpen,
// and after the export's truncation every sample must be the level it came in at.

struct FlatCase {
  const char* name;
  int32_t width, height;
  float radius;
};

void PrintTo(const FlatCase& c, std::ostream* os) { *os << c.name; }

// Radius 2 is blurred at full size; radius 20 on an image over 500 pixels on its short side
// goes through the reduced copy.
const FlatCase kFlatCases[] = {{"FullSize", 40, 24, 2.0f}, {"Pyramid", 1040, 520, 20.0f}};

class FlatImages : public testing::TestWithParam<std::tuple<FlatCase, int32_t>> {
 protected:
  // Returns the first level that did not come back, or -1.
  double FirstChangedLevel(int32_t depthCode, const std::vector<double>& levels) {
    // Hundreds of small runs: two threads keep their regions cheap on a busy machine, and
    // the kernel tests show that the thread count changes no bit.
    kernel_harness::ThreadCount threads(2);
    const auto [c, channelMode] = GetParam();
    SharpenSettings s = Defaults(channelMode);
    s.darkRadius = s.lightRadius = c.radius;
    HostImage host(c.width, c.height, 3, depthCode);
    // One HostImage is reused: each level refills the input and the run overwrites the output.
    for (double level : levels) {
      host.Fill([&](int32_t, int32_t, int32_t) { return level; });
      RunSharpen(host.desc(), &s);
      for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x)
          for (int32_t p = 0; p < 3; ++p)
            if (host.Out(x, y, p) != level) {
              ADD_FAILURE() << "level " << level << " came back as " << host.Out(x, y, p)
                            << " at " << x << "," << y << " plane " << p;
              // Stops at the first changed sample so one bad level is reported once.
              return level;
            }
    }
    return -1;
  }
};

TEST_P(FlatImages, EveryEightBitLevelComesBackUnchanged) {
  std::vector<double> levels;
  for (int k = 0; k <= 255; ++k) levels.push_back(k);
  EXPECT_EQ(FirstChangedLevel(0, levels), -1);
}

TEST_P(FlatImages, SixteenBitLevelsComeBackUnchanged) {
  std::vector<double> levels = {0, 1, 2, 127, 128, 255, 256, 16383, 16384, 16385, 32767, 32768};
  // Besides the edge levels, every 1531st level from 3 up to 32767.
  for (int k = 3; k < 32768; k += 1531) levels.push_back(k);
  EXPECT_EQ(FirstChangedLevel(1, levels), -1);
}

INSTANTIATE_TEST_SUITE_P(BothWays, FlatImages,
                         testing::Combine(testing::ValuesIn(kFlatCases), testing::Values(1, 0)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == 1 ? "Luminance" : "PerChannel");
                         });

// ---- Settings that must leave the image alone or move it one way only, in both ways and at
// every depth.

struct Rule {
  const char* name;
  std::function<void(SharpenSettings&)> set;
  // in and out as 0..1 values
  std::function<bool(double in, double out)> holds;
};

void PrintTo(const Rule& rule, std::ostream* os) { *os << rule.name; }

double Unit(double level, int32_t depthCode) { return level / FullScale(depthCode); }

const Rule kRules[] = {
    {"OpacityZeroGivesTheInputBack", [](SharpenSettings& s) { s.opacity = 0; },
     [](double in, double out) { return in == out; }},
    {"AmountsZeroGiveTheInputBack", [](SharpenSettings& s) { s.darkAmount = s.lightAmount = 0; },
     [](double in, double out) { return in == out; }},
    {"FullToneReductionGivesTheInputBack",
     [](SharpenSettings& s) { s.shadows = s.midtones = s.highlights = 100; },
     [](double in, double out) { return in == out; }},
    {"HugeThresholdsGiveTheInputBack",
     [](SharpenSettings& s) { s.darkThreshold = s.lightThreshold = 300; },
     [](double in, double out) { return in == out; }},
    {"LightAmountZeroNeverLightens", [](SharpenSettings& s) { s.lightAmount = 0; },
     [](double in, double out) { return out <= in; }},
    {"DarkAmountZeroNeverDarkens", [](SharpenSettings& s) { s.darkAmount = 0; },
     [](double in, double out) { return out >= in; }},
};

class SharpenRules : public testing::TestWithParam<std::tuple<Rule, int32_t, int32_t>> {};

TEST_P(SharpenRules, Hold) {
  const auto [rule, channelMode, depthCode] = GetParam();
  // 61 × 37 pixels of 3 planes: 6771 samples per run.
  HostImage host(61, 37, 3, depthCode);
  FillCard(host);
  SharpenSettings s = Defaults(channelMode);
  // Unequal radii so the dark and light passes blur differently.
  s.darkRadius = 1.5f;
  s.lightRadius = 3.0f;
  rule.set(s);
  RunSharpen(host.desc(), &s);
  ASSERT_TRUE(host.PaddingUntouched());
  int changed = 0;
  for (int32_t y = 0; y < host.height(); ++y)
    for (int32_t x = 0; x < host.width(); ++x)
      for (int32_t p = 0; p < 3; ++p) {
        // Compared as fractions of full scale so one rule serves every depth.
        const double in = Unit(host.In(x, y, p), depthCode);
        const double out = Unit(host.Out(x, y, p), depthCode);
        changed += in != out;
        ASSERT_TRUE(rule.holds(in, out))
            << x << "," << y << " plane " << p << ": " << in << " -> " << out;
      }
  // A one-way rule means something only if pixels did move the allowed way.
  if (rule.holds(0.5, 0.4) != rule.holds(0.5, 0.6)) {
    // Over 100 of the 6771 samples must have changed. The condition above is true only for the
    // one-way rules, each of which accepts exactly one of 0.5→0.4 and 0.5→0.6, while the equality
    // rules refuse both.
    EXPECT_GT(changed, 100);
  }
}

INSTANTIATE_TEST_SUITE_P(AllWaysAndDepths, SharpenRules,
                         testing::Combine(testing::ValuesIn(kRules), testing::Values(1, 0),
                                          testing::Values(0, 1, 2)),
                         [](const auto& info) {
                           // 8 << depthCode names the depths 8, 16 and 32.
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == 1 ? "Luminance" : "PerChannel") +
                                  std::to_string(8 << std::get<2>(info.param));
                         });

// Returns one plane of the output in row order, so whole runs can be compared as vectors.
std::vector<double> Sharpened(int32_t planes, int32_t depthCode, const SharpenSettings& s,
                              int32_t plane = 0) {
  HostImage host(45, 33, planes, depthCode);
  FillCard(host);
  RunSharpen(host.desc(), &s);
  EXPECT_TRUE(host.PaddingUntouched());
  std::vector<double> out;
  for (int32_t y = 0; y < host.height(); ++y)
    for (int32_t x = 0; x < host.width(); ++x) out.push_back(host.Out(x, y, plane));
  return out;
}

TEST(RunSharpen, ChannelModesOtherThanOneAllSharpenEachChannel) {
  for (int32_t depthCode : {0, 1, 2}) {
    for (int32_t p = 0; p < 3; ++p) {
      const auto zero = Sharpened(3, depthCode, Defaults(0), p);
      // Modes 2 and −7 must give plane for plane what mode 0 gives, and only mode 1 may differ.
      EXPECT_EQ(zero, Sharpened(3, depthCode, Defaults(2), p));
      EXPECT_EQ(zero, Sharpened(3, depthCode, Defaults(-7), p));
      EXPECT_NE(zero, Sharpened(3, depthCode, Defaults(1), p));
    }
  }
}

// A grey plane is sharpened exactly as the per-channel way sharpens a colour channel, and
// with the luminance way asked for too.
TEST(RunSharpen, OnePlaneIsSharpenedAsOneChannel) {
  for (int32_t depthCode : {0, 1, 2}) {
    // The card's wave shifts by 0.9 × plane index, so plane 0 gets the same input whether the
    // image has one plane or three.
    const auto colour = Sharpened(3, depthCode, Defaults(0));
    EXPECT_EQ(Sharpened(1, depthCode, Defaults(0)), colour);
    EXPECT_EQ(Sharpened(1, depthCode, Defaults(1)), colour);
  }
}

TEST(RunSharpen, NegativeToneSettingsAloneLeaveTheMaskOff) {
  SharpenSettings negative = Defaults(1);
  negative.shadows = -50;
  negative.highlights = -10;
  // At 16 bits. The tonal mask switches on only for a tone setting above zero, so negative values
  // alone must match the defaults.
  EXPECT_EQ(Sharpened(3, 1, negative), Sharpened(3, 1, Defaults(1)));
}

TEST(RunSharpen, PerChannelFloatResultsStayInRange) {
  HostImage host(40, 30, 3, 2);
  // Levels 0, 0.4, 0.8, 1.2 and 1.6 by (x + y + p) mod 5, so some inputs already lie above 1.
  host.Fill([](int32_t x, int32_t y, int32_t p) { return ((x + y + p) % 5) * 0.4; });  // up to 1.6
  const SharpenSettings s = Defaults(0);
  RunSharpen(host.desc(), &s);
  for (int32_t y = 0; y < host.height(); ++y)
    for (int32_t x = 0; x < host.width(); ++x)
      for (int32_t p = 0; p < 3; ++p) ASSERT_LE(host.Out(x, y, p), 1.0);
}

// ---- A run over blocks of rows against the same steps over whole planes: Pre, the steps in
// their order on whole planes, Post. On an image large enough to be cut into blocks and shared
// out, with reduced and full-size blurs, shared and separate blur radii, thresholds, the tonal
// mask and opacities, at every depth and thread count, every byte must agree.

void WholePlaneDoubleUnsharpMask(KxImage& p, KxImage& out, const DarkLightSettings& d) {
  const int32_t rows = p.Height(), columns = p.Width(), step = p.StepInFloats();
  // A threshold above zero picks the thresholded kernel; otherwise the plain one runs.
  auto pass = [&](KxImage& dst, KxImage& blur, float amount, float threshold) {
    if (threshold > 0.0f) {
      ApplyUnsharpMaskPhotoshopKx(dst.planes[0], p.planes[0], blur.planes[0], rows, columns, step, amount, threshold);
    } else {
      ApplyUnsharpMaskKx(dst.planes[0], p.planes[0], blur.planes[0], rows, columns, step, amount);
    }
  };
  KxImage dark(p.Size(), 1);
  KxImage blur;
  // blur is reused, so the dark pass must read it before it is blurred again at the light radius.
  blur.GaussianBlurPyramid(p, d.darkRadius, 4);
  pass(dark, blur, d.darkAmount, d.darkThreshold);
  blur.GaussianBlurPyramid(p, d.lightRadius, 4);
  // The light pass writes into blur, its own blur input, so blur then holds the light result.
  pass(blur, blur, d.lightAmount, d.lightThreshold);
  // Combines source, dark and light results as the combine model does: keep the dark result where
  // it is below the source, and add how far the light result rises above it.
  BrelAuxSseKx(out.planes[0], p.planes[0], dark.planes[0], blur.planes[0], rows, columns, step);
}

void WholePlaneRun(const HostBufferDesc* desc, const SharpenSettings& s) {
  KxImage image(desc->width, desc->height, desc->planeCount);
  Pre(image, desc);
  const int32_t rows = image.Height(), columns = image.Width(), step = image.StepInFloats();
  // Percent amounts become fractions and thresholds become 0..1 levels: an amount of 250 gives
  // 2.5, and a threshold of 6 gives 6/255 ≈ 0.0235.
  const DarkLightSettings d = {0.01f * s.darkAmount,  s.darkRadius,  (1.0f / 255.0f) * s.darkThreshold,
                               0.01f * s.lightAmount, s.lightRadius, (1.0f / 255.0f) * s.lightThreshold};
  const bool tonal = s.shadows > 0.0f || s.midtones > 0.0f || s.highlights > 0.0f;
  // Each tone weight is 1 − setting/100: shadows 70 give 0.3, 100 gives 0 and 160 gives −0.6.
  // Opacity 65 gives 0.65.
  const float wS = (-0.01f * s.shadows) + 1.0f, wM = (-0.01f * s.midtones) + 1.0f,
              wH = (-0.01f * s.highlights) + 1.0f, o = 0.01f * s.opacity;
  KxImage sharpened(image.Size(), 1);
  // The luminance way runs only on three planes with mode 1; grey images and every other mode go
  // plane by plane.
  if (image.ChannelCount() == 3 && s.channelMode == 1) {
    KxImage y(image.Size(), 1);
    float* const* rgb = image.planes;
    ExtractYChannelKx(y.planes[0], rgb[0], rgb[1], rgb[2], rows, columns, step);
    WholePlaneDoubleUnsharpMask(y, sharpened, d);
    // Uses y as the tone and the sharpened plane as the value to blend, writing back in place.
    if (tonal) ApplyTonalMaskKx(sharpened.planes[0], y.planes[0], sharpened.planes[0], rows, columns, step, wS, wM, wH);
    // Adds (sharpened − y) × o to each colour plane.
    SetYChannelOutputKx(rgb[0], rgb[1], rgb[2], y.planes[0], sharpened.planes[0], rows, columns, step, o);
  } else {
    for (int32_t ch = 0; ch < image.ChannelCount(); ++ch) {
      KxImage channel = image.ChannelView(ch);
      WholePlaneDoubleUnsharpMask(channel, sharpened, d);
      if (tonal) {
        ApplyTonalMaskKx(sharpened.planes[0], channel.planes[0], sharpened.planes[0], rows, columns, step, wS, wM, wH);
      }
      // channel becomes (1 − o)·channel + o·sharpened: opacity 0.65 keeps 0.35 of the source, and
      // opacity 1.35 weights the source by −0.35.
      sharpened.MultiplyByConstant(o);
      channel.MultiplyByConstant(1.0f - o);
      channel.AddImage(sharpened);
    }
  }
  // Writes image back to the host's output buffer described by desc.
  Post(image, image, 0.0f, 0, desc, 0);
}

struct BlockCase {
  const char* name;
  int32_t planes;
  std::function<void(SharpenSettings&)> set;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

const BlockCase kBlockCases[] = {
    {"LuminanceDefaultsReduced", 3, [](SharpenSettings&) {}},
    {"PerChannelDefaultsReduced", 3, [](SharpenSettings& s) { s.channelMode = 0; }},
    {"LuminanceThresholdsFullSize", 3,
     [](SharpenSettings& s) {
       // Small radii keep both blurs at full size, with both thresholds set.
       s.darkAmount = 250, s.darkRadius = 1.7f, s.darkThreshold = 6, s.lightAmount = 90, s.lightRadius = 2.2f,
       s.lightThreshold = 14;
     }},
    {"LuminanceReducedAndFullSizeTonalOpacity", 3,
     [](SharpenSettings& s) {
       s.darkRadius = 9, s.lightRadius = 3, s.shadows = 70, s.midtones = 20, s.highlights = 45, s.opacity = 65;
     }},
    {"PerChannelTwiceReducedThresholdTonalOpacityAbove", 3,
     [](SharpenSettings& s) {
       // Mode 2 goes plane by plane; negative shadows, highlights above 100 and opacity above 100
       // drive the weights out of range.
       s.channelMode = 2, s.darkRadius = 12, s.lightRadius = 12, s.lightThreshold = 9, s.shadows = -40,
       s.highlights = 160, s.opacity = 135;
     }},
    {"GreyFullSizeAndReduced", 1, [](SharpenSettings& s) { s.darkRadius = 2, s.lightRadius = 7.5f, s.opacity = 55; }},
};

class BlockRuns : public testing::TestWithParam<std::tuple<BlockCase, int32_t, int32_t>> {};

TEST_P(BlockRuns, GiveTheBytesOfWholePlaneSteps) {
  const auto [c, depthCode, threadCount] = GetParam();
  kernel_harness::ThreadCount threads(threadCount);
  // Two images filled the same way: reference goes through the whole-plane steps, host through
  // RunSharpen.
  HostImage host(1040, 520, c.planes, depthCode), reference(1040, 520, c.planes, depthCode);
  FillCard(host);
  FillCard(reference);
  SharpenSettings s = Defaults();
  c.set(s);
  WholePlaneRun(reference.desc(), s);
  RunSharpen(host.desc(), &s);
  ASSERT_TRUE(host.PaddingUntouched());
  for (int32_t y = 0; y < host.height(); ++y)
    for (int32_t x = 0; x < host.width(); ++x)
      for (int32_t p = 0; p < c.planes; ++p)
        ASSERT_EQ(host.Out(x, y, p), reference.Out(x, y, p)) << x << "," << y << " plane " << p;
}

INSTANTIATE_TEST_SUITE_P(CasesDepthsThreads, BlockRuns,
                         testing::Combine(testing::ValuesIn(kBlockCases), testing::Values(0, 1, 2),
                                          testing::Values(1, 3, 8)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  std::to_string(8 << std::get<1>(info.param)) + "Threads" +
                                  std::to_string(std::get<2>(info.param));
                         });

TEST(RunSharpen, EmptyAreaWritesNothing) {
  HostImage host(8, 8, 3, 0);
  // A copy of the descriptor with height 0 keeps the real buffers behind it, so a stray write
  // would show.
  HostBufferDesc desc = *host.desc();
  desc.height = 0;
  const SharpenSettings s = Defaults();
  RunSharpen(&desc, &s);
  EXPECT_TRUE(host.OutputUntouched());
}

// Every allocation of a run may fail: the failure reaches the caller as NO_MEMORY_ERROR,
// nothing leaks, and the output rows are still the host's.
TEST(RunSharpen, AllocationFailureLeavesTheOutputAndNoLeak) {
  for (int32_t channelMode : {1, 0}) {
    for (int32_t planes : {3, 1}) {
      const SharpenSettings s = Defaults(channelMode);
      bool succeeded = false;
      // Fails the k-th allocation of each attempt and counts up until a run gets through, so every
      // allocation before that point fails once; 500 bounds the attempts.
      for (int64_t k = 1; !succeeded && k < 500; ++k) {
        HostImage host(30, 20, planes, 0);
        FillCard(host);
        // Live count before the run, compared after it to find leaks.
        const int64_t live = PrimsLiveAllocations();
        PrimsFailAllocationAt(k);
        try {
          RunSharpen(host.desc(), &s);
          succeeded = true;
        } catch (const NO_MEMORY_ERROR&) {
          EXPECT_TRUE(host.OutputUntouched()) << "allocation " << k;
        }
        // Clears the injected failure before counting, so later allocations run normally.
        PrimsFailAllocationAt(0);
        EXPECT_EQ(PrimsLiveAllocations(), live) << "allocation " << k;
      }
      EXPECT_TRUE(succeeded);
    }
  }
}

}  // namespace
