/*
 * Tests the whole-image host transfer. ImportHostBuffer builds a KxImage from a HostBufferDesc,
 * keeping raw, unscaled values for 8-bit, 16-bit and float samples and for padded rows.
 * ExportHostBuffer writes truncated, saturated values only within the rows, and writes nothing for
 * two planes or an unknown depth. A failed allocation at any point must throw and leave no live
 * allocation. PreSerial is compared with Pre: without the twist flag it imports the same bits and
 * leaves the colour image empty; with the flag it writes YCbCr, either beside the imported RGB or
 * in place of it.
 */
#include "image/whole_image_transfer.h"

#include <gtest/gtest.h>

#include "host_rows.h"
#include "image/host_transfer.h"
#include "platform/prims/memory.h"

namespace {

using hostrows::BitsOf;
using hostrows::HostRows;

TEST(ImportHostBuffer, ThreePlaneBytesWithRowPaddingKeepTheirRawValues) {
  // Two pixels of three bytes fill six bytes, so each 8-byte row carries two bytes past its
  // samples.
  HostRows host(2, 2, 3, kHostDepth8u, 2);  // rows 8 bytes apart
  ASSERT_EQ(host.RowBytes(), 8);
  const uint8_t samples[2][6] = {{0, 1, 2, 253, 254, 255}, {10, 20, 30, 40, 50, 60}};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t i = 0; i < 6; ++i) host.Set(i / 3, y, i % 3, samples[y][i]);
  const HostBufferDesc d = host.InDesc();
  KxImage image = ImportHostBuffer(&d);
  ASSERT_EQ(image.channels, 3);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(image.Row(i % 3, y)[i / 3], float(samples[y][i]));
}

TEST(ImportHostBuffer, SixteenBitAndFloatSamplesArriveUnscaled) {
  HostRows h16(3, 2, 1, kHostDepth16u);
  h16.FillPattern(1);
  // 32768 is the 16-bit host ceiling, and on import it must arrive unchanged.
  h16.Set(2, 1, 0, 32768.0f);
  const HostBufferDesc d16 = h16.InDesc();
  KxImage i16 = ImportHostBuffer(&d16);
  EXPECT_EQ(i16.Row(0, 1)[2], 32768.0f);
  EXPECT_EQ(i16.Row(0, 0)[1], h16.Get(1, 0, 0));

  HostRows hf(5, 3, 3, kHostDepth32f);
  hf.FillPattern(2);
  // Float samples are compared by their bits, so even this set bit pattern must survive import
  // unchanged.
  hf.SetBits(4, 2, 1, 0x7FC00123u);
  const HostBufferDesc df = hf.InDesc();
  KxImage f = ImportHostBuffer(&df);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x)
      for (int32_t s = 0; s < 3; ++s) ASSERT_EQ(BitsOf(f.Row(s, y)[x]), hf.Bits(x, y, s));
}

TEST(ExportHostBuffer, WritesTruncatedSaturatedValuesWithinTheRows) {
  struct Case {
    int32_t depth;
    float value, written;
  };
  // Depth 2 is float and is written as it is. For 16-bit, 16384.5 truncates to 16384, and both
  // 40000 and 1e6 clamp to 32768.
  const Case cases[] = {{0, 127.9f, 127}, {0, 300.0f, 255}, {0, -5.0f, 0},
                        {1, 16384.5f, 16384}, {1, 40000.0f, 32768}, {1, 1e6f, 32768},
                        {2, -3.25f, -3.25f}};
  for (const Case& c : cases)
    for (int32_t planes : {1, 3}) {
      KxImage image(4, 3, planes);
      hostrows::FillPlanes(image, c.value);
      HostRows host(4, 3, planes, c.depth);
      const HostBufferDesc d = host.OutDesc();
      ExportHostBuffer(image, &d);
      for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
          for (int32_t s = 0; s < planes; ++s) ASSERT_EQ(host.Get(x, y, s), c.written) << c.value;
      // Padding and any bytes past the rows keep their values.
      EXPECT_TRUE(host.OutsideUntouched());
    }
}

