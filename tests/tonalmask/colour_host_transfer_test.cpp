#include "tonalmask/colour_host_transfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "image/host_rows.h"
#include "image/whole_image_transfer.h"
#include "platform/prims/memory.h"

#include "platform/thread_count_scope.h"

namespace {

using hostrows::BitsOf;
using hostrows::HostRows;

// Every pixel of every plane, bit for bit, padding included.
void ExpectSameBits(const KxImage& got, const KxImage& want, const char* what) {
  ASSERT_EQ(got.channels, want.channels) << what;
  for (int32_t c = 0; c < want.channels; ++c)
    for (int32_t y = 0; y < want.height; ++y)
      for (int32_t x = 0; x < want.steps[c] / 4; ++x)
        ASSERT_EQ(BitsOf(got.Row(c, y)[x]), BitsOf(want.Row(c, y)[x]))
            << what << " plane " << c << " pixel " << x << ", " << y;
}

// Deterministic values a little outside 0..1, with a few that the clamp and the saturation
// must handle.
void FillValues(KxImage& image, uint32_t seed) {
  uint32_t r = seed * 2654435761u + 7;
  for (int32_t c = 0; c < image.channels; ++c)
    for (int32_t y = 0; y < image.height; ++y)
      for (int32_t x = 0; x < image.width; ++x) {
        r = r * 1664525u + 1013904223u;
        image.Row(c, y)[x] = float(int32_t((r >> 8) % 2801) - 400) / 2000.0f;
      }
}

KxImage CopyOf(const KxImage& image) {
  KxImage copy = hostrows::SentinelImage(image.width, image.height, image.channels);
  copy.CopyFrom(image);
  return copy;
}

struct Layout {
  int32_t depth, planes;
};
const Layout kLayouts[] = {{0, 1}, {0, 3}, {1, 1}, {1, 3}, {2, 1}, {2, 3}};
const int32_t kHeights[] = {7, 199, 200, 201};

// The parallel import equals the serial one of the image library, strip for strip, with and
// without the twist, into a second image or in place, at any thread count.
TEST(OmbrivanePre, EqualsTheSerialImportWithAndWithoutTheTwist) {
  const int32_t width = 23;
  for (int threads : {1, 2, 8}) {
    ThreadCountScope scope(threads);
    for (const Layout l : kLayouts)
      for (int32_t height : kHeights)
        for (uint8_t flag : {uint8_t(0), uint8_t(1), uint8_t(2)})
          for (bool inPlace : {false, true}) {
            if (l.planes == 1 && (flag == 1 || inPlace)) continue;  // the twist needs three planes
            SCOPED_TRACE(testing::Message() << "threads " << threads << " depth " << l.depth
                                            << " planes " << l.planes << " height " << height
                                            << " flag " << int(flag) << " in place " << inPlace);
            HostRows in(width, height, l.planes, l.depth);
            in.FillPattern(uint32_t(height + l.depth));
            const HostBufferDesc d = in.InDesc();
            KxImage gotImport = hostrows::SentinelImage(width, height, l.planes);
            KxImage gotColour = hostrows::SentinelImage(width, height, 3);
            KxImage wantImport = hostrows::SentinelImage(width, height, l.planes);
            KxImage wantColour = hostrows::SentinelImage(width, height, 3);
            if (inPlace) {
              Pre(gotImport, gotImport, flag, &d);
              PreSerial(wantImport, wantImport, flag, &d);
            } else {
              Pre(gotColour, gotImport, flag, &d);
              PreSerial(wantColour, wantImport, flag, &d);
              ExpectSameBits(gotColour, wantColour, "colourDst");
            }
            ExpectSameBits(gotImport, wantImport, "importDst");
          }
  }
}

TEST(OmbrivanePre, StatedPixels) {
  HostRows in(3, 1, 3, 0);
  for (int32_t s = 0; s < 3; ++s) {
    in.Set(0, 0, s, 255.0f);
    in.Set(1, 0, s, 0.0f);
  }
  in.Set(2, 0, 0, 255.0f);  // pure red
  in.Set(2, 0, 1, 0.0f);
  in.Set(2, 0, 2, 0.0f);
  const HostBufferDesc d = in.InDesc();
  KxImage rgb(3, 1, 3), ycbcr = hostrows::SentinelImage(3, 1, 3);
  Pre(ycbcr, rgb, 1, &d);
  const float wantRgb[3][3] = {{1, 1, 1}, {0, 0, 0}, {1, 0, 0}};
  const float wantYCbCr[3][3] = {{1, 0, 0}, {0, 0, 0}, {0.299f, -0.169f, 0.5f}};
  for (int32_t x = 0; x < 3; ++x)
    for (int32_t c = 0; c < 3; ++c) {
      EXPECT_EQ(rgb.Row(c, 0)[x], wantRgb[x][c]) << x << " " << c;
      EXPECT_NEAR(ycbcr.Row(c, 0)[x], wantYCbCr[x][c], 1e-6f) << x << " " << c;
    }

  // Without the twist the second image keeps its contents; in place the image ends in YCbCr.
  KxImage untouched = hostrows::SentinelImage(3, 1, 3);
  Pre(untouched, rgb, 0, &d);
  EXPECT_EQ(BitsOf(untouched.Row(1, 0)[2]), hostrows::SentinelBits());
  Pre(rgb, rgb, 1, &d);
  for (int32_t x = 0; x < 3; ++x)
    for (int32_t c = 0; c < 3; ++c) EXPECT_NEAR(rgb.Row(c, 0)[x], wantYCbCr[x][c], 1e-6f);
}

// The mended rule: the strip count follows importDst, so an empty colourDst (no twist asked
// for) or a colourDst of another height cannot change how the import is cut.
TEST(OmbrivanePre, TheImportDecidesTheStripCount) {
  HostRows in(5, 240, 3, 0);
  in.FillPattern(4);
  const HostBufferDesc d = in.InDesc();
  KxImage want(5, 240, 3);
  KxImage unused;
  PreSerial(unused, want, 0, &d);
  for (int threads : {1, 4}) {
    ThreadCountScope scope(threads);
    KxImage empty;
    KxImage got = hostrows::SentinelImage(5, 240, 3);
    Pre(empty, got, 0, &d);
    EXPECT_TRUE(empty.IsEmpty());
    for (int32_t c = 0; c < 3; ++c)
      for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 5; ++x)
          ASSERT_EQ(BitsOf(got.Row(c, y)[x]), BitsOf(want.Row(c, y)[x])) << c << " " << x << " " << y;
    // An empty colourDst asked for the twist is given three planes first.
    KxImage colour;
    Pre(colour, got, 1, &d);
    EXPECT_EQ(colour.channels, 3);
    EXPECT_EQ(colour.height, 240);
  }
}

