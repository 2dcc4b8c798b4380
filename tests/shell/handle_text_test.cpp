/*
 * Checks the text and version helpers over host handles on both handle sides: copying a handle
 * into C or counted strings, making handles from text, reading three version words, and appending
 * or copying one handle into another. Handles made by a test are recorded by the fixture and
 * disposed before the base teardown compares live blocks and host handles with their counts at
 * setup. Lock-failure paths run only where the host side can fail a lock; the emulated side skips
 * them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "counted_text_fixture.h"
#include "handle_sides_fixture.h"
#include "platform/win32/global_memory.h"
#include "shell/handle_text.h"
#include "shell/host_handles.h"

namespace {

using kxtest::Counted;
using kxtest::GuardedBuffer;
using kxtest::GuardedCounted;
using kxtest::Holds;

class HandleText : public kxtest::HandleSidesTest {
 protected:
  void TearDown() override {
    // Disposing first matters: the base TearDown counts live blocks and handles, and anything
    // still in made_ would show as a leak.
    for (HostHandle h : made_) DisposeHostHandle(procs_, h);
    HandleSidesTest::TearDown();
  }

  // A handle holding bytes, disposed at the end of the test.
  HostHandle Holding(const std::string& bytes) {
    // The bytes are written straight through *h, and the handle is recorded so TearDown disposes
    // it.
    HostHandle h = NewHostHandle(procs_, int64_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    made_.push_back(h);
    return h;
  }
  // Only non-null results are recorded, so a failed make is never disposed.
  HostHandle Keep(HostHandle h) {
    if (h) made_.push_back(h);
    return h;
  }
  std::string Bytes(HostHandle h) {
    // The length comes from the handle's size, not from a terminator, so the bytes appear exactly
    // as stored.
    return std::string(static_cast<const char*>(*h), size_t(HostHandleSize(procs_, h)));
  }

  std::vector<HostHandle> made_;
};

struct CStringCase {
  int64_t size;
  std::string want;
};

// The size counts the terminator: 4 gives three characters and a zero, 11 just fits all ten, 10
// drops the last and 1 leaves only the terminator.
TEST_P(HandleText, HandleToCStringFillsAtMostSizeMinusOneBytes) {
  HostHandle h = Holding("0123456789");
  const CStringCase cases[] = {{4, "012"}, {20, "0123456789"}, {11, "0123456789"},
                               {10, "012345678"}, {2, "0"}, {1, ""}};
  for (const CStringCase& c : cases) {
    GuardedBuffer buf(size_t(c.size), 'X');
    HandleToCString(procs_, h, buf.chars(), c.size);
    EXPECT_EQ(std::string(buf.chars()), c.want) << c.size;
    EXPECT_TRUE(buf.GuardsIntact()) << c.size;
  }
}

// The first two bytes were once cleared whatever the size, one byte past a 1-byte buffer.
TEST_P(HandleText, HandleToCStringOnEmptyOrUnusableInput) {
  // A null handle still clears the first byte, and only that byte, down to a 1-byte buffer.
  for (int64_t size : {1, 2, 5}) {
    GuardedBuffer buf(size_t(size), 'X');
    HandleToCString(procs_, nullptr, buf.chars(), size);
    EXPECT_EQ(buf.chars()[0], 0);
    EXPECT_TRUE(buf.GuardsIntact()) << size;
  }
  // A zero size writes nothing, even with a real handle.
  GuardedBuffer none(0);
  HandleToCString(procs_, Holding("abc"), none.chars(), 0);
  EXPECT_TRUE(none.GuardsIntact());
  // A failed lock gives an empty string rather than the buffer's old 'X' bytes.
  if (FailNextLock()) {
    GuardedBuffer buf(8, 'X');
    HandleToCString(procs_, Holding("abc"), buf.chars(), 8);
    EXPECT_STREQ(buf.chars(), "");
    EXPECT_TRUE(buf.GuardsIntact());
  }
}

TEST_P(HandleText, HandleToCountedStringKeeps254) {
  // A counted string takes at most 254 characters here, so 255 and 300 bytes are cut to 254. A
  // length of 0 uses a null handle and must still replace "junk" with an empty string.
  for (size_t n : {0, 1, 254, 255, 300}) {
    GuardedCounted s("junk");
    const std::string bytes(n, 'k');
    HandleToCountedString(procs_, n ? Holding(bytes) : nullptr, s.data());
    EXPECT_TRUE(Holds(s, bytes.substr(0, std::min<size_t>(n, 254)))) << n;
  }
  if (FailNextLock()) {
    GuardedCounted s("junk");
    HandleToCountedString(procs_, Holding("abc"), s.data());
    EXPECT_TRUE(Holds(s, ""));
  }
}

TEST_P(HandleText, TextsBecomeHandlesOfTheirCharacters) {
  EXPECT_EQ(Bytes(Keep(CStringToHandle(procs_, "hello"))), "hello");
  const Counted s("counted text");
  EXPECT_EQ(Bytes(Keep(CountedStringToHandle(procs_, s.data()))), "counted text");
}

// A handle that could not be filled was once returned as if it had been.
TEST_P(HandleText, ATextHandleThatCannotBeMadeOrFilledIsNull) {
  // A new handle that cannot be made gives null rather than a partial handle.
  FailNextNew();
  EXPECT_EQ(CStringToHandle(procs_, "hello"), nullptr);
  if (FailNextLock()) {
    EXPECT_EQ(CStringToHandle(procs_, "hello"), nullptr);
    // The lock failure is one-shot and the previous call used it, so it is set again for the
    // counted-string case.
    host_.handles.FailLockAt(1);
    const Counted s("abc");
    EXPECT_EQ(CountedStringToHandle(procs_, s.data()), nullptr);
  }
}

struct VersionCase {
  std::string bytes;
  int32_t major, minor, fix;
  const char* text;
};

TEST_P(HandleText, VersionHandlesHoldBigEndianWords) {
  // Three big-endian 32-bit words: bytes 00 00 01 00 read as 256 and FF FF FF FF as -1. A six-byte
  // handle yields 7 from its first word and zeros for the partial second and the missing third,
  // and bytes past the twelfth are ignored.
  const std::string v123("\0\0\0\1\0\0\0\2\0\0\0\3", 12);
  const VersionCase cases[] = {
      {v123, 1, 2, 3, "1.2.3"},
      {v123 + "extra", 1, 2, 3, "1.2.3"},
      {std::string("\0\0\1\0\xFF\xFF\xFF\xFF\0\0\0\x0F", 12), 256, -1, 15, "256.-1.15"},
      {std::string("\0\0\0\7\0\0", 6), 7, 0, 0, "7.0.0"},  // only whole words are read
      {std::string("\0\0", 2), 0, 0, 0, "0.0.0"},
  };
  for (const VersionCase& c : cases) {
    HostHandle h = Holding(c.bytes);
    // Starting at -9 shows that words missing from a short handle are written as zero rather than
    // left alone.
    int32_t major = -9, minor = -9, fix = -9;
    ReadHandleVersion(procs_, h, &major, &minor, &fix);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
    EXPECT_EQ(fix, c.fix);
    GuardedCounted s("junk");
    HandleVersionText(procs_, h, s.data());
    EXPECT_TRUE(Holds(s, c.text));
  }
  // A null handle or a null output pointer leaves every output untouched, yet the text of a null
  // handle is still "0.0.0".
  int32_t major = -9, minor = -9;
  ReadHandleVersion(procs_, nullptr, &major, &minor, &minor);
  EXPECT_EQ(major, -9);
  ReadHandleVersion(procs_, Holding(v123), &major, nullptr, &minor);
  EXPECT_EQ(major, -9);
  GuardedCounted s("junk");
  HandleVersionText(procs_, nullptr, s.data());
  EXPECT_TRUE(Holds(s, "0.0.0"));
}

TEST_P(HandleText, AppendJoinsOrMakesTheDestination) {
  HostHandle dst = nullptr;
  // With *dst null the first append makes the destination from the source, and a second append
  // adds after the bytes already there.
  EXPECT_EQ(AppendHostHandle(procs_, &dst, Holding("abc")), 0);
  Keep(dst);
  EXPECT_EQ(Bytes(dst), "abc");
  EXPECT_EQ(AppendHostHandle(procs_, &dst, Holding("defg")), 0);
  EXPECT_EQ(Bytes(dst), "abcdefg");

  HostHandle copy = nullptr;
  // A second copy is refused with -50 because the destination already holds a handle, and a null
  // destination pointer gets -50 too.
  EXPECT_EQ(CopyHandleToNew(procs_, &copy, dst), 0);
  Keep(copy);
  EXPECT_EQ(Bytes(copy), "abcdefg");
  EXPECT_EQ(CopyHandleToNew(procs_, &copy, dst), -50);
  EXPECT_EQ(CopyHandleToNew(procs_, nullptr, dst), -50);
}

TEST_P(HandleText, AppendOfNothingDoesNothing) {
  HostHandle empty = nullptr;
  // A null source returns 0 even with a null destination pointer, but a real source with nowhere
  // to go returns -50.
  EXPECT_EQ(AppendHostHandle(procs_, nullptr, nullptr), 0);
  EXPECT_EQ(AppendHostHandle(procs_, &empty, nullptr), 0);
  EXPECT_EQ(empty, nullptr);
  EXPECT_EQ(AppendHostHandle(procs_, nullptr, Holding("x")), -50);
}

// A destination that could not be made was once reported as a success.
TEST_P(HandleText, AppendReportsADestinationItCouldNotMakeOrGrow) {
  HostHandle src = Holding("source");
  HostHandle dst = nullptr;
  FailNextNew();
  // A destination that cannot be made gives -108 and stays null.
  EXPECT_EQ(AppendHostHandle(procs_, &dst, src), -108);
  EXPECT_EQ(dst, nullptr);

  if (Emulated()) {
    // A refused reallocation leaves the destination as it was.
    HostHandle grown = Holding("keep");
    GlobalFailAllocationAt(1);
    EXPECT_EQ(AppendHostHandle(procs_, &grown, src), -108);
    EXPECT_EQ(Bytes(grown), "keep");
  } else {
    // A made destination that will not lock is disposed again; a grown one is cut back.
    host_.handles.FailLockAt(1);
    // The failed lock hits the freshly made destination, which is disposed again, so dst is null
    // and the teardown leak count still balances.
    EXPECT_EQ(AppendHostHandle(procs_, &dst, src), -108);
    EXPECT_EQ(dst, nullptr);
    HostHandle grown = Holding("keep");
    host_.handles.FailLockAt(2);  // the source's lock
    EXPECT_EQ(AppendHostHandle(procs_, &grown, src), -108);
    EXPECT_EQ(Bytes(grown), "keep");
  }
}

// Runs every HandleText test once with the Full variant and once with the Null variant, which the
// fixture treats as emulated.
KX_INSTANTIATE_ON_BOTH_HANDLE_SIDES(HandleText);

}  // namespace
