// The host's descriptor format and its read and write procedures, driven directly the way a
// plug-in drives them.
#include <gtest/gtest.h>

#include <cstring>

#include "host/host.h"

namespace {

using kxhost::Descriptor;
using kxhost::DescriptorObject;
using kxhost::DescriptorOp;

// The four-character keys used by the descriptors below; kX never appears in a key array, so it
// shows what happens to entries outside the requested keys.
constexpr uint32_t kA = HostFourCC("AAAA"), kB = HostFourCC("BBBB"), kC = HostFourCC("CCCC"),
                   kD = HostFourCC("DDDD"), kX = HostFourCC("XXXX");

// One descriptor with an integer, a float, a boolean and an object entry is encoded and decoded
// back equal. The same bytes with one byte missing, with one byte added, or with a changed magic
// must each make DecodeDescriptor fail.
TEST(DescriptorFormat, RoundTripsEveryTypeAndRefusesMalformedBytes) {
  const Descriptor d = {{kA, int32_t(-7)},
                        {kB, 0.1},
                        {kC, true},
                        {kD, DescriptorObject{HostFourCC("Objc"), {1, 2, 3}}}};
  const std::vector<uint8_t> bytes = kxhost::EncodeDescriptor(d);
  ASSERT_EQ(std::memcmp(bytes.data(), "KXD1", 4), 0);
  Descriptor back;
  ASSERT_TRUE(kxhost::DecodeDescriptor(bytes.data(), bytes.size(), &back));
  EXPECT_EQ(back, d);
  // back[3] is the object entry; the object's own type travels with it through the bytes.
  EXPECT_EQ(back[3].type(), HostFourCC("Objc"));

  EXPECT_FALSE(kxhost::DecodeDescriptor(bytes.data(), bytes.size() - 1, &back)) << "truncated";
  std::vector<uint8_t> extra = bytes;
  extra.push_back(0);
  EXPECT_FALSE(kxhost::DecodeDescriptor(extra.data(), extra.size(), &back)) << "trailing bytes";
  std::vector<uint8_t> magic = bytes;
  // Changing the fourth magic byte turns "KXD1" into "KXD2", which the decoder must refuse.
  magic[3] = '2';
  EXPECT_FALSE(kxhost::DecodeDescriptor(magic.data(), magic.size(), &back));
}

// Each test gets a fresh host, a call scope that stays open for the whole test, and the read and
// write tables from that host's descriptor store. host_ is declared first so that the members
// after it can be initialised from it.
class DescriptorProcs : public ::testing::Test {
 protected:
  // Stores d as a new descriptor and opens it for reading with keys. The procedure expects a key
  // array ending in 0, which Open appends so that tests can list the keys alone; an empty list
  // becomes {0}.
  DescriptorReadToken Open(const Descriptor& d, std::vector<uint32_t> keys) {
    keys.push_back(0);
    return read_->open(host_.descriptors.NewDescriptor(d), keys.data());
  }