// The serial model of Post: the same per-pixel steps over the whole image, then the whole
// image scaled and exported in one piece.
void SerialPost(KxImage& result, KxImage& base, float opacity, bool twist, bool blend,
                const HostBufferDesc& d) {
  if (twist) result.ApplyColourTwist(YCbCrToRgbTwist);
  if (blend) {
    result.ClampToRange(1.0f);
    result.MultiplyByConstant(opacity);
    base.MultiplyByConstant(1.0f - opacity);
    result.AddImage(base);
  }
  if (d.depthCode == 0) result.MultiplyByConstant(255.0f);
  if (d.depthCode == 1) result.MultiplyByConstant(32768.0f);
  ExportHostBuffer(result, &d);
}

TEST(OmbrivanePost, EqualsTheSerialExportWithAndWithoutTheTwistAndTheBlend) {
  const int32_t width = 19;
  for (int threads : {1, 2, 8}) {
    ThreadCountScope scope(threads);
    for (const Layout l : kLayouts)
      for (int32_t height : kHeights)
        for (uint8_t colour : {uint8_t(0), uint8_t(1)})
          for (uint8_t blend : {uint8_t(0), uint8_t(1)})
            for (float opacity : {0.0f, 0.25f, 1.0f, 1.5f}) {
              if (l.planes == 1 && colour == 1) continue;
              if (blend == 0 && opacity != 0.25f) continue;
              SCOPED_TRACE(testing::Message()
                           << "threads " << threads << " depth " << l.depth << " planes "
                           << l.planes << " height " << height << " colour " << int(colour)
                           << " blend " << int(blend) << " opacity " << opacity);
              KxImage result = hostrows::SentinelImage(width, height, l.planes);
              KxImage base = hostrows::SentinelImage(width, height, l.planes);
              FillValues(result, uint32_t(height));
              FillValues(base, uint32_t(height + 1));
              KxImage wantResult = CopyOf(result), wantBase = CopyOf(base);
              HostRows got(width, height, l.planes, l.depth), want(width, height, l.planes, l.depth);
              const HostBufferDesc dg = got.OutDesc(), dw = want.OutDesc();
              Post(result, base, opacity, colour, &dg, blend);
              SerialPost(wantResult, wantBase, opacity, colour == 1, blend == 1, dw);
              ASSERT_EQ(got.Bytes(), want.Bytes());
              ExpectSameBits(base, wantBase, "base");
            }
  }
}

