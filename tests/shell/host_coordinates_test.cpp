/*
 * Checks the coordinate accessors of the current filter record, which read and write either its
 * 16-bit rectangles and points or the 32-bit ones in its big-document data. Every accessor goes
 * through the global CurrentFilterRecord, which the fixture sets per test and clears afterwards.
 * The 32-bit form is in force only when big-document data is present and its BigDocumentUses32Bit
 * flag is 1. Absent data or a flag of 0 both keep the 16-bit form, and the choice is made again at
 * each access.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "shell/current_call.h"
#include "shell/host_coordinates.h"

namespace {

// No big-document data, data with the flag 0, and data with the flag 1.
enum class Big { None, Present16, Present32 };

// A record whose 16-bit and 32-bit fields hold different numbers, so every read shows which
// form it came from. 16-bit values are negative to catch a missing sign extension.
class HostCoordinates : public ::testing::TestWithParam<Big> {
 protected:
  void SetUp() override {
    // Braced lists evaluate left to right, so filterRect gets -1, -2, -3, -4 and later fields
    // continue downward, all distinct.
    int16_t n = -1;
    for (HostRect16* r : {&record_.filterRect, &record_.inRect, &record_.outRect, &record_.maskRect})
      *r = {n--, n--, n--, n--};
    for (HostPoint16* p : {&record_.imageSize, &record_.floatCoord, &record_.wholeSize}) *p = {n--, n--};
    // The 32-bit fields count up from 100000, beyond 16 bits, so they can never match a narrow
    // value.
    int32_t w = 100000;
    for (HostRect* r : {&big_.filterRect32, &big_.inRect32, &big_.outRect32, &big_.maskRect32})
      *r = {w++, w++, w++, w++};
    for (HostPoint* p : {&big_.imageSize32, &big_.floatCoord32, &big_.wholeSize32}) *p = {w++, w++};
    big_.BigDocumentUses32Bit = GetParam() == Big::Present32 ? 1 : 0;
    record_.bigDocumentData = GetParam() == Big::None ? nullptr : &big_;
    CurrentFilterRecord = &record_;
  }
  // Clearing the global keeps a later test from reaching this fixture's record after it is gone.
  void TearDown() override { CurrentFilterRecord = nullptr; }
  bool Wide() const { return GetParam() == Big::Present32; }

  HostFilterRecord record_{};
  HostBigDocument big_{};
};

bool Same(HostRect a, HostRect b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
// Copies top, left, bottom and right in that order, each 16-bit value keeping its sign.
HostRect Widen(HostRect16 r) { return {r.top, r.left, r.bottom, r.right}; }

TEST_P(HostCoordinates, ReadersTakeTheFormInForce) {
  struct RectCase {
    HostRect (*read)();
    HostRect16 HostFilterRecord::*narrow;
    HostRect HostBigDocument::*wide;
  };
  const RectCase rects[] = {
      {ReadFilterRect, &HostFilterRecord::filterRect, &HostBigDocument::filterRect32},
      {ReadInRect, &HostFilterRecord::inRect, &HostBigDocument::inRect32},
      {ReadOutRect, &HostFilterRecord::outRect, &HostBigDocument::outRect32},
      {ReadMaskRect, &HostFilterRecord::maskRect, &HostBigDocument::maskRect32},
  };
  for (const RectCase& c : rects) {
    // Member pointers let one loop compare each reader with the field it must take under the
    // current parameter.
    const HostRect want = Wide() ? big_.*c.wide : Widen(record_.*c.narrow);
    EXPECT_TRUE(Same(c.read(), want));
  }
  struct PointCase {
    HostPoint (*read)();
    HostPoint16 HostFilterRecord::*narrow;
    HostPoint HostBigDocument::*wide;
  };
  const PointCase points[] = {
      {ReadImageSize, &HostFilterRecord::imageSize, &HostBigDocument::imageSize32},
      {ReadFloatCoord, &HostFilterRecord::floatCoord, &HostBigDocument::floatCoord32},
      {ReadWholeSize, &HostFilterRecord::wholeSize, &HostBigDocument::wholeSize32},
  };
  for (const PointCase& c : points) {
    const HostPoint got = c.read();
    const HostPoint want =
        Wide() ? big_.*c.wide : HostPoint{(record_.*c.narrow).v, (record_.*c.narrow).h};
    EXPECT_EQ(got.v, want.v);
    EXPECT_EQ(got.h, want.h);
  }
}

// With the 32-bit fields in force the 16-bit ones are not read at all: the readers give the
// 32-bit values whatever the 16-bit fields hold.
TEST_P(HostCoordinates, SixteenBitFieldsSignExtend) {
  record_.filterRect = {-1, -1, -1, -1};
  // -1 must read back as -1, not 65535, and 32767, the largest 16-bit value, must stay positive.
  record_.imageSize = {-1, 32767};
  if (Wide()) {
    EXPECT_TRUE(Same(ReadFilterRect(), big_.filterRect32));
    EXPECT_EQ(ReadImageSize().v, big_.imageSize32.v);
    EXPECT_EQ(ReadImageSize().h, big_.imageSize32.h);
  } else {
    EXPECT_TRUE(Same(ReadFilterRect(), {-1, -1, -1, -1}));
    EXPECT_EQ(ReadImageSize().v, -1);
    EXPECT_EQ(ReadImageSize().h, 32767);
  }
}

TEST_P(HostCoordinates, WritersStoreIntoTheFormInForceOnly) {
  struct Case {
    void (*write)(const HostRect&);
    HostRect (*read)();
    HostRect16 HostFilterRecord::*narrow;
    HostRect HostBigDocument::*wide;
  };
  const Case cases[] = {
      {WriteInRect, ReadInRect, &HostFilterRecord::inRect, &HostBigDocument::inRect32},
      {WriteOutRect, ReadOutRect, &HostFilterRecord::outRect, &HostBigDocument::outRect32},
      {WriteMaskRect, ReadMaskRect, &HostFilterRecord::maskRect, &HostBigDocument::maskRect32},
  };
  for (const Case& c : cases) {
    const HostRect16 narrowBefore = record_.*c.narrow;
    const HostRect wideBefore = big_.*c.wide;
    // Outside 16 bits: the 16-bit form keeps the low half and reads back as another number.
    c.write({70000, -40000, 65535, 32768});
    if (Wide()) {
      EXPECT_TRUE(Same(c.read(), {70000, -40000, 65535, 32768}));
      // The unused form keeps its earlier values, so a writer stores into one form only.
      EXPECT_TRUE(Same(Widen(record_.*c.narrow), Widen(narrowBefore)));
    } else {
      // In 16 bits 70000 becomes 70000 - 65536 = 4464, -40000 becomes 25536, 65535 becomes -1 and
      // 32768 becomes -32768.
      EXPECT_TRUE(Same(c.read(), {4464, 25536, -1, -32768}));
      EXPECT_TRUE(Same(big_.*c.wide, wideBefore));
    }
    // A second write replaces the first in the same form.
    c.write({0, 0, 0, 0});
    EXPECT_TRUE(Same(c.read(), {0, 0, 0, 0}));
    if (Wide()) {
      EXPECT_TRUE(Same(Widen(record_.*c.narrow), Widen(narrowBefore)));
    } else {
      EXPECT_TRUE(Same(big_.*c.wide, wideBefore));
    }
  }
}

TEST_P(HostCoordinates, TheChoiceIsMadeAtEveryAccess) {
  // The test sets the data and the flag itself, overriding the parameter, then clears the flag
  // between two reads with nothing else changed.
  big_.BigDocumentUses32Bit = 1;
  record_.bigDocumentData = &big_;
  EXPECT_TRUE(Same(ReadFilterRect(), big_.filterRect32));
  big_.BigDocumentUses32Bit = 0;
  EXPECT_TRUE(Same(ReadFilterRect(), Widen(record_.filterRect)));
}

INSTANTIATE_TEST_SUITE_P(BigDocument, HostCoordinates,
                         ::testing::Values(Big::None, Big::Present16, Big::Present32),
                         [](const ::testing::TestParamInfo<Big>& i) {
                           return i.param == Big::None        ? std::string("Absent")
                                  : i.param == Big::Present16 ? std::string("PresentFlag0")
                                                              : std::string("PresentFlag1");
                         });

}  // namespace
