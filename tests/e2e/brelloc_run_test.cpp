// Whole Brelloc runs through the test host on documents of every depth and plane count, with
// and without padded host rows: what the plug-in asks for, what it writes, and how it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "host/filter_run.h"
#include "sharpen/brelloc_parameters.h"
#include "sharpen/brelloc_start.h"
#include "sharpen/sharpen_run.h"

namespace {

using kxhost::Descriptor;
using kxhost::Document;
using kxhost::FilterRun;
using kxhost::RunOptions;
using kxhost::RunReport;

// Each instance in this file loads this plug-in path, which is joined from the build's plug-in
// directory.
const std::string kBrelloc = std::string(KX_PLUGIN_DIR) + "/Brelloc.8bf";

// The four-character scripting keys that the settings descriptors below play to the plug-in.
constexpr uint32_t kCHNL = HostFourCC("CHNL"), kDRAM = HostFourCC("DRAM"),
                   kLIAM = HostFourCC("LIAM"), kLIRA = HostFourCC("LIRA"),
                   kOPCA = HostFourCC("OPCA");

// Fine detail over a slow ramp in every plane, within the document's nominal range.
Document Patterned(int32_t width, int32_t height, int32_t depth, int32_t planes) {
  // The document is filled plane by plane. At 8 or 16 bits the samples are integers scaled to the
  // document's maximum, and at 32 bits they stay as unit floats.
  Document d(width, height, depth, planes);
  for (int p = 0; p < planes; ++p) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        // The plane term uses p + 1 so that plane 0 still gets a nonzero term, which gives every
        // plane its own texture.
        const uint32_t hash = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u) ^
                              (uint32_t(p + 1) * 83492791u);
        // The ramp rises from 0 at the top-left corner to just under 1. For 45 by 37, the far
        // corner gives (44 + 36) / 82, which is about 0.976.
        const double ramp = double(x + y) / double(width + height);
        // Half ramp and half hash noise in 0 .. 1023 mapped to 0 .. 1, so unit never leaves 0 ..
        // 1.
        const double unit = 0.5 * ramp + 0.5 * double(hash % 1024u) / 1023.0;
        d.SetSample(p, x, y, depth == 32 ? unit : unit * d.maxValue());
      }
    }
  }
  return d;
}

// The sample of plane k (counted from the rows' first plane) at x, y of host rows.
double RowSample(const kxhost::HostRows& rows, int32_t depth, int32_t x, int32_t y, int k) {
  // The number of interleaved planes in the rows. For example, loPlane 0 and hiPlane 2 give 3.
  const int n = rows.hiPlane - rows.loPlane + 1;
  // Rows lie rowBytes apart, padding included, and each pixel holds n samples of depth / 8 bytes.
  // At 16 bits with n 3, x 2 and k 1, the sample starts (2 * 3 + 1) * 2 = 14 bytes into row y.
  const uint8_t* at = rows.bytes.data() + size_t(y) * size_t(rows.rowBytes) +
                      (size_t(x) * size_t(n) + size_t(k)) * size_t(depth / 8);
  if (depth == 8) return *at;
  if (depth == 16) {
    uint16_t v;
    // memcpy reads the sample whatever the alignment of the byte offset.
    std::memcpy(&v, at, 2);
    return v;
  }
  // Any depth other than 8 or 16 is read as a 32-bit float.
  float v;
  std::memcpy(&v, at, 4);
  return v;
}

// The settings of a run when nothing is scripted.
SharpenSettings DefaultSettings() {
  // The block starts zeroed and then takes each scripting key's default, so it matches a run that
  // plays no descriptor.
  BrelParameters block{};
  WriteScriptingDefaults(&block, kBrelScriptingKeys);
  return SharpenSettingsOf(block);
}

class BrellocRunBase : public ::testing::Test {
 protected:
  // The plug-in is loaded once per suite, and every test's instance shares it. instance_
  // dereferences plugin_ in its initializer, so plugin_ must be set before any fixture is built.
  static void SetUpTestSuite() { plugin_ = std::make_unique<kxhost::Plugin>(kBrelloc); }
  static void TearDownTestSuite() { plugin_.reset(); }
  void TearDown() override {
    // Every test ends by checking that the host's handle and descriptor suites recorded no
    // violations.
    EXPECT_TRUE(host_.handles.Violations().empty());
    EXPECT_TRUE(host_.descriptors.Violations().empty());
  }

