/*
 * Tests the plane and byte allocators. Planes get a row step rounded up to 64 bytes and 64-byte
 * alignment, and a refused plane gives nullptr with a step of 0. PrimsFailAllocationAt makes one
 * counted allocation fail, and every test that sets it clears it again with 0. Inside a
 * PrimsRunMemory scope, freed large blocks are pooled and can serve later requests until the last
 * open scope ends. PrimsLiveAllocations and PrimsPooledBytes are read before and after to show
 * nothing is leaked or kept.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/prims/memory.h"

namespace {

// An expectedStep of 0 means the allocation must be refused. Example: 17 pixels of 4 bytes is 68
// bytes, rounded up to 128.
struct AllocCase {
  int32_t width, height, bytesPerPixel, expectedStep;
};

class PlaneAllocatorTest : public ::testing::TestWithParam<AllocCase> {};

// Any bytesPerPixel other than 1, 2 or 4 (the cases use 12) goes to the three-channel float
// allocator, so 6 pixels need 72 bytes and get a step of 128.
void* Alloc(int32_t bpp, int32_t w, int32_t h, int32_t* step) {
  switch (bpp) {
    case 1: return AllocPlane8u(w, h, step);
    case 2: return AllocPlane16u(w, h, step);
    case 4: return AllocPlane32f(w, h, step);
    default: return AllocPlane32fC3(w, h, step);
  }
}

TEST_P(PlaneAllocatorTest, StepIsRowBytesRoundedUpTo64AndPlaneIsAligned) {
  const AllocCase c = GetParam();
  // Starting at -1 shows that a refused allocation still writes 0 to the step.
  int32_t step = -1;
  void* p = Alloc(c.bytesPerPixel, c.width, c.height, &step);
  EXPECT_EQ(step, c.expectedStep);
  if (c.expectedStep == 0) {
    EXPECT_EQ(p, nullptr);
  } else {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
  }
  // Refused cases pass nullptr here, which FreePlane accepts.
  FreePlane(p);
}

// 16384 pixels of 4 bytes is a 65536-byte step, and 32768 such rows make 2^31 bytes, one past
// INT32_MAX; a width of INT32_MAX overflows the row bytes by itself.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PlaneAllocatorTest,
    ::testing::Values(AllocCase{5, 3, 4, 64}, AllocCase{16, 1, 4, 64}, AllocCase{17, 2, 4, 128},
                      AllocCase{64, 1, 1, 64}, AllocCase{65, 1, 1, 128}, AllocCase{32, 2, 2, 64},
                      AllocCase{33, 2, 2, 128}, AllocCase{6, 1, 12, 128},
                      AllocCase{0, 5, 4, 0}, AllocCase{5, 0, 4, 0}, AllocCase{-1, 5, 1, 0},
                      // step x height just beyond a signed 32-bit byte count
                      AllocCase{16384, 32768, 4, 0}, AllocCase{std::numeric_limits<int32_t>::max(), 1, 4, 0}));

// With the count set to 2, the first allocation succeeds, the second fails and the third succeeds
// again, so only one allocation fails.
TEST(PrimsMemory, InjectedFailureHitsTheKthAllocationOnly) {
  int32_t step = 0;
  PrimsFailAllocationAt(2);
  float* a = AllocPlane32f(4, 4, &step);
  uint8_t* b = AllocBytes(100);
  uint8_t* c = AllocBytes(100);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(c, nullptr);
  FreePlane(a);
  FreeBytes(b);
  FreeBytes(c);
  PrimsFailAllocationAt(0);
}

TEST(PrimsMemory, ByteAllocatorRefusesNonPositiveSizesAndFreesAcceptNull) {
  EXPECT_EQ(AllocBytes(0), nullptr);
  EXPECT_EQ(AllocBytes(-5), nullptr);
  uint8_t* p = AllocBytes(1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
  EXPECT_EQ(FillBytes(7, p, 1), kStsNoErr);
  EXPECT_EQ(p[0], 7);
  EXPECT_EQ(FillBytes(7, nullptr, 1), kStsNullPtrErr);
  EXPECT_EQ(FillBytes(7, p, 0), kStsSizeErr);
  FreeBytes(p);
  FreeBytes(nullptr);
  FreePlane(nullptr);
}

// A 24-megapixel float plane: far beyond the size at which planes are mapped on their own.
constexpr int32_t kLargeWidth = 6000, kLargeHeight = 4000;

// The 6000 by 4000 plane has a step of exactly 24000 bytes, already a multiple of 64, and is large
// enough to be pooled.
TEST(PrimsRunMemory, FreedPlanesServeTheRunAndGoBackWhenItEnds) {
  const int64_t live = PrimsLiveAllocations();
  int32_t step = 0;
  {
    const PrimsRunMemory run;
    float* a = AllocPlane32f(kLargeWidth, kLargeHeight, &step);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(step, kLargeWidth * 4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
    // Index step / 4 * height - 1 = 23999999 is the plane's last float.
    a[0] = 1.0f, a[int64_t(step / 4) * kLargeHeight - 1] = 2.0f;  // every byte is writable
    FreePlane(a);
    EXPECT_EQ(PrimsLiveAllocations(), live);
    EXPECT_GE(PrimsPooledBytes(), int64_t(step) * kLargeHeight);
    // A plane of about the same size takes the freed one; a much smaller one does not.
    float* b = AllocPlane32f(kLargeWidth, kLargeHeight - 16, &step);
    EXPECT_EQ(b, a);
    EXPECT_EQ(PrimsPooledBytes(), 0);
    FreePlane(b);
    // A quarter-height plane does not reuse the pooled block; that block is released first, so the
    // pool is empty afterwards.
    float* c = AllocPlane32f(kLargeWidth, kLargeHeight / 4, &step);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(PrimsPooledBytes(), 0);  // the block that did not fit went back first
    FreePlane(c);
    EXPECT_EQ(PrimsLiveAllocations(), live);
  }
  EXPECT_EQ(PrimsPooledBytes(), 0);
  // Outside a run nothing is kept.
  float* d = AllocPlane32f(kLargeWidth, kLargeHeight, &step);
  ASSERT_NE(d, nullptr);
  FreePlane(d);
  EXPECT_EQ(PrimsPooledBytes(), 0);
  EXPECT_EQ(PrimsLiveAllocations(), live);
}

// Closing the inner run keeps the outer run's pool. A failure injected at 1 hits the very next
// allocation even when a pooled block fits, and it sets the step to 0. The byte allocation of the
// same size then takes the pooled block.
TEST(PrimsRunMemory, InjectedFailureAndNestedRuns) {
  const int64_t live = PrimsLiveAllocations();
  int32_t step = 0;
  {
    const PrimsRunMemory outer;
    FreePlane(AllocPlane32f(kLargeWidth, kLargeHeight, &step));
    {
      const PrimsRunMemory inner;
      // A pooled block that would fit does not hide the injected failure.
      PrimsFailAllocationAt(1);
      EXPECT_EQ(AllocPlane32f(kLargeWidth, kLargeHeight, &step), nullptr);
      EXPECT_EQ(step, 0);
      PrimsFailAllocationAt(0);
    }
    EXPECT_GT(PrimsPooledBytes(), 0);  // the outer run is still open
    uint8_t* bytes = AllocBytes(kLargeWidth * kLargeHeight * 4);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(PrimsPooledBytes(), 0);
    FreeBytes(bytes);
  }
  EXPECT_EQ(PrimsPooledBytes(), 0);
  EXPECT_EQ(PrimsLiveAllocations(), live);
}

}  // namespace
