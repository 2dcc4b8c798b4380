/*
 * Tests how Pre and Post move pixels between interleaved host rows and planar float KxImages.
 * Depth code 0 scales by 255, code 1 by 32768, and code 2 passes floats unchanged. Post clamps and
 * truncates on export, and can turn YCbCr back into RGB and blend with a base image by opacity.
 * Strip geometry splits a height into strips and sub-strips, and HostRowAt addresses rows in 64
 * bits. Parameterised cases over depth and plane count check that every row moves once, that
 * nothing outside the rectangles changes and that results do not depend on the thread count.
 * Forced allocation failures must throw and leak nothing.
 */
#include "image/host_transfer.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "host_rows.h"
#include "image/strip_geometry.h"
#include "platform/prims/memory.h"
#include "platform/thread_count_scope.h"

namespace {

using hostrows::BitsOf;
using hostrows::HostRows;

// ---- Geometry ------------------------------------------------------------------------------

TEST(StripGeometry, StripsAndSubStripsForTheStatedHeights) {
  // For one height: the strip count, the rows per strip, the rows each strip really gets and the
  // rows of each sub-strip in it.
  struct Case {
    int32_t height, stripCount, rowsPerStrip;
    std::vector<int32_t> stripRows;
    std::vector<std::vector<int32_t>> subStripRows;
  };
  // These expectations imply kSubStripRows is 10: a 50-row strip is five sub-strips of ten.
  const std::vector<int32_t> ten5(5, 10);
  std::vector<int32_t> ten19(19, 10);
  ten19.push_back(9);
  // Heights below 200 stay one strip, so 199 is nineteen sub-strips of 10 and one of 9. 200 gives
  // four strips of 50. 201 gives four of 51, the last keeping 201 - 153 = 48. Height 0 is one
  // strip with no sub-strips.
  const Case cases[] = {
      {7, 1, 7, {7}, {{7}}},
      {199, 1, 199, {199}, {ten19}},
      {200, 4, 50, {50, 50, 50, 50}, {ten5, ten5, ten5, ten5}},
      {201, 4, 51, {51, 51, 51, 48},
       {{10, 10, 10, 10, 10, 1}, {10, 10, 10, 10, 10, 1}, {10, 10, 10, 10, 10, 1}, {10, 10, 10, 10, 8}}},
      {0, 1, 0, {0}, {{}}},
  };
  for (const Case& c : cases) {
    const StripGeometry g = StripGeometry::For(c.height);
    EXPECT_EQ(g.stripCount, c.stripCount) << c.height;
    EXPECT_EQ(g.rowsPerStrip, c.rowsPerStrip) << c.height;
    for (int32_t i = 0; i < g.stripCount; ++i) {
      const int32_t rows = g.RowsOf(i, c.height);
      EXPECT_EQ(rows, c.stripRows[i]) << c.height << " strip " << i;
      EXPECT_EQ(g.FirstRow(i), i * c.rowsPerStrip);
      const int32_t k = SubStripCount(rows);
      std::vector<int32_t> sub;
      // The last sub-strip takes the remainder: 51 rows make k = 6, and the last gets 51 - 50 = 1.
      for (int32_t j = 0; j < k; ++j) sub.push_back(j == k - 1 ? rows - (k - 1) * kSubStripRows : kSubStripRows);
      EXPECT_EQ(sub, c.subStripRows[i]) << c.height << " strip " << i;
    }
  }
}

TEST(StripGeometry, TheDecidingHeightChoosesTheCountAndTheOtherTheRows) {
  // 200 selects four strips, and the second height's 100 rows are divided among them: 100 / 4 =
  // 25. In the next check, 199 keeps one strip although 400 follows it.
  const StripGeometry g = StripGeometry::For(200, 100);
  EXPECT_EQ(g.stripCount, 4);
  EXPECT_EQ(g.rowsPerStrip, 25);
  EXPECT_EQ(StripGeometry::For(199, 400).stripCount, 1);
}

TEST(HostRowAt, AddressesRowsBeyondTwoGibibytesAtPointerWidth) {
  // The base is never dereferenced. The offset 65536 x 40000 = 2,621,440,000 exceeds the int32
  // range, so the address must be computed at pointer width.
  uint8_t* base = reinterpret_cast<uint8_t*>(uintptr_t(1) << 40);
  EXPECT_EQ(HostRowAt(base, 65536, 40000) - base, int64_t(65536) * 40000);
  EXPECT_EQ(HostRowAt(base, 30000, int64_t(51) * 3) - base, 30000 * 153);
}

// ---- Values --------------------------------------------------------------------------------

enum Direction { kIn, kOut };

TEST(HostTransfer, ScalingAndConversionOfTheStatedSamples) {
  struct Case {
    int32_t depth;
    Direction dir;
    float from, to;
  };
  // At 8 bits, 0.5 x 255 = 127.5 is truncated to 127, 1.2 clamps to 255 and -0.2 to 0. At 16 bits
  // the ceiling is 32768 itself. Floats leave unchanged, even outside 0..1.
  const Case cases[] = {
      {0, kIn, 255.0f, 1.0f},      {0, kIn, 0.0f, 0.0f},        {0, kOut, 1.0f, 255.0f},
      {0, kOut, 0.5f, 127.0f},     {0, kOut, 1.2f, 255.0f},     {0, kOut, -0.2f, 0.0f},
      {1, kIn, 32768.0f, 1.0f},    {1, kIn, 16384.0f, 0.5f},    {1, kOut, 1.0f, 32768.0f},
      {1, kOut, 0.5f, 16384.0f},   {1, kOut, 1.2f, 32768.0f},   {1, kOut, 2.5f, 32768.0f},
      {1, kOut, -0.2f, 0.0f},      {2, kOut, 1.7f, 1.7f},       {2, kOut, -0.3f, -0.3f},
  };
  for (const Case& c : cases) {
    for (int32_t planes : {1, 3}) {
      HostRows host(5, 3, planes, c.depth);
      KxImage image(5, 3, planes);
      if (c.dir == kIn) {
        for (int32_t y = 0; y < 3; ++y)
          for (int32_t x = 0; x < 5; ++x)
            for (int32_t s = 0; s < planes; ++s) host.Set(x, y, s, c.from);
        const HostBufferDesc d = host.InDesc();
        Pre(image, &d);
        for (int32_t s = 0; s < planes; ++s)
          for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x) ASSERT_EQ(image.Row(s, y)[x], c.to) << c.depth << " " << c.from;
      } else {
        hostrows::FillPlanes(image, c.from);
        const HostBufferDesc d = host.OutDesc();
        // Opacity 0 with a blend flag of 0 is a plain export; a fourth argument of 1 would request
        // the YCbCr to RGB conversion tested further down.
        Post(image, image, 0.0f, 0, &d, 0);
        for (int32_t y = 0; y < 3; ++y)
          for (int32_t x = 0; x < 5; ++x)
            for (int32_t s = 0; s < planes; ++s) ASSERT_EQ(host.Get(x, y, s), c.to) << c.depth << " " << c.from;
        // The row padding and the guard zones must still hold kSentinel after the export.
        EXPECT_TRUE(host.OutsideUntouched());
      }
    }
  }
}