  RunReport Run(Document& doc, const RunOptions& options) {
    // Each call replaces run_, so inRows and outRows always describe the latest run. instance_ is
    // reused, and its parameter block therefore carries settings from one run to the next.
    run_ = std::make_unique<FilterRun>(instance_, doc);
    return run_->Run(options);
  }

  static std::unique_ptr<kxhost::Plugin> plugin_;
  kxhost::Host host_;
  kxhost::Instance instance_{host_, *plugin_};
  // The run is kept after Run returns so that tests can read its host rows. Resetting it hands the
  // buffers and records back.
  std::unique_ptr<FilterRun> run_;
};
std::unique_ptr<kxhost::Plugin> BrellocRunBase::plugin_;

// ---- Every depth and plane count ------------------------------------------------------------

struct Shape {
  int32_t depth;
  int32_t planes;
  bool padded;  // two samples of padding per host row, and the big-document record
};

// Produces test names such as Depth16Planes4 or Depth8Planes3Padded.
std::string ShapeName(const ::testing::TestParamInfo<Shape>& info) {
  return "Depth" + std::to_string(info.param.depth) + "Planes" +
         std::to_string(info.param.planes) + (info.param.padded ? "Padded" : "");
}

class BrellocRun : public BrellocRunBase, public ::testing::WithParamInterface<Shape> {
 protected:
  static constexpr int32_t kWidth = 45, kHeight = 37;

  Document Input() const {
    return Patterned(kWidth, kHeight, GetParam().depth, GetParam().planes);
  }
  RunOptions Options(Descriptor settings = {}) const {
    RunOptions o;
    o.settings = std::move(settings);
    // The padding is two samples, in bytes: 2 bytes at depth 8, 4 at depth 16 and 8 at depth 32.
    o.rowPadding = GetParam().padded ? 2 * GetParam().depth / 8 : 0;
    // Padded shapes also use the big-document record, so their runs are expected to get the 32-bit
    // rectangles.
    o.bigDocument = GetParam().padded;
    return o;
  }
  // Three or more planes request the first three, and one or two planes request only plane 0. For
  // example, 4 gives 3 and 2 gives 1.
  int32_t Requested() const { return GetParam().planes >= 3 ? 3 : 1; }
};