  kxhost::Host host_;
  kxhost::CallScope scope_{host_.Context()};
  DescriptorReadProcs* read_ = host_.descriptors.ReadProcs();
  DescriptorWriteProcs* write_ = host_.descriptors.WriteProcs();
};

TEST_F(DescriptorProcs, ReadsEntriesInOrderAndReportsAbsentKeysAtClose) {
  // Entries come back in the descriptor's order (XXXX, then BBBB), not in the key array's order.
  // The key array is recorded without its terminator.
  DescriptorReadToken t = Open({{kX, 1.0}, {kB, 2.5}}, {kA, kB});
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(host_.descriptors.LastKeyArray(), (std::vector<uint32_t>{kA, kB}));
  uint32_t key = 0, type = 0;
  int32_t flags = -1;
  ASSERT_TRUE(read_->getKey(t, &key, &type, &flags));
  EXPECT_EQ(key, kX) << "keys outside the array come up too";
  EXPECT_EQ(type, kDescTypeFloat);
  EXPECT_EQ(flags, 0);
  ASSERT_TRUE(read_->getKey(t, &key, &type, &flags));
  double f = 0;
  EXPECT_EQ(read_->getFloat(t, &f), 0);
  EXPECT_EQ(f, 2.5);
  // Once the entries run out getKey answers false; close then reports AAAA, which was requested
  // but never came up, as kResultKeyMissing.
  EXPECT_FALSE(read_->getKey(t, &key, &type, &flags));
  EXPECT_EQ(read_->close(t), kResultKeyMissing) << "AAAA never came up";

  // When every requested key has come up, close answers 0. A null descriptor makes open answer
  // null without counting as a violation.
  t = Open({{kA, int32_t(3)}}, {kA});
  while (read_->getKey(t, &key, &type, &flags)) {
  }
  EXPECT_EQ(read_->close(t), 0);
  EXPECT_EQ(read_->open(nullptr, nullptr), nullptr);
  EXPECT_TRUE(host_.descriptors.Violations().empty());
}

// Each case sets the store's faults and then reads a float 2.6, an integer 7 and an integer 1.
// Non-strict types convert: 2.6 rounds to 3 and 7 becomes 7.0. Strict types or an injected getter
// error make the getter fail and leave its output untouched. A boolean read from an integer fails
// in every case.
TEST_F(DescriptorProcs, GettersConvertLenientlyOrRefuseWithoutWriting) {
  struct Case {
    bool strict;
    int16_t getterError;
    int32_t integerFromFloat;  // getInteger on 2.6
    double floatFromInteger;   // getFloat on 7
  };
  // Sentinel values that tell a written output from an untouched one.
  const int32_t untouchedI = 99;
  const double untouchedF = 99.5;
  const Case cases[] = {
      {false, 0, 3, 7.0},
      {true, 0, untouchedI, untouchedF},
      {false, -5, untouchedI, untouchedF},
  };
  for (const Case& c : cases) {
    host_.descriptors.faults.strictTypes = c.strict;
    host_.descriptors.faults.getterError = c.getterError;
    DescriptorReadToken t = Open({{kA, 2.6}, {kB, int32_t(7)}, {kC, int32_t(1)}}, {});
    uint32_t key, type;
    int32_t flags;
    int32_t i = untouchedI;
    double f = untouchedF;
    uint8_t b = 77;
    ASSERT_TRUE(read_->getKey(t, &key, &type, &flags));
    // The getter succeeds exactly when the case expects a converted value, so success and the
    // written value are checked together.
    EXPECT_EQ(read_->getInteger(t, &i) == 0, c.integerFromFloat != untouchedI);
    EXPECT_EQ(i, c.integerFromFloat);
    ASSERT_TRUE(read_->getKey(t, &key, &type, &flags));
    EXPECT_EQ(read_->getFloat(t, &f) == 0, c.floatFromInteger != untouchedF);
    EXPECT_EQ(f, c.floatFromInteger);
    ASSERT_TRUE(read_->getKey(t, &key, &type, &flags));
    EXPECT_NE(read_->getBoolean(t, &b), 0) << "an integer is no boolean";
    EXPECT_EQ(b, 77);
    EXPECT_EQ(read_->close(t), 0);
  }
}

// readOpenFails makes open answer null, and readCloseResult replaces what close answers. Calling
// an unused slot and using a token after its close each record one violation, two in all.
TEST_F(DescriptorProcs, InjectedFaultsAndViolations) {
  host_.descriptors.faults.readOpenFails = true;
  EXPECT_EQ(Open({{kA, 1.0}}, {kA}), nullptr);
  host_.descriptors.faults.readOpenFails = false;
  host_.descriptors.faults.readCloseResult = -1;
  DescriptorReadToken t = Open({{kA, 1.0}}, {});
  EXPECT_EQ(read_->close(t), -1);

  host_.descriptors.faults.writeOpenFails = true;
  EXPECT_EQ(write_->open(), nullptr);

  EXPECT_TRUE(host_.descriptors.Violations().empty());
  read_->unused[0]();
  int32_t i;
  EXPECT_NE(read_->getInteger(t, &i), 0) << "a closed token";
  EXPECT_EQ(host_.descriptors.Violations().size(), 2u);
}

// The object's bytes are taken at put time: the handle is disposed before close, yet the contents
// still hold 9 and 8. Close hands back a new handle whose contents are the four entries in put
// order.
TEST_F(DescriptorProcs, WritesInOrderIntoANewHandle) {
  DescriptorWriteToken t = write_->open();
  ASSERT_NE(t, nullptr);
  const double f = 0.1;
  HostHandle object = host_.handles.New(2);
  static_cast<uint8_t*>(*object)[0] = 9;
  static_cast<uint8_t*>(*object)[1] = 8;
  EXPECT_EQ(write_->putInteger(t, kA, -3), 0);
  EXPECT_EQ(write_->putFloat(t, kB, &f), 0);
  EXPECT_EQ(write_->putBoolean(t, kC, 1), 0);
  EXPECT_EQ(write_->putObject(t, kD, HostFourCC("Objc"), object), 0);
  host_.handles.Dispose(object);  // the plug-in's part after a successful put
  HostHandle h = nullptr;
  EXPECT_EQ(write_->close(t, &h), 0);
  const Descriptor expected = {{kA, int32_t(-3)},
                               {kB, 0.1},
                               {kC, true},
                               {kD, DescriptorObject{HostFourCC("Objc"), {9, 8}}}};
  EXPECT_EQ(host_.descriptors.Contents(h), expected);
  EXPECT_EQ(host_.descriptors.CountCalls(DescriptorOp::PutFloat), 1u);
  // Six calls are logged: the open, the four puts and the close.
  EXPECT_EQ(host_.descriptors.Log().size(), 6u);
}

}  // namespace