TEST(HostTransfer, FloatSamplesTravelBitForBit) {
  // Pixels cycle through these patterns by (x + s + y) mod 6, so neighbouring samples and planes
  // differ. Both import and export must keep every bit.
  const uint32_t patterns[] = {0x80000000u, 0x00000001u, 0x7FC12345u, 0xFF800000u, 0x3F800001u, 0xC2F00000u};
  HostRows in(6, 2, 3, 2), out(6, 2, 3, 2);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 6; ++x)
      for (int32_t s = 0; s < 3; ++s) in.SetBits(x, y, s, patterns[(x + s + y) % 6]);
  KxImage image(6, 2, 3);
  const HostBufferDesc di = in.InDesc(), dout = out.OutDesc();
  Pre(image, &di);
  Post(image, image, 0.0f, 0, &dout, 0);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 6; ++x)
      for (int32_t s = 0; s < 3; ++s) {
        ASSERT_EQ(BitsOf(image.Row(s, y)[x]), in.Bits(x, y, s));
        ASSERT_EQ(out.Bits(x, y, s), in.Bits(x, y, s));
      }
}

TEST(HostTransfer, PostBlendsOnlyWhenAskedAndBelowFullOpacity) {
  const float results[] = {-0.5f, 0.3f, 1.5f, 0.9f};
  const float bases[] = {0.2f, 0.8f, 0.4f, 1.0f};
  struct Case {
    float opacity;
    uint8_t blendFlag;
    bool blends;
  };
  // Only flag 1 with opacity below 1 blends. Opacity 1, flag 2 and flag 0 all write the result
  // unchanged and leave the base alone.
  for (const Case& c : {Case{0.25f, 1, true}, Case{1.0f, 1, false}, Case{0.25f, 2, false}, Case{0.0f, 0, false}}) {
    HostRows host(4, 1, 1, 2);
    KxImage result(4, 1, 1), base(4, 1, 1);
    for (int32_t x = 0; x < 4; ++x) {
      result.Row(0, 0)[x] = results[x];
      base.Row(0, 0)[x] = bases[x];
    }
    const HostBufferDesc d = host.OutDesc();
    Post(result, base, c.opacity, 0, &d, c.blendFlag);
    for (int32_t x = 0; x < 4; ++x) {
      // When blending, the result is clamped to 0..1, scaled by opacity and added to base x (1 -
      // opacity), and the base keeps that weighted value. For x = 0: -0.5 clamps to 0, and 0.2 x
      // 0.75 = 0.15 is written.
      const float clamped = std::fmin(std::fmax(results[x], 0.0f), 1.0f);
      const float weighted = bases[x] * (1.0f - c.opacity);
      EXPECT_EQ(host.Get(x, 0, 0), c.blends ? clamped * c.opacity + weighted : results[x]) << c.opacity;
      EXPECT_EQ(base.Row(0, 0)[x], c.blends ? weighted : bases[x]);
    }
  }
}

