// Ombrivane's start, continue and finish handlers on a hand-made filter record: the settings
// from the descriptor, the request made of the host, the run on the rows the host delivers,
// and the descriptor written back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "host/host.h"
#include "image/host_rows.h"
#include "platform/prims/memory.h"
#include "shell/current_call.h"
#include "shell/host_coordinates.h"
#include "tonalmask/ombrivane_entry.h"
#include "tonalmask/tonal_mask_run.h"

namespace {

using hostrows::HostRows;
using kxhost::Descriptor;

// The host's side of advanceState: rows of the requested rectangle and planes, input filled
// with a pattern, output with sentinels.
struct RowHost {
  // Each AdvanceState call first records the rectangles and plane ranges it was asked for. A
  // nonzero result is returned without rows. With deliver false it returns 0 but leaves the
  // record's data pointers as they were.
  int16_t result = 0;
  bool deliver = true;
  int calls = 0;
  HostRect inRect{}, outRect{};
  int16_t inLo = -1, inHi = -1, outLo = -1, outHi = -1;
  std::unique_ptr<HostRows> in, out;
};
// AdvanceState is a plain function pointer in the record, so it reaches the fixture's RowHost
// through this global. The global is set in SetUp and cleared in TearDown.
RowHost* gRows = nullptr;

// Maps 8 to 0, 16 to 1 and everything else to 2. Unsupported depths are expected never to call
// AdvanceState.
int32_t DepthCodeOf(int32_t depth) { return depth == 8 ? 0 : depth == 16 ? 1 : 2; }

// The rectangle is top, left, bottom, right. With the default rectangle {0, 0, 40, 30} this builds
// rows 30 samples wide and 40 rows tall. The input holds inHi - inLo + 1 planes filled with
// pattern 11, and the output holds outHi - outLo + 1 planes.
int16_t AdvanceState() {
  RowHost& h = *gRows;
  HostFilterRecord& r = *CurrentFilterRecord;
  ++h.calls;
  h.inRect = ReadInRect();
  h.outRect = ReadOutRect();
  h.inLo = r.inLoPlane, h.inHi = r.inHiPlane, h.outLo = r.outLoPlane, h.outHi = r.outHiPlane;
  // The request is recorded before this early return, so tests can still check what was asked for
  // when the host refuses.
  if (h.result != 0 || !h.deliver) return h.result;
  const int32_t w = h.inRect.right - h.inRect.left, rows = h.inRect.bottom - h.inRect.top;
  h.in = std::make_unique<HostRows>(w, rows, h.inHi - h.inLo + 1, DepthCodeOf(r.depth));
  h.in->FillPattern(11);
  h.out = std::make_unique<HostRows>(w, rows, h.outHi - h.outLo + 1, DepthCodeOf(r.depth), 2);
  r.inData = h.in->Rows();
  r.inRowBytes = h.in->RowBytes();
  r.outData = h.out->Rows();
  r.outRowBytes = h.out->RowBytes();
  return 0;
}

// Only nulls the caller's pointer; no buffer here is owned through the suite.
void DisposeBuffer(void** buffer) { *buffer = nullptr; }

bool Same(HostRect a, HostRect b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

class OmbrivaneStart : public ::testing::Test {
 protected:
  // The rectangles start at -9 so tests can tell whether the plugin ever set them. imageSize is
  // vertical first, giving 40 rows by 30 columns.
  void SetUp() override {
    gRows = &rows_;
    record_.handleProcs = host_.handles.Procs();
    record_.descriptorParameters = &params_;
    record_.advanceState = AdvanceState;
    record_.imageSize = {40, 30};  // v, h
    record_.filterRect = {0, 0, 40, 30};
    record_.inRect = record_.outRect = {-9, -9, -9, -9};
    record_.imagePlanes = 3;
    record_.depth = 8;
    record_.documentInfo = &documentInfo_;
    CurrentFilterRecord = &record_;
    g_.result = &result_;
    g_.filterRecord = &record_;
    g_.bufferSuite = &bufferSuite_;
  }
  // Clearing both globals keeps later tests from reaching this fixture's objects. The host's
  // handle and descriptor bookkeeping must report no violations.
  void TearDown() override {
    CurrentFilterRecord = nullptr;
    gRows = nullptr;
    EXPECT_TRUE(host_.handles.Violations().empty());
    EXPECT_TRUE(host_.descriptors.Violations().empty());
  }
  // Valid only once OnPrepare or OnParameters has put a block handle in record_.parameters.
  OmbrivaneParameters& Block() { return *static_cast<OmbrivaneParameters*>(*record_.parameters); }
  void Start() {
    // Reset on each call so a code left by an earlier Start cannot pass a check.
    result_ = 0;
    OnStart(&g_);
  }
  // What the run makes of the rows the host delivered, with the block's settings.
  std::vector<uint8_t> ExpectedOutput() {
    // Builds a one-plane output of the same size and depth as the delivered input and runs
    // RunTonalMask on it directly. The plugin's output must match this byte for byte.
    HostRows out(rows_.in->InDesc().width, rows_.in->InDesc().height, 1, DepthCodeOf(record_.depth), 2);
    HostBufferDesc d = rows_.in->InDesc();
    d.outData = out.Rows();
    d.outRowBytes = out.RowBytes();
    const OmbrivaneParameters& p = Block();
    // The block stores doubles but the run takes floats. A non-zero autoLevels becomes 1.
    const TonalMaskSettings s{float(p.centre), float(p.level),     float(p.gain), float(p.radius),
                              float(p.blurSigma), p.mode, uint8_t(p.autoLevels != 0)};
    RunTonalMask(&d, &s);
    return out.Bytes();
  }

  // Members initialise in declaration order, so host_ must come before scope_ and params_, which
  // are built from it.
  kxhost::Host host_;
  kxhost::CallScope scope_{host_.Context()};
  HostDescriptorParams params_ = host_.descriptors.NewParams();
  RowHost rows_;
  // Value-initialised, so parameters, bigDocumentData and the data pointers start null unless
  // SetUp sets them.
  HostFilterRecord record_{};
  PluginGlobals g_{};
  HostBufferSuite bufferSuite_{DisposeBuffer};
  int16_t result_ = 0;
  int documentInfo_ = 0;
};

TEST_F(OmbrivaneStart, CreatesTheBlockWithItsDefaults) {
  OnPrepare(&g_);
  ASSERT_NE(record_.parameters, nullptr);
  EXPECT_EQ(host_.handles.SizeOf(record_.parameters), 64);
  const uint8_t* bytes = static_cast<const uint8_t*>(*record_.parameters);
  // These byte offsets must still hold 0xCD after OnPrepare, so none of them may fall in a field
  // the plugin writes.
  for (int i : {0, 1, 7, 61, 63}) EXPECT_EQ(bytes[i], 0xCD) << "byte " << i << " is not written";
  const OmbrivaneParameters& p = Block();
  EXPECT_EQ(p.centre, 128.0);
  EXPECT_EQ(p.level, 0.0);
  EXPECT_EQ(p.gain, 75.0);
  EXPECT_EQ(p.radius, 10.0);
  EXPECT_EQ(p.fera, 0.0);
  EXPECT_EQ(p.blurSigma, 0.0);
  EXPECT_EQ(p.mode, 1);
  EXPECT_EQ(p.autoLevels, 0);

  // An existing block is taken as it stands; the parameters selector only raises the flag.
  Block().gain = 12.0;
  OnParameters(&g_);
  EXPECT_EQ(Block().gain, 12.0);
  EXPECT_EQ(Block().queryDialog, 1);
}

// The unknown key ZZZZ is skipped. Keys missing from the descriptor leave their defaults in place.
// Doubles come back rounded through float: 33.3 becomes 33.29999923706055.
TEST_F(OmbrivaneStart, ReadsTheDescriptorWithItsKeyListAndRoundsFloats) {
  OnParameters(&g_);
  params_.descriptor = host_.descriptors.NewDescriptor(
      {{HostFourCC("GAIN"), 33.3}, {HostFourCC("ZZZZ"), int32_t(4)}, {HostFourCC("CENR"), 0.1},
       {HostFourCC("MASK"), int32_t(7)}, {HostFourCC("AUTO"), true}, {HostFourCC("RADI"), 25.0}});
  Start();
  EXPECT_EQ(result_, 0) << "absent keys (-1715) are not an error";
  const std::vector<uint32_t> keyList = {HostFourCC("LEVL"), HostFourCC("FERA"), HostFourCC("MARA"),
                                         HostFourCC("CENR"), HostFourCC("GAIN"), HostFourCC("AUTO"),
                                         HostFourCC("MASK"), HostFourCC("RADI")};
  EXPECT_EQ(host_.descriptors.LastKeyArray(), keyList);
  const OmbrivaneParameters& p = Block();
  EXPECT_EQ(p.gain, 33.29999923706055);
  EXPECT_EQ(p.centre, 0.100000001490116119384765625);
  EXPECT_EQ(p.radius, 25.0);
  EXPECT_EQ(p.mode, 7);
  EXPECT_EQ(p.autoLevels, 1);
  EXPECT_EQ(p.level, 0.0);
  EXPECT_EQ(p.fera, 0.0);
  EXPECT_EQ(p.blurSigma, 0.0);
  EXPECT_EQ(p.queryDialog, 0) << "playInfo 0 asks for no dialog";
  // Start takes the descriptor from the host's parameters and leaves the slot null.
  EXPECT_EQ(params_.descriptor, nullptr) << "the start consumes the descriptor";
  EXPECT_EQ(rows_.calls, 1);
  EXPECT_EQ(rows_.out->Bytes(), ExpectedOutput());
}

// OnFinish writes all eight keys in block field order, each with its type: doubles for the floats,
// int32 for MASK and bool for AUTO. It also resets recordInfo from 2 to 0.
TEST_F(OmbrivaneStart, FinishWritesEveryKeyInOrderAndReplays) {
  OnPrepare(&g_);
  params_.descriptor =
      host_.descriptors.NewDescriptor({{HostFourCC("CENR"), 0.1}, {HostFourCC("MARA"), 2.5}});
  Start();
  params_.recordInfo = 2;
  OnFinish(&g_);
  ASSERT_NE(params_.descriptor, nullptr);
  EXPECT_EQ(params_.recordInfo, 0);
  const Descriptor written{{HostFourCC("CENR"), 0.100000001490116119384765625},
                           {HostFourCC("LEVL"), 0.0},
                           {HostFourCC("GAIN"), 75.0},
                           {HostFourCC("RADI"), 10.0},
                           {HostFourCC("FERA"), 0.0},
                           {HostFourCC("MARA"), 2.5},
                           {HostFourCC("MASK"), int32_t(1)},
                           {HostFourCC("AUTO"), false}};
  EXPECT_EQ(host_.descriptors.Contents(params_.descriptor), written)
      << "every key in order, each with its type";

  // Replayed into a fresh block, the written descriptor gives the same settings.
  const OmbrivaneParameters before = Block();
  // A null parameters slot makes OnPrepare create a fresh block with defaults, so the replay alone
  // must restore the settings.
  record_.parameters = nullptr;
  OnPrepare(&g_);
  Start();
  // Compares the 56 bytes starting at centre bit for bit between the two blocks.
  EXPECT_EQ(std::memcmp(&Block().centre, &before.centre, 56), 0);
}

TEST_F(OmbrivaneStart, DialogStateFollowsPlayInfoWhenTheProceduresAreUsable) {
  const struct {
    int16_t version, playInfo;
    bool descriptor;
    uint8_t expected;
  } cases[] = {{0, 1, true, 1}, {0, 1, false, 1}, {0, 2, true, 0}, {0, 0, false, 0}, {1, 0, true, 1}};
  for (const auto& c : cases) {
    // Each case starts with the flag at 1, so an expected 1 also covers the plugin leaving it
    // unchanged.
    OnParameters(&g_);  // queryDialog 1
    params_.version = c.version;
    params_.playInfo = c.playInfo;
    params_.descriptor = c.descriptor ? host_.descriptors.NewDescriptor({}) : nullptr;
    host_.descriptors.faults.readOpenFails = !c.descriptor;
    Start();
    EXPECT_EQ(Block().queryDialog, c.expected) << c.version << " " << c.playInfo;
  }
}

TEST_F(OmbrivaneStart, ACloseErrorStopsBeforeAnythingIsRequested) {
  OnPrepare(&g_);
  params_.descriptor = host_.descriptors.NewDescriptor({{HostFourCC("RADI"), 3.0}});
  // The close error is returned, but values read before the close are kept, as radius 3 shows.
  host_.descriptors.faults.readCloseResult = -1701;
  Start();
  EXPECT_EQ(result_, -1701);
  EXPECT_EQ(Block().radius, 3.0);
  EXPECT_EQ(rows_.calls, 0);
  EXPECT_EQ(record_.inRect.top, -9) << "no rectangle set";
}

TEST_F(OmbrivaneStart, RequestsTheInputPlanesAndTheLayerMask) {
  const struct {
    int16_t imagePlanes;
    int16_t inHi;
  } cases[] = {{1, 0}, {2, 0}, {3, 2}, {4, 2}, {5, 2}};
  for (const auto& c : cases) {
    for (int32_t depth : {8, 16, 32}) {
      record_.imagePlanes = c.imagePlanes;
      record_.depth = depth;
      Start();
      ASSERT_EQ(result_, 0) << c.imagePlanes << " planes at " << depth;
      EXPECT_EQ(rows_.inLo, 0);
      EXPECT_EQ(rows_.inHi, c.inHi) << c.imagePlanes;
      EXPECT_EQ(rows_.outLo, 4);
      EXPECT_EQ(rows_.outHi, 4);
      EXPECT_TRUE(Same(rows_.inRect, {0, 0, 40, 30}));
      EXPECT_TRUE(Same(rows_.outRect, {0, 0, 40, 30}));
      EXPECT_EQ(rows_.out->Bytes(), ExpectedOutput()) << c.imagePlanes << " planes at " << depth;
    }
  }
}

TEST_F(OmbrivaneStart, RefusesDepthsItCannotScale) {
  // Each of these depths must fail with -1 before any rows are requested.
  for (int32_t depth : {0, 1, 15, 64}) {
    record_.depth = depth;
    Start();
    EXPECT_EQ(result_, -1) << depth;
    EXPECT_EQ(rows_.calls, 0) << "nothing is requested";
    EXPECT_EQ(record_.inRect.top, -9);
  }
}

TEST_F(OmbrivaneStart, HostFailuresLeaveTheBuffersAlone) {
  // A host error code is passed through unchanged. A zero result with no rows delivered gives -1.
  rows_.result = -108;
  Start();
  EXPECT_EQ(result_, -108) << "the host's own code is passed on";
  rows_.result = 0;
  rows_.deliver = false;
  record_.inData = record_.outData = nullptr;
  Start();
  EXPECT_EQ(result_, -1) << "no rows delivered";
  rows_.deliver = true;

  // Out of memory in the run: -108, the delivered output untouched.
  PrimsFailAllocationAt(1);
  Start();
  PrimsFailAllocationAt(0);
  EXPECT_EQ(result_, -108);
  for (uint8_t b : rows_.out->Bytes()) ASSERT_EQ(b, hostrows::kSentinel);
}

// With a selection the host delivers the rows of the selection's bounds only.
TEST_F(OmbrivaneStart, RunsOnTheRequestedRectangle) {
  // When BigDocumentUses32Bit is set, the 32-bit filter rectangle must win. The 16-bit one is set
  // to {0, 0, 1, 1} so that using it would show.
  for (bool big : {false, true}) {
    HostBigDocument doc{};
    if (big) {
      doc.BigDocumentUses32Bit = 1;
      doc.imageSize32 = {40, 30};
      doc.filterRect32 = {5, 7, 31, 20};
      record_.bigDocumentData = &doc;
      record_.filterRect = {0, 0, 1, 1};
    } else {
      record_.filterRect = {3, 4, 28, 25};
    }
    Start();
    ASSERT_EQ(result_, 0);
    const HostRect want = big ? HostRect{5, 7, 31, 20} : HostRect{3, 4, 28, 25};
    EXPECT_TRUE(Same(rows_.inRect, want)) << big;
    EXPECT_EQ(rows_.out->Bytes(), ExpectedOutput()) << "no read or write beyond the delivered rows";
    EXPECT_TRUE(rows_.out->OutsideUntouched());
    // doc is local to the loop body, so the record must not keep pointing at it.
    record_.bigDocumentData = nullptr;
  }
}

TEST_F(OmbrivaneStart, ContinueEmptiesTheRectangles) {
  Start();
  // After OnContinue both rectangles must be empty, so the host has nothing more to deliver.
  OnContinue();
  EXPECT_TRUE(Same(ReadInRect(), {0, 0, 0, 0}));
  EXPECT_TRUE(Same(ReadOutRect(), {0, 0, 0, 0}));
}

}  // namespace