TEST_P(BrellocRun, SharpensTheRequestedPlanesAsTheRunDoesOnTheDeliveredRows) {
  const Document input = Input();
  Document doc = input;
  const RunReport r = Run(doc, Options());
  ASSERT_EQ(r.result, 0);
  EXPECT_TRUE(r.violations.empty()) << r.violations.front();
  // Exactly four calls, with selectors 2, 3, 4 and 5 in that order.
  ASSERT_EQ(r.calls.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(r.calls[i].selector, int16_t(i + 2));

  // One advanceState, for the whole image and planes 0 .. n-1, in the form the host chose.
  ASSERT_EQ(r.advances.size(), 1u);
  const kxhost::AdvanceStateCall& a = r.advances[0];
  // The fields are in top, left, bottom, right order, so the whole image ends at bottom kHeight
  // and right kWidth.
  const HostRect whole{0, 0, kHeight, kWidth};
  EXPECT_EQ(std::memcmp(&a.inRect, &whole, sizeof whole), 0);
  EXPECT_EQ(std::memcmp(&a.outRect, &whole, sizeof whole), 0);
  EXPECT_EQ(a.inLoPlane, 0);
  EXPECT_EQ(a.inHiPlane, Requested() - 1);
  EXPECT_EQ(a.outLoPlane, 0);
  EXPECT_EQ(a.outHiPlane, Requested() - 1);
  // The host chose the 32-bit rectangle fields exactly when the big-document record was offered.
  EXPECT_EQ(a.rects32, GetParam().padded);

  // The plug-in's output rows are the run's on the same rows, padding untouched.
  const kxhost::HostRows& in = run_->inRows();
  const kxhost::HostRows& out = run_->outRows();
  // The reference starts as a copy of the input rows. Any byte that RunSharpen does not write,
  // padding included, keeps its input value and must still match the output.
  std::vector<uint8_t> reference = in.bytes;
  HostBufferDesc desc;
  desc.inData = in.bytes.data();
  desc.outData = reference.data();
  desc.planeCount = Requested();
  // Both strides are the host's padded row length, so RunSharpen steps over the same padding as
  // the plug-in.
  desc.inRowBytes = desc.outRowBytes = in.rowBytes;
  desc.width = kWidth;
  desc.height = kHeight;
  ASSERT_TRUE(HostDepthCodeOf(GetParam().depth, &desc.depthCode));
  const SharpenSettings settings = DefaultSettings();
  // The sharpen is run directly with the defaults, which is what an unscripted plug-in run is
  // expected to produce.
  RunSharpen(&desc, &settings);
  EXPECT_TRUE(out.bytes == reference);
  // This guards against a vacuous match in which neither side changed anything.
  EXPECT_FALSE(out.bytes == in.bytes) << "the default settings sharpen";

  // The output rows went into the requested planes; the others kept their samples.
  for (int p = 0; p < GetParam().planes; ++p) {
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        // Requested planes must hold the plug-in's output rows, and later planes must still hold
        // the input.
        const double expected =
            p < Requested() ? RowSample(out, GetParam().depth, x, y, p) : input.Sample(p, x, y);
        ASSERT_EQ(doc.Sample(p, x, y), expected) << p << " " << x << " " << y;
      }
    }
  }

  // Continue emptied the rectangles in the chosen form.
  const HostFilterRecord& rec = instance_.record();
  // Padded runs are checked in the 32-bit rectangle fields and the others in the 16-bit ones.
  EXPECT_EQ(GetParam().padded ? rec.bigDocumentData->inRect32.bottom : rec.inRect.bottom, 0);
  EXPECT_EQ(GetParam().padded ? rec.bigDocumentData->outRect32.right : rec.outRect.right, 0);
  // Destroying the run must clear the big-document pointer and the data pointer that the record
  // held.
  run_.reset();
  EXPECT_EQ(rec.bigDocumentData, nullptr) << "the run takes its buffers and records back";
  EXPECT_EQ(rec.inData, nullptr);
}

TEST_P(BrellocRun, IdentitySettingsGiveTheInputBack) {
  // Each case names every setting it relies on: the instance's block keeps the last run's.
  const Descriptor cases[] = {
      {{kCHNL, int32_t(1)}, {kOPCA, 0.0}},
      {{kCHNL, int32_t(0)}, {kOPCA, 0.0}},
      {{kCHNL, int32_t(1)}, {kDRAM, 0.0}, {kLIAM, 0.0}, {kOPCA, 100.0}},
      {{kCHNL, int32_t(0)}, {kDRAM, 0.0}, {kLIAM, 0.0}, {kOPCA, 100.0}},
  };
  const Document input = Input();
  // Each case starts from a fresh copy. Opacity 0, or both amounts 0 at full opacity, is expected
  // to change nothing in either CHNL mode.
  for (size_t c = 0; c < std::size(cases); ++c) {
    Document doc = input;
    const RunReport r = Run(doc, Options(cases[c]));
    ASSERT_EQ(r.result, 0) << c;
    EXPECT_TRUE(doc == input) << "case " << c;
  }
}