TEST(HostTransfer, PostTurnsYCbCrBackIntoRgbBeforeTheBlend) {
  // (Y, Cb, Cr) = (0.5, 0, 0) is grey 0.5; (0.5, 0.1, -0.1) gives, by the back twist's rows
  // (1, -0.0009, 1.4017), (1, -0.3437, -0.7142), (1, 1.7722, 0.001):
  // R = 0.5 - 0.00009 - 0.14017, G = 0.5 - 0.03437 + 0.07142, B = 0.5 + 0.17722 - 0.0001.
  const float ycc[2][3] = {{0.5f, 0.0f, 0.0f}, {0.5f, 0.1f, -0.1f}};
  const float rgbOf[2][3] = {{0.5f, 0.5f, 0.5f}, {0.35974f, 0.53705f, 0.67712f}};
  for (uint8_t blendFlag : {0, 1}) {
    HostRows host(2, 1, 3, 2);
    KxImage result(2, 1, 3), base(2, 1, 3);
    for (int32_t x = 0; x < 2; ++x)
      for (int32_t c = 0; c < 3; ++c) {
        result.Row(c, 0)[x] = ycc[x][c];
        base.Row(c, 0)[x] = 0.8f;
      }
    const HostBufferDesc d = host.OutDesc();
    Post(result, base, 0.5f, 1, &d, blendFlag);
    for (int32_t x = 0; x < 2; ++x)
      for (int32_t c = 0; c < 3; ++c) {
        const float rgb = rgbOf[x][c];
        // The blend clamps the converted RGB and mixes it half and half with the base of 0.8.
        // Without it the converted value is written as is.
        const float want = blendFlag ? std::fmin(std::fmax(rgb, 0.0f), 1.0f) * 0.5f + 0.8f * 0.5f : rgb;
        EXPECT_NEAR(host.Get(x, 0, c), want, 1e-6) << int(blendFlag) << " pixel " << x << " plane " << c;
      }
    if (!blendFlag) {
      EXPECT_EQ(host.Get(0, 0, 0), 0.5f);
    }
  }
  // At 8 bits the grey pixel is written as 127 in every sample.
  HostRows host8(1, 1, 3, 0);
  KxImage grey(1, 1, 3);
  for (int32_t c = 0; c < 3; ++c) grey.Row(c, 0)[0] = ycc[0][c];
  const HostBufferDesc d8 = host8.OutDesc();
  // Grey 0.5 times 255 is 127.5, truncated to 127 in each sample.
  Post(grey, grey, 0.0f, 1, &d8, 0);
  for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(host8.Get(0, 0, c), 127.0f);
}

