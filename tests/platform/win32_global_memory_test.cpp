/*
 * Tests the global memory block functions: allocation with and without zero fill, lock counting,
 * finding the handle from a locked pointer, resizing, and the refusal of handles the allocator
 * never issued. The fixture records GlobalLiveBlocks before each test and expects the same count
 * afterwards, so every test has to free what it allocates. TearDown also calls
 * GlobalFailAllocationAt(0), so a failure injected in one test does not stay in effect for the
 * next.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32/global_memory.h"

namespace {

// Moveable and zero-filled: the flags most tests allocate with.
constexpr UINT kFlags = GMEM_MOVEABLE | GMEM_ZEROINIT;

// True when all n bytes at p equal v, and so also true for n of 0.
bool AllBytes(const void* p, size_t n, uint8_t v) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) {
    if (b[i] != v) return false;
  }
  return true;
}

class GlobalMemory : public ::testing::Test {
 protected:
  void SetUp() override { live_ = GlobalLiveBlocks(); }
  void TearDown() override {
    GlobalFailAllocationAt(0);
    EXPECT_EQ(GlobalLiveBlocks(), live_) << "a test leaked a block";
  }
  int64_t live_ = 0;
};

TEST_F(GlobalMemory, ZeroInitialisedBlockLocksToItsBytesAndIsFoundAgainFromThem) {
  HGLOBAL h = GlobalAlloc(kFlags, 72);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 72u);
  void* p = GlobalLock(h);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllBytes(p, 72, 0));
  EXPECT_EQ(GlobalLock(h), p) << "locking twice must not move the bytes";
  EXPECT_EQ(GlobalLockCount(h), 2);
  EXPECT_EQ(GlobalHandle(p), h);
  // Only the block's first byte maps back to its handle; an address inside the block gives null.
  EXPECT_EQ(GlobalHandle(static_cast<uint8_t*>(p) + 1), nullptr);
  EXPECT_TRUE(GlobalUnlock(h));
  // Unlock returns true while the block stays locked: going from 2 to 1 gives true, 1 to 0 gives
  // false, and at 0 the count stays 0.
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_FALSE(GlobalUnlock(h)) << "unlocking an unlocked block leaves it unlocked";
  EXPECT_EQ(GlobalLockCount(h), 0);
  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(GlobalHandle(p), nullptr);
  // A freed handle reports a lock count of -1, unlike a live unlocked block's 0.
  EXPECT_EQ(GlobalLockCount(h), -1);
}

TEST_F(GlobalMemory, WithoutZeroInitTheBytesAreNotZero) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
  void* p = GlobalLock(h);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(AllBytes(p, 16, 0));
  GlobalFree(h);
}

TEST_F(GlobalMemory, EmptyBlockIsCreatedDiscardedAndCannotBeLocked) {
  // A zero-size request still returns a handle, but the block has no bytes to lock.
  HGLOBAL h = GlobalAlloc(kFlags, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalHandle(nullptr), nullptr);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST_F(GlobalMemory, UnknownBlocksAreRefused) {
  int unrelated = 0;
  HGLOBAL stranger = &unrelated;
  EXPECT_EQ(GlobalLock(stranger), nullptr);
  EXPECT_EQ(GlobalSize(stranger), 0u);
  EXPECT_FALSE(GlobalUnlock(stranger));
  EXPECT_EQ(GlobalHandle(&unrelated), nullptr);
  EXPECT_EQ(GlobalReAlloc(stranger, 8, kFlags), nullptr);
  // GlobalFree returns null on success and hands back a handle it could not free.
  EXPECT_EQ(GlobalFree(stranger), stranger);
  EXPECT_EQ(GlobalLock(nullptr), nullptr);
}

TEST_F(GlobalMemory, SignExtendedNegativeSizeFailsLikeAnAllocation) {
  // Widening -5 to SIZE_T gives a huge size, and that request must fail with null.
  EXPECT_EQ(GlobalAlloc(kFlags, SIZE_T(int64_t(-5))), nullptr);
}

TEST_F(GlobalMemory, ReAllocKeepsTheBytesZeroFillsGrowthAndMovesThem) {
  HGLOBAL h = GlobalAlloc(kFlags, 5);
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  std::memcpy(p, "abcde", 5);
  GlobalUnlock(h);
  // The handle stays the same but the storage moves: the old pointer no longer maps back, the
  // first five bytes carry over, and the 35 added bytes are zero.
  ASSERT_EQ(GlobalReAlloc(h, 40, kFlags), h);
  auto* q = static_cast<uint8_t*>(GlobalLock(h));
  EXPECT_NE(q, p);
  EXPECT_EQ(GlobalHandle(q), h);
  EXPECT_EQ(GlobalHandle(p), nullptr);
  EXPECT_EQ(std::memcmp(q, "abcde", 5), 0);
  EXPECT_TRUE(AllBytes(q + 5, 35, 0));
  EXPECT_EQ(GlobalSize(h), 40u);
  // Shrinking to 3 keeps the first three bytes.
  ASSERT_EQ(GlobalReAlloc(h, 3, kFlags), h);
  EXPECT_EQ(std::memcmp(GlobalLock(h), "abc", 3), 0);
  EXPECT_EQ(GlobalSize(h), 3u);
  GlobalFree(h);
}

TEST_F(GlobalMemory, FailedReAllocLeavesTheBlockAsItWas) {
  HGLOBAL h = GlobalAlloc(kFlags, 8);
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  std::memcpy(p, "12345678", 8);
  // Size 0, a sign-extended -1, and 64 bytes with the next allocation made to fail are each
  // refused, and the block keeps its size, address, lock count and contents.
  for (SIZE_T size : {SIZE_T(0), SIZE_T(int64_t(-1)), SIZE_T(64)}) {
    if (size == 64) GlobalFailAllocationAt(1);
    EXPECT_EQ(GlobalReAlloc(h, size, kFlags), nullptr) << size;
    EXPECT_EQ(GlobalSize(h), 8u);
    EXPECT_EQ(GlobalHandle(p), h);
    EXPECT_EQ(GlobalLockCount(h), 1);
    EXPECT_EQ(std::memcmp(p, "12345678", 8), 0);
  }
  GlobalFree(h);
}

TEST_F(GlobalMemory, InjectedFailureHitsTheKthAllocationOnly) {
  // Counting starts at this call: the second allocation after it fails, while the first and third
  // succeed.
  GlobalFailAllocationAt(2);
  HGLOBAL a = GlobalAlloc(kFlags, 4);
  HGLOBAL b = GlobalAlloc(kFlags, 4);
  HGLOBAL c = GlobalAlloc(kFlags, 4);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(c, nullptr);
  GlobalFree(a);
  GlobalFree(c);
}

}  // namespace
