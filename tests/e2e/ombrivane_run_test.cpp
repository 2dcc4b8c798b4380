// Whole Ombrivane runs through the real library and the test host: the layer mask against a
// scalar model of the modes whose formula fixes the bits, at every depth and plane count,
// the descriptor written at finish, selections, host failures and the thread count.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/filter_run.h"
#include "platform/prims/maths.h"
#include "platform/thread_count_scope.h"

namespace {

using kxhost::Descriptor;
using kxhost::Document;
using kxhost::FilterRun;
using kxhost::RunOptions;
using kxhost::RunReport;

const std::string kOmbrivane = std::string(KX_PLUGIN_DIR) + "/Ombrivane.8bf";

// A document whose planes hold different smooth patterns with detail, in the depth's range
// (floats a little beyond 0..1 as well).
Document Picture(int32_t width, int32_t height, int32_t depth, int32_t planes) {
  Document d(width, height, depth, planes);
  for (int p = 0; p < planes; ++p)
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const double u = 0.5 + 0.45 * std::sin(0.11 * x * (p + 1) + 0.07 * y) +
                         0.04 * std::cos(1.3 * x - 0.9 * y * (p + 2));
        // Floats keep u as it is; integer depths scale it to the depth's maximum sample value.
        d.SetSample(p, x, y, depth == 32 ? u : u * d.maxValue());
      }
  return d;
}

Descriptor Settings(int32_t mode) {
  // GAIN is left out, so the run takes it from the parameter block; the model's band table uses 75
  // for it.
  return {{HostFourCC("MASK"), mode}, {HostFourCC("CENR"), 96.0}, {HostFourCC("RADI"), 20.0}};
}

// The filter's band table for a level of 0, computed as it computes it.
std::vector<float> BandTable(float centre, float gain, float radius) {
  std::vector<float> t(4096);
  // For centre 96, gain 75 and radius 20: c16 = 1536, r16 = 320, d = 204800 and g = 0.75, so entry
  // 1536 is 0.75 and entry 1856 is exp(-0.5) × 0.75, about 0.455.
  const float c16 = 16.0f * centre, r16 = 16.0f * radius, d = r16 * r16 + r16 * r16, g = 0.01f * gain;
  for (int i = 0; i < 4096; ++i) {
    const float x = float(i) - c16;
    // Uses the plug-ins' own Expf rather than std::exp so the table matches the filter's bit for
    // bit.
    float v = kx::prims::Expf(-(x * x) / d) * g;
    v = v < 1.0f ? v : 1.0f;
    t[size_t(i)] = v > 0.0f ? v : 0.0f;
  }
  return t;
}

// The mask sample the model gives for pixel (x, y): mode 0, 9 or 11, no stretch, no blur.
double ModelMask(const Document& doc, int imagePlanes, int32_t mode, const std::vector<float>& lut,
                 int32_t x, int32_t y) {
  // Integer samples are brought to 0..1 by dividing by 255 for 8-bit and 32768 for 16-bit; floats
  // are used as stored.
  const float scale = doc.depth() == 8 ? 255.0f : doc.depth() == 16 ? 32768.0f : 1.0f;
  auto in = [&](int p) {
    const float v = float(doc.Sample(p, x, y));
    return doc.depth() == 32 ? v : v / scale;
  };
  // With fewer than three image planes, modes 9 and 11 fall back to plane 0 like mode 0.
  const bool colour = imagePlanes >= 3;
  float t = in(0);
  if (colour && mode == 9) t = in(1);
  if (colour && mode == 11) {
    const float r = in(0), g = in(1), b = in(2);
    // Weighted root mean square of the three channels, with weights 2, 3 and 1 over their sum 6.
    t = std::sqrt(((r * r * 2.0f) + (g * g * 3.0f) + b * b) / 6.0f);
  }
  const float scaled = t * 4095.9990234375f;
  // NaN and values at or below 0 go to entry 0, and values from 4095 up go to entry 4095; t = 0.5
  // gives 2047.9995 and index 2047.
  const int index = !(scaled > 0.0f) ? 0 : scaled >= 4095.0f ? 4095 : int(scaled);
  const float m = lut[size_t(index)];
  if (doc.depth() == 32) return m;
  const float v = m * scale;
  // Integer depths truncate toward zero and clamp to the scale, with NaN giving 0; for 8-bit, m =
  // 0.75 gives 191.25 and so 191.
  return !(v > 0.0f) ? 0.0 : v >= scale ? scale : std::trunc(v);
}

class OmbrivaneRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plugin_ = std::make_unique<kxhost::Plugin>(kOmbrivane); }
  static void TearDownTestSuite() { plugin_.reset(); }

  RunReport Run(Document& doc, const RunOptions& options) {
    FilterRun run(instance_, doc);
    RunReport report = run.Run(options);
    // Gtest builds the message only when the check fails, so front() is reached only on a
    // non-empty list.
    EXPECT_TRUE(report.violations.empty()) << report.violations.front();
    EXPECT_TRUE(host_.descriptors.Violations().empty());
    EXPECT_TRUE(host_.handles.Violations().empty());
    return report;
  }

  static std::unique_ptr<kxhost::Plugin> plugin_;
  kxhost::Host host_;
  kxhost::Instance instance_{host_, *plugin_};
};
std::unique_ptr<kxhost::Plugin> OmbrivaneRun::plugin_;

struct ModelCase {
  int32_t depth;
  int32_t documentPlanes;
  int16_t imagePlanes;
};

class OmbrivaneRunModel : public OmbrivaneRun, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(OmbrivaneRunModel, LayerMaskMatchesTheModel) {
  const ModelCase c = GetParam();
  const std::vector<float> lut = BandTable(96.0f, 75.0f, 20.0f);
  for (int32_t mode : {0, 9, 11}) {
    Document doc = Picture(45, 210, c.depth, c.documentPlanes);
    const Document before = doc;
    RunOptions options;
    options.settings = Settings(mode);
    options.imagePlanes = c.imagePlanes;
    // Two samples of padding after each row make the filter honour the row stride instead of
    // assuming packed rows.
    options.rowPadding = 2 * doc.sampleBytes();
    const RunReport report = Run(doc, options);
    ASSERT_EQ(report.result, 0) << "mode " << mode;
    ASSERT_EQ(report.advances.size(), 1u);
    const auto& a = report.advances[0];
    EXPECT_EQ(a.inLoPlane, 0);
    // The run reads planes 0 to 2 for colour and plane 0 otherwise, and writes only plane 4, the
    // layer mask, whatever the document's plane count.
    EXPECT_EQ(a.inHiPlane, c.imagePlanes >= 3 ? 2 : 0);
    EXPECT_EQ(a.outLoPlane, 4);
    EXPECT_EQ(a.outHiPlane, 4);
    ASSERT_TRUE(doc.HasLayerMask());
    // The image planes must come back byte for byte as they were.
    for (int p = 0; p < c.documentPlanes; ++p) {
      EXPECT_EQ(std::memcmp(doc.PlaneBytes(p), before.PlaneBytes(p), doc.PlaneSize()), 0) << "plane " << p;
    }
    for (int32_t y = 0; y < doc.height(); ++y)
      for (int32_t x = 0; x < doc.width(); ++x)
        ASSERT_EQ(doc.Sample(Document::kLayerMaskPlane, x, y), ModelMask(doc, c.imagePlanes, mode, lut, x, y))
            << "mode " << mode << " at " << x << "," << y;
  }
}

std::vector<ModelCase> ModelCases() {
  std::vector<ModelCase> cases;
  for (int32_t depth : {8, 16, 32}) {
    for (int16_t planes : {1, 2, 3, 4}) cases.push_back({depth, planes, planes});
    cases.push_back({depth, 4, 5});  // the record counts the layer mask too
  }
  return cases;
}
INSTANTIATE_TEST_SUITE_P(DepthsAndPlanes, OmbrivaneRunModel, ::testing::ValuesIn(ModelCases()));

TEST_F(OmbrivaneRun, FinishRecordsTheSettingsThatReplayToTheSameMask) {
  Document doc = Picture(40, 60, 16, 3);
  RunOptions options;
  options.settings = {{HostFourCC("CENR"), 0.1}, {HostFourCC("MASK"), 5}, {HostFourCC("AUTO"), true},
                      {HostFourCC("MARA"), 2.5}, {HostFourCC("GAIN"), 33.3}};
  const RunReport first = Run(doc, options);
  ASSERT_EQ(first.result, 0);
  ASSERT_TRUE(first.recorded.has_value());
  EXPECT_EQ(first.recordInfo, 0);
  // CENR and GAIN come back as the float nearest 0.1 and 33.3 widened to double; LEVL, RADI and
  // FERA were not given and are recorded as 0, 10 and 0.
  const Descriptor expected = {
      {HostFourCC("CENR"), 0.100000001490116119384765625}, {HostFourCC("LEVL"), 0.0},
      {HostFourCC("GAIN"), 33.29999923706055},             {HostFourCC("RADI"), 10.0},
      {HostFourCC("FERA"), 0.0},                           {HostFourCC("MARA"), 2.5},
      {HostFourCC("MASK"), int32_t(5)},                    {HostFourCC("AUTO"), true}};
  EXPECT_EQ(*first.recorded, expected);
  // The key array the descriptor suite saw last follows its own order, not the order of the
  // recorded descriptor.
  EXPECT_EQ(host_.descriptors.LastKeyArray(),
            (std::vector<uint32_t>{HostFourCC("LEVL"), HostFourCC("FERA"), HostFourCC("MARA"),
                                   HostFourCC("CENR"), HostFourCC("GAIN"), HostFourCC("AUTO"),
                                   HostFourCC("MASK"), HostFourCC("RADI")}));

  const std::vector<uint8_t> mask(doc.PlaneBytes(4), doc.PlaneBytes(4) + doc.PlaneSize());
  kxhost::Host host;
  // A fresh host and instance, so nothing but the recorded descriptor can carry the settings into
  // the replay.
  kxhost::Instance fresh(host, *plugin_);
  Document again = Picture(40, 60, 16, 3);
  options.settings = *first.recorded;
  FilterRun run(fresh, again);
  ASSERT_EQ(run.Run(options).result, 0);
  EXPECT_EQ(std::memcmp(again.PlaneBytes(4), mask.data(), mask.size()), 0);
}

