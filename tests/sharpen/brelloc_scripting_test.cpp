// Brelloc's scripting against the test host's descriptor procedures: what the start selector
// reads into the parameter block and what the finish selector writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "host/host.h"
#include "sharpen/brelloc_entry.h"
#include "sharpen/brelloc_parameters.h"
#include "sharpen/brelloc_scripting.h"

namespace {

using kxhost::Descriptor;

std::string CodeOf(uint32_t code) {
  return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

constexpr uint32_t kCHNL = HostFourCC("CHNL"), kDRAM = HostFourCC("DRAM"),
                   kOPCA = HostFourCC("OPCA"), kXXXX = HostFourCC("XXXX");

class BrellocScripting : public ::testing::Test {
 protected:
  BrellocScripting() {
    record_.handleProcs = host_.handles.Procs();
    record_.descriptorParameters = &params_;
    record_.parameters = host_.handles.New(sizeof(BrelParameters));
    block_ = static_cast<BrelParameters*>(*record_.parameters);
    WriteScriptingDefaults(block_, kBrelScriptingKeys);
    block_->queryDialog = 7;
    defaults_ = *block_;
    globals_.result = &result_;
    globals_.filterRecord = &record_;
  }
  void TearDown() override {
    EXPECT_TRUE(host_.handles.Violations().empty());
    EXPECT_TRUE(host_.descriptors.Violations().empty());
  }

  int16_t Load(const Descriptor& d) {
    params_.descriptor = host_.descriptors.NewDescriptor(d);
    return LoadScriptedParameters(&globals_);
  }

  // Every field but the ones a case names keeps its default.
  void ExpectOthersDefault(std::initializer_list<uint32_t> changed) {
    for (const ScriptingKey& k : kBrelScriptingKeys) {
      if (std::find(changed.begin(), changed.end(), k.key) != changed.end()) continue;
      const auto* now = reinterpret_cast<const uint8_t*>(block_) + k.offset;
      const auto* was = reinterpret_cast<const uint8_t*>(&defaults_) + k.offset;
      EXPECT_EQ(std::memcmp(now, was, k.type == kDescTypeInteger ? 4 : 8), 0) << k.key;
    }
  }

  kxhost::Host host_;
  kxhost::CallScope scope_{host_.Context()};
  HostDescriptorParams params_ = host_.descriptors.NewParams();
  HostFilterRecord record_{};
  BrelParameters* block_ = nullptr;
  BrelParameters defaults_{};
  int16_t result_ = 0;
  PluginGlobals globals_{};
};

TEST_F(BrellocScripting, ADescriptorWithOnlyOpacityChangesOnlyOpacity) {
  HostHandle descriptor = host_.descriptors.NewDescriptor({{kOPCA, 50.0}});
  params_.descriptor = descriptor;
  EXPECT_EQ(LoadScriptedParameters(&globals_), kResultKeyMissing);
  EXPECT_EQ(result_, 0) << "an absent key is no error";
  EXPECT_EQ(block_->opacity, 50.0);
  ExpectOthersDefault({kOPCA});
  EXPECT_EQ(block_->queryDialog, 0) << "playInfo 0 shows no dialog";
  EXPECT_TRUE(host_.handles.IsDisposed(descriptor));
  EXPECT_EQ(params_.descriptor, nullptr);

  std::vector<uint32_t> keys;
  for (const ScriptingKey& k : kBrelScriptingKeys) keys.push_back(k.key);
  EXPECT_EQ(host_.descriptors.LastKeyArray(), keys);
}

TEST_F(BrellocScripting, UnknownKeysAreSkippedAndValuesKeptExactly) {
  params_.playInfo = 1;
  EXPECT_EQ(Load({{kXXXX, 3.0}, {kCHNL, int32_t(0)}, {kXXXX, int32_t(9)}, {kDRAM, 0.1}}),
            kResultKeyMissing);
  EXPECT_EQ(block_->channelMode, 0);
  EXPECT_EQ(block_->darkAmount, 0.1) << "the host's double, not rounded to single precision";
  EXPECT_NE(double(float(0.1)), 0.1);
  ExpectOthersDefault({kCHNL, kDRAM});
  EXPECT_EQ(block_->queryDialog, 1);
}

TEST_F(BrellocScripting, TypesTheHostConvertsOrRefuses) {
  // A lenient host gives the float entry as an integer.
  Load({{kCHNL, 0.0}, {kDRAM, int32_t(40)}});
  EXPECT_EQ(block_->channelMode, 0);
  EXPECT_EQ(block_->darkAmount, 40.0);

  // A strict one refuses, and the fields keep what they held.
  host_.descriptors.faults.strictTypes = true;
  Load({{kCHNL, 2.0}, {kDRAM, int32_t(60)}});
  EXPECT_EQ(block_->channelMode, 0);
  EXPECT_EQ(block_->darkAmount, 40.0);
  EXPECT_EQ(result_, 0);
}

TEST_F(BrellocScripting, ACloseErrorGoesIntoTheResultWord) {
  host_.descriptors.faults.readCloseResult = -1;
  EXPECT_EQ(Load({{kOPCA, 20.0}}), -1);
  EXPECT_EQ(result_, -1);
  EXPECT_EQ(block_->opacity, 20.0) << "what was read stays";
  EXPECT_EQ(params_.descriptor, nullptr);
}

TEST_F(BrellocScripting, NoDescriptorOrNoProceduresReadsNothing) {
  // No descriptor: nothing opened, the dialog flag still follows playInfo.
  params_.playInfo = 1;
  EXPECT_EQ(LoadScriptedParameters(&globals_), 0);
  EXPECT_EQ(block_->queryDialog, 1);
  EXPECT_EQ(host_.descriptors.CountCalls(kxhost::DescriptorOp::ReadClose), 0u);

  // Procedures the filter cannot use: the descriptor stays the host's and the block is kept.
  DescriptorReadProcs shortTable = *host_.descriptors.ReadProcs();
  shortTable.count = 17;
  params_.readProcs = &shortTable;
  params_.playInfo = 0;
  HostHandle descriptor = host_.descriptors.NewDescriptor({{kOPCA, 1.0}});
  params_.descriptor = descriptor;
  EXPECT_EQ(LoadScriptedParameters(&globals_), 0);
  EXPECT_EQ(block_->queryDialog, 1);
  EXPECT_EQ(block_->opacity, 100.0);
  EXPECT_EQ(params_.descriptor, descriptor);
  EXPECT_FALSE(host_.handles.IsDisposed(descriptor));
  EXPECT_EQ(StoreScriptedParameters(&globals_), 0);
  EXPECT_EQ(params_.descriptor, descriptor) << "nothing written either";
}

TEST_F(BrellocScripting, FinishWritesTheElevenKeysInTableOrder) {
  block_->channelMode = 0;
  block_->lightRadius = 2.0000000001;
  HostHandle old = host_.descriptors.NewDescriptor({});
  params_.descriptor = old;
  params_.recordInfo = 3;
  OnFinish(&globals_);
  EXPECT_TRUE(host_.handles.IsDisposed(old));
  EXPECT_EQ(params_.recordInfo, 0);
  const std::optional<Descriptor> d = host_.descriptors.Contents(params_.descriptor);
  ASSERT_TRUE(d.has_value());
  ASSERT_EQ(d->size(), kBrelScriptingKeys.size());
  for (size_t i = 0; i < d->size(); ++i) {
    const ScriptingKey& k = kBrelScriptingKeys[i];
    EXPECT_EQ((*d)[i].key, k.key);
    const auto* field = reinterpret_cast<const uint8_t*>(block_) + k.offset;
    if (k.type == kDescTypeInteger) {
      int32_t v;
      std::memcpy(&v, field, 4);
      EXPECT_EQ(std::get<int32_t>((*d)[i].value), v) << i;
    } else {
      double v;
      std::memcpy(&v, field, 8);
      EXPECT_EQ(std::get<double>((*d)[i].value), v) << i;
    }
  }

  // A writer the host cannot open leaves the last descriptor in place.
  HostHandle kept = params_.descriptor;
  host_.descriptors.faults.writeOpenFails = true;
  OnFinish(&globals_);
  EXPECT_EQ(params_.descriptor, kept);
  EXPECT_FALSE(host_.handles.IsDisposed(kept));
}

// Each key pinned to the field, descriptor type and default it has, written out here rather
// than taken from the filter's own key table: a key read into the wrong field, with the wrong
// type or default, or written from the wrong field, fails here.
struct PinnedKey {
  uint32_t code;      // the key's int32, first character most significant
  uint32_t type;
  size_t offset;      // of the field in the 88-byte block
  double defaultValue;
};
const PinnedKey kPinnedKeys[] = {
    {0x43484E4C, kDescTypeInteger, 4, 1.0},   // CHNL channelMode
    {0x4452414D, kDescTypeFloat, 8, 100.0},   // DRAM darkAmount
    {0x44525241, kDescTypeFloat, 16, 5.0},    // DRRA darkRadius
    {0x44525448, kDescTypeFloat, 24, 0.0},    // DRTH darkThreshold
    {0x4C49414D, kDescTypeFloat, 32, 100.0},  // LIAM lightAmount
    {0x4C495241, kDescTypeFloat, 40, 5.0},    // LIRA lightRadius
    {0x4C495448, kDescTypeFloat, 48, 0.0},    // LITH lightThreshold
    {0x53484144, kDescTypeFloat, 56, 0.0},    // SHAD shadows
    {0x4D494453, kDescTypeFloat, 64, 0.0},    // MIDS midtones
    {0x48494748, kDescTypeFloat, 72, 0.0},    // HIGH highlights
    {0x4F504341, kDescTypeFloat, 80, 100.0},  // OPCA opacity
};

double FieldAt(const void* block, const PinnedKey& k) {
  const auto* bytes = static_cast<const uint8_t*>(block) + k.offset;
  if (k.type == kDescTypeInteger) {
    int32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
  }
  double v;
  std::memcpy(&v, bytes, 8);
  return v;
}

TEST_F(BrellocScripting, EachKeyReachesItsNamedFieldWithItsTypeAndDefault) {
  static_assert(offsetof(BrelParameters, channelMode) == 4 && offsetof(BrelParameters, opacity) == 80);
  // A block made the way the first call makes it holds every default in its field.
  HostFilterRecord fresh = record_;
  fresh.parameters = nullptr;
  PluginGlobals g = globals_;
  g.filterRecord = &fresh;
  ASSERT_NE(EnsureParameterBlock(&g), nullptr);
  for (const PinnedKey& k : kPinnedKeys) {
    EXPECT_EQ(FieldAt(*fresh.parameters, k), k.defaultValue) << CodeOf(k.code);
  }

  for (size_t n = 0; n < std::size(kPinnedKeys); ++n) {
    const PinnedKey& k = kPinnedKeys[n];
    SCOPED_TRACE(CodeOf(k.code));
    *block_ = defaults_;
    const double given = k.type == kDescTypeInteger ? 7.0 : 31.25 + double(n);
    kxhost::DescriptorValue value = given;
    if (k.type == kDescTypeInteger) value = int32_t(given);
    Load({{k.code, value}});
    for (const PinnedKey& other : kPinnedKeys) {
      EXPECT_EQ(FieldAt(block_, other), &other == &k ? given : other.defaultValue)
          << "field of " << CodeOf(other.code);
    }
    OnFinish(&globals_);
    const std::optional<Descriptor> d = host_.descriptors.Contents(params_.descriptor);
    ASSERT_TRUE(d.has_value());
    ASSERT_EQ(d->size(), std::size(kPinnedKeys));
    EXPECT_EQ((*d)[n].key, k.code);
    EXPECT_EQ((*d)[n].type(), k.type);
    if (k.type == kDescTypeInteger) {
      EXPECT_EQ(std::get<int32_t>((*d)[n].value), int32_t(given));
    } else {
      EXPECT_EQ(std::get<double>((*d)[n].value), given);
    }
  }
}

}  // namespace