TEST_P(BrellocRun, AOneSidedAmountOnlyMovesSamplesOneWay) {
  const Document input = Input();
  // Both CHNL modes get a dark-only pass and a light-only pass.
  for (int32_t mode : {1, 0}) {
    for (bool lightOff : {true, false}) {
      Document doc = input;
      // Every run names both amounts: the instance's block keeps the last run's settings.
      const RunReport r = Run(doc, Options({{kCHNL, mode},
                                            {kLIAM, lightOff ? 0.0 : 100.0},
                                            {kDRAM, lightOff ? 100.0 : 0.0}}));
      ASSERT_EQ(r.result, 0);
      // moved guards against a run that changes nothing, which would pass the one-way checks
      // trivially.
      bool moved = false;
      for (int p = 0; p < Requested(); ++p) {
        for (int32_t y = 0; y < kHeight; ++y) {
          for (int32_t x = 0; x < kWidth; ++x) {
            const double before = input.Sample(p, x, y), after = doc.Sample(p, x, y);
            moved |= after != before;
            // With the light amount at 0 only the dark amount acts, so no sample may rise. The
            // other pass mirrors this.
            if (lightOff) {
              ASSERT_LE(after, before) << "lightened: mode " << mode << " " << p << " " << x
                                       << " " << y;
            } else {
              ASSERT_GE(after, before) << "darkened: mode " << mode << " " << p << " " << x
                                       << " " << y;
            }
          }
        }
      }
      EXPECT_TRUE(moved) << "mode " << mode << (lightOff ? " dark pass" : " light pass");
    }
  }
}

// Each depth has four shapes, and padded and unpadded shapes are mixed so that every depth is run
// both ways.
INSTANTIATE_TEST_SUITE_P(AllShapes, BrellocRun,
                         ::testing::Values(Shape{8, 3, false}, Shape{8, 4, true},
                                           Shape{8, 1, false}, Shape{8, 3, true},
                                           Shape{16, 3, false}, Shape{16, 4, false},
                                           Shape{16, 1, true}, Shape{16, 2, false},
                                           Shape{32, 3, true}, Shape{32, 4, false},
                                           Shape{32, 1, false}, Shape{32, 2, true}),
                         ShapeName);

// ---- Scripting, selection and failures --------------------------------------------------------

using BrellocRunFaults = BrellocRunBase;

TEST_F(BrellocRunFaults, FinishWritesTheElevenKeysInOrderAndTheyReplayToTheSameResult) {
  const Document input = Patterned(40, 30, 16, 3);
  Document first = input;
  // Four keys are given, and every other key should be recorded at its table default.
  const RunReport r =
      Run(first, {.settings = {{kOPCA, 70.0}, {kCHNL, int32_t(0)}, {kDRAM, 80.1}, {kLIRA, 3.3}}});
  ASSERT_EQ(r.result, 0);
  ASSERT_TRUE(r.recorded.has_value());
  EXPECT_EQ(r.recordInfo, 0);
  const Descriptor& d = *r.recorded;
  ASSERT_EQ(d.size(), kBrelScriptingKeys.size());
  for (size_t i = 0; i < d.size(); ++i) {
    EXPECT_EQ(d[i].key, kBrelScriptingKeys[i].key) << i;
    EXPECT_EQ(d[i].type(), kBrelScriptingKeys[i].type) << i;
    // The expected value for each key is the given value for the four keys set and the default for
    // the rest. CHNL's 0 is compared as an integer below.
    const double given = d[i].key == kOPCA   ? 70.0
                         : d[i].key == kDRAM ? 80.1
                         : d[i].key == kLIRA ? 3.3
                         : d[i].key == kCHNL ? 0.0
                                             : kBrelScriptingKeys[i].defaultValue;
    if (d[i].type() == kDescTypeInteger) {
      // Integer keys must hold int32_t in the variant. std::get throws on any other type, which
      // fails the test.
      EXPECT_EQ(std::get<int32_t>(d[i].value), int32_t(given)) << i;
    } else {
      EXPECT_EQ(std::get<double>(d[i].value), given) << i;  // kept to the last bit
    }
  }

  // Another instance, whose block starts from the defaults, replays the recorded settings.
  kxhost::Instance other(host_, *plugin_);
  Document second = input;
  FilterRun replay(other, second);
  ASSERT_EQ(replay.Run({.settings = d}).result, 0);
  EXPECT_TRUE(second == first);
  // The block keeps the settings between runs of an instance; a new one starts from defaults.
  Document kept = input, defaults = input;
  // Running the fixture's instance again with no settings reuses the block from the first run, so
  // the result matches first.
  ASSERT_EQ(Run(kept, {}).result, 0);
  EXPECT_TRUE(kept == first);
  kxhost::Instance fresh(host_, *plugin_);
  ASSERT_EQ(FilterRun(fresh, defaults).Run().result, 0);
  EXPECT_FALSE(defaults == first) << "the settings made a difference";
}

