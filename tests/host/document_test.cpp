/*
 * Checks the host's document at 8, 16 and 32 bits: how SetSample stores or clamps a value at each
 * depth, the bounds of its image planes, the layer mask created on demand outside the plane count,
 * and the constructor's refusal of a depth or plane count it does not support.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "host/document.h"

namespace {

using kxhost::Document;

TEST(Document, HoldsTheEditorsRangesAndCreatesTheLayerMaskOnDemand) {
  struct Case {
    int32_t depth;
    double stored;  // what SetSample(300.7) keeps
    double max;
  };
  // SetSample(300.7) clamps to 255 at 8 bits, rounds to 301 at 16 bits, where the maximum is
  // 32768, and keeps 300.7 as a float at 32 bits. A new mask is filled with the depth's maximum.
  for (const Case& c : {Case{8, 255, 255}, Case{16, 301, 32768}, Case{32, 300.7f, 1}}) {
    Document d(5, 3, c.depth, 3);
    EXPECT_EQ(d.sampleBytes(), c.depth / 8);
    EXPECT_EQ(d.Sample(2, 4, 2), 0);
    d.SetSample(1, 4, 2, 300.7);
    EXPECT_EQ(d.Sample(1, 4, 2), c.stored) << c.depth;
    d.SetSample(1, 0, 0, -4);
    EXPECT_EQ(d.Sample(1, 0, 0), c.depth == 32 ? -4 : 0);
    EXPECT_FALSE(d.HasPlane(3));
    EXPECT_FALSE(d.HasLayerMask());
    d.EnsureLayerMask();
    ASSERT_TRUE(d.HasLayerMask());
    EXPECT_EQ(d.Sample(Document::kLayerMaskPlane, 3, 1), c.max);
    EXPECT_EQ(d.planes(), 3) << "the mask is not an image plane";
  }
  Document grey(2, 2, 16, 2);
  EXPECT_TRUE(grey.HasPlane(1));
  EXPECT_FALSE(grey.HasPlane(2));
  EXPECT_THROW(grey.PlaneBytes(2), std::out_of_range);
  // A depth of 12 and a count of 5 planes are both refused.
  EXPECT_THROW(Document(2, 2, 12, 3), std::invalid_argument);
  EXPECT_THROW(Document(2, 2, 8, 5), std::invalid_argument);
}

}  // namespace