// ---- Every row once, nothing outside -------------------------------------------------------

struct Layout {
  int32_t depth, planes;
};

class HostTransferLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(HostTransferLayout, EveryRowMovesOnceAndNothingOutsideIsTouched) {
  const Layout l = GetParam();
  // The heights sit either side of the 200-row strip threshold, and width 1 is the narrowest row.
  for (int32_t height : {7, 199, 200, 201}) {
    for (int32_t width : {1, 13, 37}) {
      HostRows in(width, height, l.planes, l.depth);
      in.FillPattern(uint32_t(height * 100 + width));
      const std::vector<uint8_t> inBefore = in.Bytes();
      // Sentinel NaNs fill the planes' padding so that any write past the width shows.
      KxImage image = hostrows::SentinelImage(width, height, l.planes);
      const HostBufferDesc di = in.InDesc();
      Pre(image, &di);
      // Pre must leave the input rows byte for byte as they were.
      EXPECT_EQ(in.Bytes(), inBefore);
      EXPECT_TRUE(hostrows::PlanePaddingUntouched(image));
      for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
          for (int32_t s = 0; s < l.planes; ++s)
            ASSERT_EQ(BitsOf(image.Row(s, y)[x]), BitsOf(hostrows::RefImport(in.Get(x, y, s), l.depth)))
                << width << "x" << height << " (" << x << "," << y << ") plane " << s;

      // Back out, through values a little outside the host range on purpose.
      for (int32_t s = 0; s < l.planes; ++s)
        for (int32_t y = 0; y < height; ++y)
          for (int32_t x = 0; x < width; ++x) image.Row(s, y)[x] = image.Row(s, y)[x] * 1.1f - 0.02f;
      // A snapshot is taken before Post, so the reference stays fixed even if Post changes the
      // image it was given.
      KxImage expected(width, height, l.planes);
      for (int32_t s = 0; s < l.planes; ++s)
        for (int32_t y = 0; y < height; ++y) std::memcpy(expected.Row(s, y), image.Row(s, y), size_t(width) * 4);
      HostRows out(width, height, l.planes, l.depth);
      const HostBufferDesc dout = out.OutDesc();
      Post(image, image, 0.0f, 0, &dout, 0);
      EXPECT_TRUE(out.OutsideUntouched()) << width << "x" << height;
      for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
          for (int32_t s = 0; s < l.planes; ++s)
            ASSERT_EQ(out.Get(x, y, s), hostrows::RefExport(expected.Row(s, y)[x], l.depth))
                << width << "x" << height << " (" << x << "," << y << ") plane " << s;
    }
  }
}