struct BlendCase {
  float result, base, opacity;
  float host;      // the 16-bit sample written
  float baseAfter;
};

TEST(OmbrivanePost, TheBlendRunsAtEveryOpacity) {
  const BlendCase cases[] = {
      {1.25f, 0.5f, 1.0f, 32768.0f, 0.0f},       // result clamped; base weighted by 0
      {-0.5f, 0.5f, 1.0f, 0.0f, 0.0f},
      {0.75f, 0.5f, 0.0f, 16384.0f, 0.5f},       // base itself, left as it was
      {0.5f, 0.25f, 1.5f, 20480.0f, -0.125f},    // 1.5 x 0.5 - 0.5 x 0.25 = 0.625
      {2.0f, 0.5f, 1.5f, 32768.0f, -0.25f},      // 1.5 - 0.25 saturates at the host ceiling
      {0.75f, 0.5f, 0.25f, 18432.0f, 0.375f},    // 0.1875 + 0.375
  };
  for (const BlendCase& c : cases) {
    KxImage result(1, 1, 1), base(1, 1, 1);
    result.Row(0, 0)[0] = c.result;
    base.Row(0, 0)[0] = c.base;
    HostRows out(1, 1, 1, 1);
    const HostBufferDesc d = out.OutDesc();
    Post(result, base, c.opacity, 0, &d, 1);
    EXPECT_EQ(out.Get(0, 0, 0), c.host) << c.result << " " << c.base << " " << c.opacity;
    EXPECT_EQ(base.Row(0, 0)[0], c.baseAfter) << c.result << " " << c.base << " " << c.opacity;
  }
}

TEST(OmbrivaneTransfer, AFailedTemporaryThrowsOnTheCallingThreadAndLeaksNothing) {
  for (int32_t depth : {0, 1}) {
    HostRows in(17, 230, 3, depth), out(17, 230, 3, depth);
    in.FillPattern(9);
    KxImage image(17, 230, 3), colour(17, 230, 3);
    const int64_t live = PrimsLiveAllocations();
    // Four strips of three temporaries each: every one of them may be the one that fails.
    for (int64_t k = 1; k <= 12; ++k) {
      const HostBufferDesc di = in.InDesc(), dout = out.OutDesc();
      PrimsFailAllocationAt(k);
      EXPECT_THROW(Pre(colour, image, 1, &di), NO_MEMORY_ERROR) << depth << " allocation " << k;
      PrimsFailAllocationAt(k);
      EXPECT_THROW(Post(image, colour, 0.5f, 1, &dout, 1), NO_MEMORY_ERROR)
          << depth << " allocation " << k;
      PrimsFailAllocationAt(0);
      EXPECT_EQ(PrimsLiveAllocations(), live);
    }
  }
}

TEST(OmbrivaneTransfer, ZeroRowsConvertNothing) {
  HostRows in(8, 1, 3, 0), out(8, 1, 3, 0);
  float unused[4] = {};
  KxImage empty(unused, PlaneSize{8, 0}, 3);
  const HostBufferDesc d = in.InDesc(), o = out.OutDesc();
  Pre(empty, empty, 1, &d);
  Post(empty, empty, 0.5f, 1, &o, 1);
  EXPECT_TRUE(out.OutsideUntouched());
  EXPECT_EQ(out.Bits(0, 0, 0), hostrows::kSentinel);
}

}  // namespace