TEST_F(OmbrivaneRun, ThreadCountNeverChangesTheMaskNorTheCallersSetting) {
  std::vector<uint8_t> first;
  for (int threads : {1, 3, 8}) {
    ThreadCountScope threadCount(threads);
    Document doc = Picture(64, 230, 16, 3);
    RunOptions options;
    options.settings = {{HostFourCC("MASK"), 5}, {HostFourCC("AUTO"), true}, {HostFourCC("MARA"), 3.0}};
    ASSERT_EQ(Run(doc, options).result, 0);
    const std::vector<uint8_t> mask(doc.PlaneBytes(4), doc.PlaneBytes(4) + doc.PlaneSize());
    // The first thread count's mask becomes the reference that the others must match byte for
    // byte.
    if (first.empty()) first = mask;
    EXPECT_EQ(mask, first) << threads << " threads";
    // Each run must leave the OpenMP thread setting as the scope set it.
    EXPECT_EQ(omp_get_max_threads(), threads);
  }
  ThreadCountScope three(3);
  Document small = Picture(30, 100, 8, 3);
  ASSERT_EQ(Run(small, {}).result, 0);
  EXPECT_EQ(omp_get_max_threads(), 3) << "a run on 100 rows leaves the thread's setting";
}

TEST_F(OmbrivaneRun, ASelectionMasksOnlyItsRectangle) {
  // Both the ordinary and the big-document rectangle paths must give the same result.
  for (bool big : {false, true}) {
    Document doc = Picture(60, 220, 8, 3);
    RunOptions options;
    options.settings = Settings(11);
    // By the inside test below, the fields are top 10, left 5, bottom 150 and right 41, with
    // bottom and right exclusive.
    options.filterRect = HostRect{10, 5, 150, 41};
    options.bigDocument = big;
    ASSERT_EQ(Run(doc, options).result, 0);
    const std::vector<float> lut = BandTable(96.0f, 75.0f, 20.0f);
    for (int32_t y = 0; y < doc.height(); ++y)
      for (int32_t x = 0; x < doc.width(); ++x) {
        const bool inside = y >= 10 && y < 150 && x >= 5 && x < 41;
        // Outside the selection the mask holds the depth's maximum; inside it follows the model
        // for mode 11 with three image planes.
        const double want = inside ? ModelMask(doc, 3, 11, lut, x, y) : doc.maxValue();
        ASSERT_EQ(doc.Sample(4, x, y), want) << x << "," << y << (big ? " big" : "");
      }
  }
}

TEST_F(OmbrivaneRun, HostFailuresEndTheStartAndLeaveTheMask) {
  Document doc = Picture(20, 30, 8, 3);
  RunOptions options;
  options.advanceStateError = -108;
  RunReport report = Run(doc, options);
  EXPECT_EQ(report.result, -108);
  // An advance-state error comes back unchanged as the result of the start selector.
  EXPECT_EQ(report.failedSelector, kSelectorStart);

  options.advanceStateError = 0;
  host_.descriptors.faults.readCloseResult = -1701;
  report = Run(doc, options);
  EXPECT_EQ(report.result, -1701);
  EXPECT_TRUE(report.advances.empty()) << "nothing is requested after a descriptor error";
  // Cleared so the runs below see a working descriptor suite again.
  host_.descriptors.faults.readCloseResult.reset();

  // A blur kernel too wide for the filter ends the run with -1 before the mask is written.
  options.settings = {{HostFourCC("MARA"), 1e30}};
  report = Run(doc, options);
  EXPECT_EQ(report.result, -1);
  // Either no mask exists or its sample at (3, 3) still holds the maximum.
  EXPECT_FALSE(doc.HasLayerMask() && doc.Sample(4, 3, 3) != doc.maxValue());

  // Missing keys are no error: the block's settings stand in.
  options.settings = {{HostFourCC("MARA"), 0.0}};
  EXPECT_EQ(Run(doc, options).result, 0);
}

}  // namespace