TEST(ExportHostBuffer, TwoPlanesOrAnUnknownDepthWriteNothing) {
  HostRows host(4, 3, 3, kHostDepth8u);
  // A snapshot of every host byte, including padding, for comparison after both refused calls.
  const std::vector<uint8_t> before = host.Bytes();
  KxImage two(4, 3, 2), three(4, 3, 3);
  two.MultiplyByConstant(0.0f);
  three.MultiplyByConstant(0.0f);
  HostBufferDesc d = host.OutDesc();
  ExportHostBuffer(two, &d);
  // Depth code 3 lies outside the 0, 1 and 2 used everywhere else.
  d.depthCode = 3;
  ExportHostBuffer(three, &d);
  // Neither call may have changed a single byte.
  EXPECT_EQ(host.Bytes(), before);
}

TEST(WholeImageTransfer, AFailedAllocationThrowsAndLeaksNothing) {
  HostRows in(6, 5, 3, kHostDepth16u), out(6, 5, 3, kHostDepth16u);
  KxImage image(6, 5, 3);
  const int64_t live = PrimsLiveAllocations();
  // Import: three image planes, then three temporaries. Export: three temporaries.
  for (int64_t k = 1; k <= 6; ++k) {
    const HostBufferDesc di = in.InDesc();
    PrimsFailAllocationAt(k);
    EXPECT_THROW(ImportHostBuffer(&di), NO_MEMORY_ERROR) << k;
    PrimsFailAllocationAt(0);
    EXPECT_EQ(PrimsLiveAllocations(), live);
  }
  for (int64_t k = 1; k <= 3; ++k) {
    const HostBufferDesc dout = out.OutDesc();
    PrimsFailAllocationAt(k);
    EXPECT_THROW(ExportHostBuffer(image, &dout), NO_MEMORY_ERROR) << k;
    PrimsFailAllocationAt(0);
    EXPECT_EQ(PrimsLiveAllocations(), live);
  }
}

TEST(PreSerial, WithoutTheTwistImportsAsPreAndLeavesAnEmptyColourImageAlone) {
  for (int32_t depth : {0, 1, 2}) {
    // Each depth gets its own fill pattern, and every pixel is compared bit for bit with what Pre
    // imports.
    HostRows in(23, 211, 3, depth);
    in.FillPattern(uint32_t(depth + 4));
    const HostBufferDesc d = in.InDesc();
    KxImage serial(23, 211, 3), parallel(23, 211, 3), colour;
    PreSerial(colour, serial, 0, &d);
    Pre(parallel, &d);
    // With twist 0 the colour image is not allocated.
    EXPECT_TRUE(colour.IsEmpty());
    for (int32_t s = 0; s < 3; ++s)
      for (int32_t y = 0; y < 211; ++y)
        for (int32_t x = 0; x < 23; ++x) ASSERT_EQ(BitsOf(serial.Row(s, y)[x]), BitsOf(parallel.Row(s, y)[x]));
  }
}

TEST(PreSerial, TheTwistWritesYCbCrBesideOrInPlaceOfTheImportedRgb) {
  HostRows in(2, 1, 3, kHostDepth8u);
  const float rgb[2][3] = {{255, 255, 255}, {255, 0, 0}};
  // The RGB values are scaled into 0..1 first, so white gives Y = 1 with no chroma, and pure red
  // gives Y = 0.299, Cb = -0.169 and Cr = 0.5.
  const float ycc[2][3] = {{1.0f, 0.0f, 0.0f}, {0.299f, -0.169f, 0.5f}};
  for (int32_t x = 0; x < 2; ++x)
    for (int32_t c = 0; c < 3; ++c) in.Set(x, 0, c, rgb[x][c]);
  const HostBufferDesc d = in.InDesc();

  KxImage imported(2, 1, 3), colour;  // an empty colour image gets three planes
  PreSerial(colour, imported, 1, &d);
  ASSERT_EQ(colour.channels, 3);
  KxImage same(2, 1, 3);
  // Passing one image as both arguments must give the same bits as writing into a separate colour
  // image.
  PreSerial(same, same, 1, &d);
  for (int32_t x = 0; x < 2; ++x)
    for (int32_t c = 0; c < 3; ++c) {
      // The imported image keeps the RGB values, divided by 255.
      EXPECT_EQ(imported.Row(c, 0)[x], rgb[x][c] / 255.0f);
      EXPECT_NEAR(colour.Row(c, 0)[x], ycc[x][c], 1e-6f);
      EXPECT_EQ(BitsOf(same.Row(c, 0)[x]), BitsOf(colour.Row(c, 0)[x]));
    }
}

}  // namespace
