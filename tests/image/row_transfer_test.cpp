/*
 * Tests the row-transfer family, which moves samples between interleaved host rows and the
 * separate float planes of a KxImage through HostTempPlanes temporaries. Import is run on a strip
 * view inside a larger sentinel-filled image, so any stray write outside the view shows up. Export
 * is checked for truncation and for saturation at the 8-bit and 16-bit host ceilings. The 16-bit
 * host forwarder is compared with the plain primitive, and the temporaries are counted against the
 * primitive allocator, including a failure at each of three allocations.
 */
#include "image/row_transfer.h"

#include <gtest/gtest.h>

#include "host_rows.h"
#include "platform/prims/memory.h"

namespace {

using hostrows::HostRows;

// The row family on a block that is a sub-strip view in the middle of a larger image.
TEST(RowTransfer, ImportReadsOneOrThreeSamplesPerPixelInPlaneOrder) {
  for (int32_t planes : {1, 3}) {
    KxImage parent = hostrows::SentinelImage(11, 30, planes);
    KxImage block;
    MakeStripView(block, parent, {11, 10}, 1, 3, 0);  // rows 10..19
    HostRows host(11, 10, planes, 0);
    host.FillPattern(planes);
    const HostTempPlanes t(kHostDepth8u, planes, 11, 10);
    Import8u(block, t.Planes8u(), t.Steps(), host.Rows(), host.RowBytes());
    for (int32_t s = 0; s < planes; ++s)
      for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 11; ++x) {
          // Compared as raw bits so the sentinel must match exactly, whatever float it is.
          const uint32_t got = hostrows::BitsOf(parent.Row(s, y)[x]);
          // Rows outside 10..19 lie outside the view, so import must not have touched them.
          if (y < 10 || y >= 20) {
            ASSERT_EQ(got, hostrows::SentinelBits());
          } else {
            // Host row y - 10 lands in parent row y, with the sample value kept as it was read.
            ASSERT_EQ(parent.Row(s, y)[x], host.Get(x, y - 10, s));  // unscaled
          }
        }
  }
}

TEST(RowTransfer, ExportTruncatesAndSaturatesUnscaledAtTheHostCeiling) {
  struct Case {
    int32_t depth;
    float value, written;
  };
  // Depth 0 is 8-bit and depth 1 is 16-bit. For 16-bit the host ceiling is 32768, not 65535:
  // 32767.9 truncates to 32767, 32768 passes through, and both 39321 and 70000 clamp to 32768. For
  // 8-bit, 127.9 truncates to 127, 300 clamps to 255 and -5 clamps to 0.
  const Case cases[] = {
      {0, 127.9f, 127}, {0, 300.0f, 255}, {0, -5.0f, 0},
      {1, 32767.9f, 32767}, {1, 32768.0f, 32768}, {1, 39321.0f, 32768}, {1, 70000.0f, 32768},
  };
  for (const Case& c : cases) {
    for (int32_t planes : {1, 3}) {
      KxImage v(3, 2, planes);
      hostrows::FillPlanes(v, c.value);
      HostRows host(3, 2, planes, c.depth);
      const HostTempPlanes t(c.depth, planes, 3, 2);
      if (c.depth == 0) Export8u(v, t.Planes8u(), t.Steps(), host.Rows(), host.RowBytes());
      else Export16u(v, t.Planes16u(), t.Steps(), host.Rows(), host.RowBytes());
      for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
          for (int32_t s = 0; s < planes; ++s) ASSERT_EQ(host.Get(x, y, s), c.written) << c.value;
      // Bytes beyond each row's samples must be left as they were.
      EXPECT_TRUE(host.OutsideUntouched());
    }
  }
}

TEST(RowTransfer, TheForwarderKeepsThePrimitiveCeilingTheHostFormDoesNot) {
  // 39321.6 lies between the two ceilings, and 1e9 lies above both.
  const float v[2] = {39321.6f, 1e9f};
  uint16_t plain[2] = {}, host[2] = {};
  // One row of two samples; the steps are in bytes (8 for the two floats, 4 for the two 16-bit
  // outputs).
  ConvertFloatTo16u(v, 8, plain, 4, {2, 1}, kRoundZero);
  ConvertFloatToHost16u(v, 8, host, 4, {2, 1}, kRoundZero);
  // The plain primitive truncates 39321.6 to 39321 and saturates 1e9 at 65535, while the host form
  // clamps both values to 32768.
  EXPECT_EQ(plain[0], 39321);
  EXPECT_EQ(plain[1], 65535);
  EXPECT_EQ(host[0], 32768);
  EXPECT_EQ(host[1], 32768);
}

TEST(RowTransfer, TemporariesExistOnlyForInterleavedIntegerRows) {
  const int64_t live = PrimsLiveAllocations();
  {
    const HostTempPlanes t8(kHostDepth8u, 3, 40, 10);
    EXPECT_NE(t8.Planes8u()[2], nullptr);
    // A 40-byte row gets a 64-byte step here.
    EXPECT_EQ(t8.Steps()[0], 64);
    // Only the three-plane 8-bit set allocates, one buffer per plane.
    EXPECT_EQ(PrimsLiveAllocations(), live + 3);
    const HostTempPlanes one(kHostDepth16u, 1, 40, 10), flt(kHostDepth32f, 3, 40, 10);
    // A single plane and float samples need no temporaries, so their plane pointers stay null and
    // the live count does not move.
    EXPECT_EQ(one.Planes16u()[0], nullptr);
    EXPECT_EQ(flt.Planes8u()[0], nullptr);
    EXPECT_EQ(PrimsLiveAllocations(), live + 3);
  }
  // Leaving the scope frees every temporary.
  EXPECT_EQ(PrimsLiveAllocations(), live);
  for (int64_t k = 1; k <= 3; ++k) {
    // Failing the first, second or third allocation must throw and must also release the planes
    // already allocated.
    PrimsFailAllocationAt(k);
    EXPECT_THROW(HostTempPlanes(kHostDepth16u, 3, 40, 10), NO_MEMORY_ERROR);
    PrimsFailAllocationAt(0);
    EXPECT_EQ(PrimsLiveAllocations(), live);
  }
}

}  // namespace
