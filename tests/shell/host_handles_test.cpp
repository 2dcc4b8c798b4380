/*
 * Tests the wrappers that forward handle operations to a host's procedure table when it is usable
 * and otherwise fall back to an emulation built on global memory blocks. Each test runs inside a
 * CallScope on a kxhost::Host, whose handle table can be switched among variants and which logs
 * each call it receives. TearDown checks that the count of live global blocks is back to the value
 * SetUp saw and that the host recorded no violations. The emulated cases also check
 * EmulatedMemError, the error word the emulation sets.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/host.h"
#include "platform/win32/global_memory.h"
#include "shell/host_handles.h"

namespace {

using kxhost::HandleOp;
using kxhost::HandleProcsVariant;

// Returns true when n is 0. It is used to check that fresh or grown emulated memory is
// zero-filled.
bool AllBytes(const void* p, size_t n, uint8_t v) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) {
    if (b[i] != v) return false;
  }
  return true;
}

class HostHandles : public ::testing::Test {
 protected:
  void SetUp() override { liveBlocks_ = GlobalLiveBlocks(); }
  void TearDown() override {
    // Zero turns off any injected allocation failure before the block count is compared, so a test
    // that armed one and stopped early does not carry it into the next test.
    GlobalFailAllocationAt(0);
    EXPECT_EQ(GlobalLiveBlocks(), liveBlocks_) << "the emulation leaked a global block";
    EXPECT_TRUE(host_.handles.Violations().empty());
  }
  kxhost::Host host_;
  // Declared after host_, so the scope is built from a live host and destroyed before it.
  kxhost::CallScope scope_{host_.Context()};
  int64_t liveBlocks_ = 0;
};

// Pairs one table variant with the usable and newer results HandleProcsAvailable should give for
// it.
struct AvailabilityCase {
  HandleProcsVariant variant;
  int16_t version;  // overrides the variant's version when not 1
  bool usable;
  bool newer;
};

// Only Full at version 1 is usable. Versions 2 and 3 report newer while staying unusable; versions
// 0 and -1 report neither.
TEST_F(HostHandles, OnlyACompleteVersionOneTableIsUsable) {
  const AvailabilityCase cases[] = {
      {HandleProcsVariant::Full, 1, true, false},
      {HandleProcsVariant::Null, 1, false, false},
      {HandleProcsVariant::Version0, 0, false, false},
      {HandleProcsVariant::Full, -1, false, false},
      {HandleProcsVariant::Version2, 2, false, true},
      {HandleProcsVariant::Full, 3, false, true},
      {HandleProcsVariant::Count7, 1, false, false},
      {HandleProcsVariant::NullSetSize, 1, false, false},
      {HandleProcsVariant::NullLock, 1, false, false},
      {HandleProcsVariant::NullUnlock, 1, false, false},
  };
  for (const AvailabilityCase& c : cases) {
    host_.handles.SetVariant(c.variant);
    // Written after SetVariant so that it overrides the version the variant set.
    if (c.version != 1) host_.handles.Table().version = c.version;
    bool newer = false;
    EXPECT_EQ(HandleProcsAvailable(host_.handles.Procs(), &newer), c.usable)
        << int(c.variant) << " v" << c.version;
    EXPECT_EQ(newer, c.newer) << int(c.variant) << " v" << c.version;
    // The overload without the newer flag must agree with the two-argument one.
    EXPECT_EQ(HandleProcsAvailable(host_.handles.Procs()), c.usable);
  }
  // Each of the six procedures the wrappers call is required.
  for (int missing = 0; missing < 6; ++missing) {
    // Each pass starts from a full table and clears exactly one entry, so every procedure is shown
    // to be required on its own.
    host_.handles.SetVariant(HandleProcsVariant::Full);
    HostHandleProcs& t = host_.handles.Table();
    switch (missing) {
      case 0: t.newHandle = nullptr; break;
      case 1: t.dispose = nullptr; break;
      case 2: t.getSize = nullptr; break;
      case 3: t.setSize = nullptr; break;
      case 4: t.lock = nullptr; break;
      case 5: t.unlock = nullptr; break;
    }
    EXPECT_FALSE(HandleProcsAvailable(&t)) << missing;
  }
}

TEST_F(HostHandles, UsableTableIsForwardedTo) {
  const HostHandleProcs* procs = host_.handles.Procs();
  // Sizes travel as int32: the low 32 bits, as a signed number.
  HostHandle h = NewHostHandle(procs, (int64_t(1) << 32) + 24);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(host_.handles.Owns(h));
  // 2^32 + 24 keeps only its low 32 bits when passed as int32, which leaves 24.
  EXPECT_EQ(host_.handles.SizeOf(h), 24);
  EXPECT_EQ(HostHandleSize(procs, h), 24);
  void* p = LockHostHandle(procs, h, 1);
  EXPECT_EQ(p, *h);
  EXPECT_EQ(host_.handles.LockCount(h), 1);
  // The third argument of LockHostHandle reaches the host's lock procedure as moveHigh.
  EXPECT_EQ(host_.handles.Log().back().moveHigh, 1);
  UnlockHostHandle(procs, h);
  EXPECT_EQ(host_.handles.LockCount(h), 0);
  EXPECT_EQ(ResizeHostHandle(procs, h, 40), 0);
  EXPECT_EQ(host_.handles.SizeOf(h), 40);
  EXPECT_NE(ResizeHostHandle(procs, h, -1), 0) << "the host's own answer is passed on";
  DisposeHostHandle(procs, h);
  EXPECT_TRUE(host_.handles.IsDisposed(h));
  EXPECT_EQ(host_.handles.CountCalls(HandleOp::New), 1u);
  // Two calls: the resize to 40 and the rejected resize to -1. A rejected call still counts.
  EXPECT_EQ(host_.handles.CountCalls(HandleOp::SetSize), 2u);
  EXPECT_EQ(host_.handles.CountCalls(HandleOp::Dispose), 1u);
}

class EmulatedHandles : public HostHandles,
                        public ::testing::WithParamInterface<HandleProcsVariant> {};

// Every wrapper must take the emulation for the variant, so the handle is not the host's and the
// host's log stays empty.
TEST_P(EmulatedHandles, UnusableTableTakesTheEmulationForEveryWrapper) {
  host_.handles.SetVariant(GetParam());
  const HostHandleProcs* procs = host_.handles.Procs();
  HostHandle h = NewHostHandle(procs, 72);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(EmulatedMemError, kEmulatedNoError);
  EXPECT_FALSE(host_.handles.Owns(h));
  void* data = *h;
  EXPECT_TRUE(AllBytes(data, 72, 0));
  EXPECT_EQ(LockHostHandle(procs, h, 1), data);
  UnlockHostHandle(procs, h);
  // The emulated data block keeps its single lock through unlock and lock, so the same address
  // comes back each time.
  EXPECT_EQ(LockHostHandle(procs, h, 0), data) << "unlocking moves nothing";
  EXPECT_EQ(GlobalLockCount(GlobalHandle(data)), 1) << "the data stays locked for life";
  // Greater-or-equal, because the emulated size may exceed the size asked for.
  EXPECT_GE(HostHandleSize(procs, h), 72);
  std::memcpy(data, "keep", 4);
  EXPECT_EQ(ResizeHostHandle(procs, h, 200), kEmulatedNoError);
  EXPECT_EQ(std::memcmp(*h, "keep", 4), 0);
  EXPECT_GE(HostHandleSize(procs, h), 200);
  DisposeHostHandle(procs, h);
  EXPECT_EQ(EmulatedMemError, kEmulatedNoError);
  EXPECT_TRUE(host_.handles.Log().empty()) << "nothing reached the host's procedures";
}

// Lists every unusable variant from the availability table. Full at versions -1 and 3 is left out
// because those cases are made by writing the version, not by choosing a variant.
INSTANTIATE_TEST_SUITE_P(Variants, EmulatedHandles,
                         ::testing::Values(HandleProcsVariant::Null, HandleProcsVariant::Version0,
                                           HandleProcsVariant::Version2, HandleProcsVariant::Count7,
                                           HandleProcsVariant::NullSetSize,
                                           HandleProcsVariant::NullLock,
                                           HandleProcsVariant::NullUnlock),
                         [](const auto& info) {
                           // Names each instantiation after its variant.
                           return std::string(kxhost::HandleProcsVariantName(info.param));
                         });

TEST_F(HostHandles, EmulatedHandleIsATaggedRecordInItsOwnLockedBlock) {
  HostHandle h = EmulatedNewHandle(16);
  ASSERT_NE(h, nullptr);
  HGLOBAL record = GlobalHandle(h);
  ASSERT_NE(record, nullptr);
  // The handle points into its own global block of kEmulatedHandleRecordBytes, locked once, with a
  // fixed tag in the four bytes at offset 8.
  EXPECT_EQ(GlobalSize(record), SIZE_T(kEmulatedHandleRecordBytes));
  EXPECT_EQ(GlobalLockCount(record), 1);
  uint32_t tag = 0;
  std::memcpy(&tag, reinterpret_cast<uint8_t*>(h) + 8, 4);
  EXPECT_EQ(tag, 0x464F544Fu);
  EmulatedDisposeHandle(h);
}

TEST_F(HostHandles, EmulatedGrowthKeepsBytesZeroFillsTheRestAndKeepsTheHandle) {
  HostHandle h = EmulatedNewHandle(8);
  std::memcpy(*h, "abcdefgh", 8);
  EmulatedResizeHandle(h, 4096);
  EXPECT_EQ(EmulatedMemError, kEmulatedNoError);
  EXPECT_EQ(std::memcmp(*h, "abcdefgh", 8), 0);
  EXPECT_TRUE(AllBytes(static_cast<uint8_t*>(*h) + 8, 4096 - 8, 0));
  EXPECT_EQ(EmulatedHandleSize(h), 4096);
  // After growth, the data block is still locked exactly once.
  EXPECT_EQ(GlobalLockCount(GlobalHandle(*h)), 1);
  EmulatedDisposeHandle(h);
}

TEST_F(HostHandles, FailedEmulatedResizeReportsItAndKeepsTheDataLocked) {
  // A null table sends every wrapper to the emulation.
  const HostHandleProcs* procs = nullptr;
  HostHandle h = NewHostHandle(procs, 8);
  std::memcpy(*h, "abcdefgh", 8);
  void* before = *h;
  for (int64_t size : {int64_t(64), int64_t(0), int64_t(-1)}) {
    // Only the 64 case arms a failure at the first allocation; sizes 0 and -1 fail without one.
    // Each case must report kEmulatedNoMemory and leave the old block, its bytes and its single
    // lock untouched.
    if (size == 64) GlobalFailAllocationAt(1);
    EXPECT_EQ(ResizeHostHandle(procs, h, size), kEmulatedNoMemory) << size;
    EXPECT_EQ(*h, before);
    EXPECT_EQ(std::memcmp(*h, "abcdefgh", 8), 0);
    EXPECT_EQ(GlobalLockCount(GlobalHandle(before)), 1);
  }
  DisposeHostHandle(procs, h);
}

TEST_F(HostHandles, EmulatedNullHandlesAndMissingDataSetTheirOwnErrors) {
  EmulatedDisposeHandle(nullptr);
  EXPECT_EQ(EmulatedMemError, kEmulatedNilHandle);
  // Reset so the size check shows that it sets the error itself.
  EmulatedMemError = 0;
  EXPECT_EQ(EmulatedHandleSize(nullptr), 0);
  EXPECT_EQ(EmulatedMemError, kEmulatedNilHandle);
  EmulatedResizeHandle(nullptr, 8);
  EXPECT_EQ(EmulatedMemError, kEmulatedNilResize);
  // With no table and a null handle, lock returns null.
  EXPECT_EQ(LockHostHandle(nullptr, nullptr, 1), nullptr);

  HostHandle h = EmulatedNewHandle(8);
  void* data = *h;
  *h = nullptr;
  // With the data pointer cleared, resize reports no memory and size reports a nil handle with 0.
  EmulatedResizeHandle(h, 16);
  EXPECT_EQ(EmulatedMemError, kEmulatedNoMemory);
  EXPECT_EQ(EmulatedHandleSize(h), 0);
  EXPECT_EQ(EmulatedMemError, kEmulatedNilHandle);
  *h = data;
  // The data pointer is restored first, so that disposal frees the block and TearDown's count
  // matches.
  EmulatedDisposeHandle(h);
}

TEST_F(HostHandles, EmulatedNewHandleThatFailsLeavesNoBlockBehind) {
  // Whichever of the handle's two allocations (record and data) fails, the block already made must
  // be released.
  for (int64_t failing : {1, 2}) {
    GlobalFailAllocationAt(failing);
    EmulatedMemError = 0;
    EXPECT_EQ(EmulatedNewHandle(32), nullptr) << failing;
    EXPECT_EQ(EmulatedMemError, kEmulatedNoMemory);
    EXPECT_EQ(GlobalLiveBlocks(), liveBlocks_) << failing;
  }
  // A zero-byte data block is created discarded and cannot be locked.
  EXPECT_EQ(NewHostHandle(nullptr, 0), nullptr);
  EXPECT_EQ(EmulatedMemError, kEmulatedNoMemory);
  // A negative size also fails without leaving a block.
  EXPECT_EQ(EmulatedNewHandle(-4), nullptr);
  EXPECT_EQ(GlobalLiveBlocks(), liveBlocks_);
}

TEST_F(HostHandles, EmulatedDuplicateAndPointers) {
  HostHandle h = EmulatedNewHandle(6);
  std::memcpy(*h, "abcdef", 6);
  // The copy gets its own data block holding the same six bytes.
  HostHandle copy = EmulatedDuplicateHandle(h);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(*copy, *h);
  EXPECT_EQ(std::memcmp(*copy, "abcdef", 6), 0);
  EXPECT_EQ(EmulatedPointerSize(*copy), 6);
  EmulatedDisposeHandle(copy);
  EmulatedDisposeHandle(h);

  // Set so the last check can show that the pointer routines never wrote to it.
  EmulatedMemError = 77;
  void* p = EmulatedNewPointer(10);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllBytes(p, 10, 0));
  EXPECT_EQ(EmulatedPointerSize(p), 10);
  // For an emulated pointer, EmulatedGlobalHandle gives the same block as the system's
  // GlobalHandle.
  EXPECT_EQ(EmulatedGlobalHandle(p), GlobalHandle(p));
  EmulatedDisposePointer(p);
  EXPECT_EQ(EmulatedNewPointer(0), nullptr);
  EXPECT_EQ(EmulatedMemError, 77) << "the pointer routines leave the error word alone";
}

}  // namespace