TEST_F(BrellocRunFaults, ADescriptorCloseErrorStopsBeforeAnyRectangleIsSet) {
  const Document input = Patterned(20, 10, 8, 3);
  Document doc = input;
  // The host's descriptor read close is made to return -4242, so Start is expected to fail with
  // that code.
  host_.descriptors.faults.readCloseResult = -4242;
  const RunReport r = Run(doc, {.settings = {{kOPCA, 50.0}}});
  EXPECT_EQ(r.result, -4242);
  EXPECT_EQ(r.failedSelector, kSelectorStart);
  EXPECT_TRUE(r.advances.empty());
  const HostFilterRecord& rec = instance_.record();
  // Both rectangles are still zero, which shows that the failure came before any area was
  // requested.
  EXPECT_EQ(rec.inRect.bottom, 0);
  EXPECT_EQ(rec.outRect.right, 0);
  EXPECT_EQ(rec.inHiPlane, -1) << "no plane requested either";
  EXPECT_TRUE(doc == input);

  // A key the descriptor lacks is only reported (-1715) and ignored.
  host_.descriptors.faults.readCloseResult.reset();
  // With the fault cleared, the same settings run through and the descriptor log ends with the
  // recorded settings being written.
  EXPECT_EQ(Run(doc, {.settings = {{kOPCA, 50.0}}}).result, 0);
  EXPECT_EQ(host_.descriptors.Log().back().op, kxhost::DescriptorOp::WriteClose);
}

TEST_F(BrellocRunFaults, AnAdvanceStateErrorEndsTheRunWithoutTouchingTheBuffers) {
  const Document input = Patterned(20, 10, 16, 3);
  Document doc = input;
  // With outFromDocument false the output rows start as sentinel bytes, so any write by the
  // plug-in would show.
  const RunReport r = Run(doc, {.rowPadding = 4, .outFromDocument = false,
                                .advanceStateError = -3333});
  EXPECT_EQ(r.result, -3333);
  // advanceState was called once, and its error ended the run.
  EXPECT_EQ(r.advances.size(), 1u);
  const kxhost::HostRows& out = run_->outRows();
  for (size_t i = 0; i < out.bytes.size(); ++i) {
    // Bytes at or past payload within each row are padding. For 20 pixels of three 16-bit samples,
    // the payload is 120 bytes of a 124-byte row.
    const bool padding = i % size_t(out.rowBytes) >= size_t(out.payload);
    ASSERT_EQ(out.bytes[i], padding ? FilterRun::kPadSentinel : FilterRun::kOutSentinel) << i;
  }
  EXPECT_TRUE(doc == input);
}

// An instance without a document: its advanceState answers 0 and delivers no rows.
TEST_F(BrellocRunFaults, NoRowsAfterAdvanceStateEndTheCallWithMinusOne) {
  // The record is driven directly, without a FilterRun, so no document or rows stand behind it.
  HostFilterRecord& rec = instance_.record();
  rec.filterRect = {0, 0, 8, 8};
  EXPECT_EQ(instance_.Call(kSelectorStart), kResultFailure);
  // top equals bottom, so the rectangle has zero height.
  rec.filterRect = {3, 3, 3, 9};
  EXPECT_EQ(instance_.Call(kSelectorStart), 0) << "an empty rectangle has nothing to sharpen";
}

// Counts calls to the stub, so the test can show that advanceState was never reached.
int g_advances = 0;
int16_t CountingAdvanceState() {
  ++g_advances;
  return 0;
}