TEST_P(HostTransferLayout, AViewWithOffsetsReceivesExactlyItsRectangle) {
  const Layout l = GetParam();
  KxImage parent = hostrows::SentinelImage(50, 230, l.planes);
  // The view starts at column 3, row 7 and is 41 x 210, so it covers columns 3..43 and rows 7..216
  // of the parent.
  KxImage view = parent.RegionView(3, 7, 41, 210);
  HostRows in(41, 210, l.planes, l.depth);
  in.FillPattern(11);
  const HostBufferDesc d = in.InDesc();
  Pre(view, &d);
  for (int32_t s = 0; s < l.planes; ++s)
    for (int32_t y = 0; y < 230; ++y)
      for (int32_t x = 0; x < 50; ++x) {
        const bool inside = x >= 3 && x < 44 && y >= 7 && y < 217;
        const uint32_t got = BitsOf(parent.Row(s, y)[x]);
        if (inside) {
          ASSERT_EQ(got, BitsOf(hostrows::RefImport(in.Get(x - 3, y - 7, s), l.depth)));
        } else {
          ASSERT_EQ(got, hostrows::SentinelBits()) << x << "," << y;
        }
      }
}

TEST_P(HostTransferLayout, ResultsDoNotDependOnTheThreadCount) {
  const Layout l = GetParam();
  HostRows in(29, 233, l.planes, l.depth);
  in.FillPattern(5);
  std::vector<std::vector<uint8_t>> outputs;
  for (int threads : {1, 2, 8}) {
    // The scope fixes the thread count for this iteration. The whole host buffer, padding and
    // guards included, is then compared across 1, 2 and 8 threads.
    ThreadCountScope threadCount(threads);
    KxImage image(29, 233, l.planes), base(29, 233, l.planes);
    const HostBufferDesc di = in.InDesc();
    Pre(image, &di);
    Pre(base, &di);
    // The base is halved so that the blend with opacity 0.6 reads values different from the
    // result.
    base.MultiplyByConstant(0.5f);
    HostRows out(29, 233, l.planes, l.depth);
    const HostBufferDesc dout = out.OutDesc();
    Post(image, base, 0.6f, 0, &dout, 1);
    outputs.push_back(out.Bytes());
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_EQ(outputs[0], outputs[2]);
}

// For example depth 1 with three planes is named "16u_3planes".
std::string LayoutName(const ::testing::TestParamInfo<Layout>& i) {
  const char* depths[] = {"8u", "16u", "32f"};
  return std::string(depths[i.param.depth]) + "_" + std::to_string(i.param.planes) + "planes";
}

INSTANTIATE_TEST_SUITE_P(DepthsAndPlanes, HostTransferLayout,
                         ::testing::Values(Layout{0, 1}, Layout{0, 3}, Layout{1, 1}, Layout{1, 3},
                                           Layout{2, 1}, Layout{2, 3}),
                         LayoutName);

// ---- What the transfer leaves alone ---------------------------------------------------------

TEST(HostTransfer, TwoPlanesAnUnknownDepthAndZeroRowsChangeNothing) {
  // Three cases must write nothing: a two-plane image, an unknown depth code 3 and an image with
  // zero rows.
  HostRows in(8, 3, 3, 0), out(8, 3, 3, 0);
  in.FillPattern(3);
  {
    KxImage two = hostrows::SentinelImage(8, 3, 2);
    HostBufferDesc d = in.InDesc();
    Pre(two, &d);
    for (int32_t s = 0; s < 2; ++s) EXPECT_EQ(BitsOf(two.Row(s, 1)[4]), hostrows::SentinelBits());
    HostBufferDesc o = out.OutDesc();
    Post(two, two, 0.0f, 0, &o, 0);
    EXPECT_EQ(BitsOf(two.Row(0, 1)[4]), hostrows::SentinelBits());
  }
  {
    KxImage three = hostrows::SentinelImage(8, 3, 3);
    HostBufferDesc d = in.InDesc();
    d.depthCode = 3;
    Pre(three, &d);
    EXPECT_EQ(BitsOf(three.Row(2, 2)[7]), hostrows::SentinelBits());
    HostBufferDesc o = out.OutDesc();
    o.depthCode = 3;
    Post(three, three, 0.0f, 0, &o, 0);
  }
  {
    float unused[4] = {};
    // The image wraps a small external buffer with height 0, so there are no rows to move.
    KxImage empty(unused, PlaneSize{8, 0}, 3);
    HostBufferDesc d = in.InDesc();
    Pre(empty, &d);
    HostBufferDesc o = out.OutDesc();
    Post(empty, empty, 0.0f, 0, &o, 0);
  }
  EXPECT_TRUE(out.OutsideUntouched());
  // Sample 0 of each output row still holds the sentinel byte, so no export reached the host.
  for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(out.Bits(0, y, 0), hostrows::kSentinel);
}

// ---- Memory that cannot be had ---------------------------------------------------------------

TEST(HostTransfer, AFailedTemporaryThrowsOnTheCallingThreadAndLeaksNothing) {
  // Integer depths with three planes use temporaries. 230 rows make four strips with three
  // temporaries each, so allocations 1 to 12 each get their turn to fail.
  for (int32_t depth : {0, 1}) {
    HostRows in(17, 230, 3, depth), out(17, 230, 3, depth);
    in.FillPattern(9);
    KxImage image(17, 230, 3);
    const int64_t live = PrimsLiveAllocations();
    // Four strips of three temporaries each: every one of them may be the one that fails.
    for (int64_t k = 1; k <= 12; ++k) {
      const HostBufferDesc di = in.InDesc(), dout = out.OutDesc();
      // The failure is armed again before Post so that its k-th allocation fails as well. It is
      // reset to 0 only after both calls.
      PrimsFailAllocationAt(k);
      EXPECT_THROW(Pre(image, &di), NO_MEMORY_ERROR) << depth << " allocation " << k;
      PrimsFailAllocationAt(k);
      EXPECT_THROW(Post(image, image, 0.0f, 0, &dout, 0), NO_MEMORY_ERROR) << depth << " allocation " << k;
      PrimsFailAllocationAt(0);
      EXPECT_EQ(PrimsLiveAllocations(), live);
    }
  }
}

TEST(HostTransfer, PathsWithoutTemporariesAllocateNothing) {
  // One-plane integer and float layouts must not allocate: with the first allocation set to fail,
  // any allocation would throw.
  for (Layout l : {Layout{0, 1}, Layout{1, 1}, Layout{2, 1}, Layout{2, 3}}) {
    HostRows in(9, 210, l.planes, l.depth), out(9, 210, l.planes, l.depth);
    KxImage image(9, 210, l.planes);
    const HostBufferDesc di = in.InDesc(), dout = out.OutDesc();
    PrimsFailAllocationAt(1);
    EXPECT_NO_THROW(Pre(image, &di));
    EXPECT_NO_THROW(Post(image, image, 0.0f, 0, &dout, 0));
    PrimsFailAllocationAt(0);
  }
}

// The two twists of the transfer hold the numbers they are defined with; a wrong coefficient
// would otherwise pass every test that computes its expectation from the matrix itself.
TEST(HostTransfer, TheColourTwistsHoldTheirDefinedNumbers) {
  // These coefficients are written out literally rather than taken from the tables under test.
  const float toYCbCr[3][4] = {
      {0.299f, 0.587f, 0.114f, 0.0f}, {-0.169f, -0.331f, 0.5f, 0.0f}, {0.5f, -0.419f, -0.081f, 0.0f}};
  const float toRgb[3][4] = {
      {1.0f, -0.0009f, 1.4017f, 0.0f}, {1.0f, -0.3437f, -0.7142f, 0.0f}, {1.0f, 1.7722f, 0.001f, 0.0f}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(RgbToYCbCrTwist[r][c], toYCbCr[r][c]) << r << "," << c;
      EXPECT_EQ(YCbCrToRgbTwist[r][c], toRgb[r][c]) << r << "," << c;
    }
  }
}

}  // namespace
