#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/prims/memory.h"

namespace {

struct AllocCase {
  int32_t width, height, bytesPerPixel, expectedStep;
};

class PlaneAllocatorTest : public ::testing::TestWithParam<AllocCase> {};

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
  int32_t step = -1;
  void* p = Alloc(c.bytesPerPixel, c.width, c.height, &step);
  EXPECT_EQ(step, c.expectedStep);
  if (c.expectedStep == 0) {
    EXPECT_EQ(p, nullptr);
  } else {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
  }
  FreePlane(p);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PlaneAllocatorTest,
    ::testing::Values(AllocCase{5, 3, 4, 64}, AllocCase{16, 1, 4, 64}, AllocCase{17, 2, 4, 128},
                      AllocCase{64, 1, 1, 64}, AllocCase{65, 1, 1, 128}, AllocCase{32, 2, 2, 64},
                      AllocCase{33, 2, 2, 128}, AllocCase{6, 1, 12, 128},
                      AllocCase{0, 5, 4, 0}, AllocCase{5, 0, 4, 0}, AllocCase{-1, 5, 1, 0},
                      // step x height just beyond a signed 32-bit byte count
                      AllocCase{16384, 32768, 4, 0}, AllocCase{std::numeric_limits<int32_t>::max(), 1, 4, 0}));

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

}  // namespace
