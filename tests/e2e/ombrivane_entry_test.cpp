// Ombrivane's entry driven through the test host the way the editor drives it: the parameter
// block, the big-document flag and the selectors that only lock and unlock the globals.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "host/instance.h"

namespace {

using kxhost::HandleOp;
using kxhost::Instance;

const std::string kOmbrivane = std::string(KX_PLUGIN_DIR) + "/Ombrivane.8bf";

// Copies sizeof(T) bytes with memcpy, so fields at offsets such as 56 or 60 read the same whatever
// the block's alignment; Read<int32_t>(block, 56) takes bytes 56 to 59.
template <class T>
T Read(const void* block, size_t offset) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(block) + offset, sizeof v);
  return v;
}

class OmbrivaneEntry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plugin_ = std::make_unique<kxhost::Plugin>(kOmbrivane); }
  static void TearDownTestSuite() { plugin_.reset(); }
  // Every test must end with no handle misuse recorded by the test host's handle store.
  void TearDown() override { EXPECT_TRUE(host_.handles.Violations().empty()); }

  static std::unique_ptr<kxhost::Plugin> plugin_;
  kxhost::Host host_;
  // Built after host_, whose declaration comes first, and from the plug-in loaded once for the
  // whole suite.
  Instance instance_{host_, *plugin_};
  HostBigDocument big_{};
};
std::unique_ptr<kxhost::Plugin> OmbrivaneEntry::plugin_;

TEST_F(OmbrivaneEntry, AboutTouchesNothing) {
  // Pointing the record at big_ lets the test see that About leaves the 32-bit flag at 0, unlike
  // every other selector tried below.
  instance_.record().bigDocumentData = &big_;
  EXPECT_EQ(instance_.Call(kSelectorAbout), Instance::kResultSentinel);
  EXPECT_EQ(instance_.data(), 0);
  EXPECT_TRUE(host_.handles.Log().empty());
  EXPECT_EQ(big_.BigDocumentUses32Bit, 0);
}

TEST_F(OmbrivaneEntry, FirstCallCreatesTheSixtyFourByteBlockWithDefaults) {
  ASSERT_EQ(instance_.Call(kSelectorPrepare), 0);
  HostHandle p = instance_.parameters();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(host_.handles.SizeOf(p), 64);
  EXPECT_EQ(host_.suites.Acquires(), 2u);
  const void* block = *p;
  const struct {
    size_t offset;
    double value;
  } doubles[] = {{8, 128.0}, {16, 0.0}, {24, 75.0}, {32, 10.0}, {40, 0.0}, {48, 0.0}};
  for (const auto& d : doubles) EXPECT_EQ(Read<double>(block, d.offset), d.value) << d.offset;
  EXPECT_EQ(Read<int32_t>(block, 56), 1);
  EXPECT_EQ(Read<uint8_t>(block, 60), 0);
  // These bytes lie outside the doubles at 8 to 55, the int at 56 and the byte at 60, so still
  // holding the store's fill pattern shows the plug-in never wrote them.
  for (size_t i : {0, 1, 7, 61, 62, 63}) {
    EXPECT_EQ(Read<uint8_t>(block, i), kxhost::HandleStore::kNewBytePattern) << "byte " << i;
  }

  // Later calls take the block as it stands; the parameters selector raises the dialog flag.
  std::memset(static_cast<uint8_t*>(*p) + 24, 0, 8);
  EXPECT_EQ(instance_.Call(kSelectorParameters), 0);
  EXPECT_EQ(instance_.parameters(), p);
  EXPECT_EQ(Read<double>(*p, 24), 0.0);
  EXPECT_EQ(Read<uint8_t>(*p, 0), 1);
  // Still two, so the parameters call acquires no suite of its own.
  EXPECT_EQ(host_.suites.Acquires(), 2u);
}

TEST_F(OmbrivaneEntry, EveryCallButAboutAsksForTheThirtyTwoBitFields) {
  instance_.record().bigDocumentData = &big_;
  // Includes -1 and 300 to show that even values outside the known selectors return 0, set the
  // flag and leave the globals unlocked.
  for (int16_t selector : {1, 2, 4, 6, -1, 300}) {
    big_.BigDocumentUses32Bit = 0;
    EXPECT_EQ(instance_.Call(selector), 0) << selector;
    EXPECT_EQ(big_.BigDocumentUses32Bit, 1) << selector;
    EXPECT_EQ(host_.handles.LockCount(instance_.globals()), 0) << selector;
  }
}

}  // namespace
