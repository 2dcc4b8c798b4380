/*
 * Tests pin down how KxImage allocates, views, moves, adopts and releases its float planes. The
 * fixture records the library's live-allocation count before each case and checks after it that
 * the count is unchanged, so any plane left behind fails the case. Cases that call
 * PrimsFailAllocationAt(k) make the k-th allocation fail, and they check that construction or
 * Allocate throws NO_MEMORY_ERROR and rolls back completely.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "image/KxImage.h"
#include "platform/prims/memory.h"

namespace {

// Counts what a test leaves allocated; checked at the end of each case.
class KxImageTest : public ::testing::Test {
 protected:
  void SetUp() override { live_ = PrimsLiveAllocations(); }
  void TearDown() override {
    // Resets failure injection to 0, as the cases below do, so any failure still armed cannot
    // affect the count or the next case.
    PrimsFailAllocationAt(0);
    EXPECT_EQ(PrimsLiveAllocations(), live_);
  }
  int64_t live_ = 0;
};

TEST_F(KxImageTest, DefaultIsEmptyAndOwning) {
  KxImage img;
  EXPECT_EQ(img.ChannelCount(), 0);
  EXPECT_EQ(img.planes, nullptr);
  EXPECT_EQ(img.steps, nullptr);
  EXPECT_EQ(img.ownership, KindOwned);
}

// A 5-float row is 20 bytes, which rounds up to a 64-byte step, so StepInFloats is 64 / 4 = 16;
// each of the two planes is a separate allocation.
TEST_F(KxImageTest, SizedImageHasAlignedPlanesWithRowStepRoundedTo64) {
  KxImage img(5, 3, 2);
  ASSERT_EQ(img.ChannelCount(), 2);
  EXPECT_EQ(img.Width(), 5);
  EXPECT_EQ(img.Height(), 3);
  EXPECT_EQ(img.ownership, KindOwned);
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(img.steps[c], 64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(img.planes[c]) % 64, 0u);
  }
  EXPECT_NE(img.planes[0], img.planes[1]);
  EXPECT_EQ(img.StepInFloats(), 16);
  EXPECT_EQ(PrimsLiveAllocations() - live_, 2);
}

// Zero or negative sides are reported as NO_MEMORY_ERROR, not as a separate argument error.
TEST_F(KxImageTest, SizeNotPositiveThrowsNoMemory) {
  EXPECT_THROW(KxImage(0, 10, 1), NO_MEMORY_ERROR);
  EXPECT_THROW(KxImage(10, 0, 1), NO_MEMORY_ERROR);
  EXPECT_THROW(KxImage(PlaneSize{-1, 3}, 2), NO_MEMORY_ERROR);
}

// With zero channels the requested 10 x 10 is not kept: CopyFrom gives the image the source's 7 x
// 4 x 3.
TEST_F(KxImageTest, ZeroChannelsIsEmptyAndTakesItsSourceShapeOnFirstWrite) {
  KxImage src(7, 4, 3);
  KxImage img(10, 10, 0);
  EXPECT_TRUE(img.IsEmpty());
  img.CopyFrom(src);
  EXPECT_EQ(img.ChannelCount(), 3);
  EXPECT_EQ(img.Width(), 7);
  EXPECT_EQ(img.Height(), 4);
}

TEST_F(KxImageTest, ExternalBufferPlanesLieBackToBackAndStayTheCallers) {
  std::vector<float> buffer(4 * 2 * 3, 1.5f);
  {
    // The 24 floats split into three 4 x 2 planes, each starting 8 floats after the previous one,
    // with an unrounded 16-byte step (4 floats).
    KxImage img(buffer.data(), PlaneSize{4, 2}, 3);
    EXPECT_EQ(img.ownership, KindExternal);
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(img.planes[c], buffer.data() + 8 * c);
      EXPECT_EQ(img.steps[c], 16);
    }
    // Index 7 is row 1, column 3, which PixelAt reads as (2, 3, 1); in the buffer it is 2 x 8 + 7
    // = 23.
    img.planes[2][7] = 9.0f;
    EXPECT_EQ(img.PixelAt(2, 3, 1), 9.0f);
  }
  EXPECT_EQ(buffer[23], 9.0f);  // still ours, still readable
}

TEST_F(KxImageTest, MoveTakesThePlanesAndLeavesTheSourceEmpty) {
  KxImage a(6, 2, 2);
  float* p0 = a.planes[0];
  KxImage b(std::move(a));
  EXPECT_EQ(b.planes[0], p0);
  EXPECT_EQ(b.ChannelCount(), 2);
  EXPECT_EQ(a.ChannelCount(), 0);
  EXPECT_EQ(a.planes, nullptr);
  EXPECT_EQ(a.steps, nullptr);
  EXPECT_EQ(a.ownership, KindOwned);

  KxImage c(3, 3, 1);
  c = std::move(b);  // c's own plane is released, b's taken
  EXPECT_EQ(c.planes[0], p0);
  // c's 3 x 3 plane has been freed, so only a's original two planes, now held by c, are still
  // live.
  EXPECT_EQ(PrimsLiveAllocations() - live_, 2);
  static_assert(!std::is_copy_constructible_v<KxImage>);
  static_assert(!std::is_copy_assignable_v<KxImage>);
}

TEST_F(KxImageTest, AdoptPlanesTakesOverAndLeavesTheSourceEmpty) {
  KxImage self(4, 4, 2);
  float* p = self.planes[1];
  self.AdoptPlanes(self);
  EXPECT_EQ(self.planes[1], p);
  EXPECT_EQ(self.ChannelCount(), 2);

  KxImage source(8, 2, 2);
  float* s0 = source.planes[0];
  // Constructing from a non-const image adopts its planes instead of copying them, and leaves the
  // source empty.
  KxImage adopted(source);
  EXPECT_EQ(adopted.planes[0], s0);
  EXPECT_EQ(adopted.Width(), 8);
  EXPECT_TRUE(source.IsEmpty());

  // Same channel count: this image keeps its arrays, so its channel views see the new planes.
  KxImage other(8, 2, 2);
  float* o1 = other.planes[1];
  KxImage view = self.ChannelView(1);
  self.AdoptPlanes(other);
  EXPECT_EQ(view.planes[0], o1);
  EXPECT_EQ(self.Width(), 8);
  EXPECT_TRUE(other.IsEmpty());
  // self's original two planes have been released, so the live planes are adopted's two and the
  // two self took from other; the channel view adds none.
  EXPECT_EQ(PrimsLiveAllocations() - live_, 4);
}

TEST_F(KxImageTest, AllocateBothLikeFillsOnlyEmptyImages) {
  KxImage ref(9, 5, 3);
  KxImage a;
  KxImage b(2, 2, 1);
  float* bp = b.planes[0];
  // Only a, which is empty, gets ref's shape; b already holds a plane and keeps it.
  a.AllocateBothLike(ref, b);
  EXPECT_EQ(a.ChannelCount(), 3);
  EXPECT_EQ(a.Width(), 9);
  EXPECT_EQ(b.planes[0], bp);
  EXPECT_EQ(b.Width(), 2);
}

// Every plane of every shape fails in turn: the constructor throws and nothing is left.
TEST_F(KxImageTest, AllocationFailureAtAnyPlaneLeaksNothing) {
  for (int channels = 1; channels <= 4; ++channels) {
    for (int k = 1; k <= channels; ++k) {
      PrimsFailAllocationAt(k);
      EXPECT_THROW(KxImage(33, 7, channels), NO_MEMORY_ERROR) << channels << " " << k;
      EXPECT_EQ(PrimsLiveAllocations(), live_);

      KxImage empty;
      PrimsFailAllocationAt(k);
      // When Allocate fails, the image must also be left empty, with null planes.
      EXPECT_THROW(empty.Allocate(PlaneSize{33, 7}, channels), NO_MEMORY_ERROR);
      EXPECT_TRUE(empty.IsEmpty());
      EXPECT_EQ(empty.planes, nullptr);
      EXPECT_EQ(PrimsLiveAllocations(), live_);
    }
  }
}

TEST_F(KxImageTest, FreeAllocatePlanesClearsWhatItAllocatedBeforeThrowing) {
  float* planes[3] = {};
  int32_t steps[3] = {};
  PrimsFailAllocationAt(3);
  // The third plane fails, so the two planes already allocated are freed and every pointer is
  // reset to null.
  EXPECT_THROW(AllocatePlanes(planes, steps, 3, PlaneSize{5, 5}), NO_MEMORY_ERROR);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(planes[i], nullptr);
  AllocatePlanes(planes, steps, 0, PlaneSize{5, 5});  // allocates nothing
}

}  // namespace