TEST_F(BrellocRunFaults, AnUnknownDepthOrNoAdvanceStateEndsBeforeAnythingIsRequested) {
  HostFilterRecord& rec = instance_.record();
  rec.filterRect = {0, 0, 8, 8};
  rec.advanceState = CountingAdvanceState;
  g_advances = 0;
  // Each depth other than 8, 16 or 32 is expected to fail Start.
  for (int32_t depth : {0, 1, 12, 24, 64}) {
    rec.depth = depth;
    EXPECT_EQ(instance_.Call(kSelectorStart), kResultFailure) << depth;
  }
  rec.depth = 16;
  rec.imagePlanes = 0;
  // A record with no image planes also fails.
  EXPECT_EQ(instance_.Call(kSelectorStart), kResultFailure);
  rec.imagePlanes = 3;
  rec.advanceState = nullptr;
  // A missing advanceState gives its own result, kResultMissingSuite, rather than the general
  // failure.
  EXPECT_EQ(instance_.Call(kSelectorStart), kResultMissingSuite);
  EXPECT_EQ(g_advances, 0);
  EXPECT_EQ(rec.inRect.bottom, 0);
  EXPECT_EQ(rec.outRect.bottom, 0);
}

TEST_F(BrellocRunFaults, ASelectionIsSharpenedOnItsOwnAndNothingOutsideIsTouched) {
  // In top, left, bottom, right order: 25 rows by 33 columns, starting at row 5 and column 7.
  const HostRect selection{5, 7, 30, 40};
  const Document input = Patterned(52, 41, 8, 4);
  Document doc = input;
  const RunReport r = Run(doc, {.filterRect = selection});
  ASSERT_EQ(r.result, 0);
  EXPECT_TRUE(r.violations.empty());

  // The same run on a document holding only the selection.
  const int32_t w = selection.right - selection.left, h = selection.bottom - selection.top;
  // The crop holds only the selection. For the two runs to agree, the plug-in must read nothing
  // outside the selection.
  Document crop(w, h, 8, 4);
  for (int p = 0; p < 4; ++p)
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        crop.SetSample(p, x, y, input.Sample(p, x + selection.left, y + selection.top));
  kxhost::Instance other(host_, *plugin_);
  FilterRun cropRun(other, crop);
  ASSERT_EQ(cropRun.Run().result, 0);

  for (int p = 0; p < 4; ++p) {
    for (int32_t y = 0; y < doc.height(); ++y) {
      for (int32_t x = 0; x < doc.width(); ++x) {
        // Pixels outside the selection must keep their input samples exactly.
        const bool inside = y >= selection.top && y < selection.bottom && x >= selection.left &&
                            x < selection.right;
        const double expected = inside ? crop.Sample(p, x - selection.left, y - selection.top)
                                       : input.Sample(p, x, y);
        ASSERT_EQ(doc.Sample(p, x, y), expected) << p << " " << x << " " << y;
      }
    }
  }
}

// A one-pixel-wide image of 2^25 rows: every float plane's 64-byte rows then need 2^31 bytes,
// which the allocator refuses as it refuses any plane beyond a signed 32-bit size.
TEST_F(BrellocRunFaults, AnAllocationFailureEndsWithNoMemoryAndLeavesTheOutputAlone) {
  Document doc(1, 1 << 25, 8, 1);
  // The output rows start as sentinels, so the check below shows that none were written.
  const RunReport r = Run(doc, {.outFromDocument = false});
  EXPECT_EQ(r.result, kResultNoMemory);
  EXPECT_EQ(r.failedSelector, kSelectorStart);
  ASSERT_EQ(r.advances.size(), 1u);
  // A height of 2^25 does not fit the 16-bit rectangle fields.
  EXPECT_TRUE(r.advances[0].rects32) << "the host needs the 32-bit fields for this height";
  const std::vector<uint8_t>& out = run_->outRows().bytes;
  // One 8-bit sample per row, unpadded, over 2^25 rows gives 2^25 bytes.
  ASSERT_EQ(out.size(), size_t(1) << 25);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(),
                          [](uint8_t b) { return b == FilterRun::kOutSentinel; }));
  const uint8_t* plane = doc.PlaneBytes(0);
  // The document's plane stays all zero, so nothing was copied back into it.
  EXPECT_TRUE(std::all_of(plane, plane + doc.PlaneSize(), [](uint8_t b) { return b == 0; }));
}

}  // namespace
