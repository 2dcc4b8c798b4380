/*
 * Tests the byte helpers. CopyBytes copies exactly n bytes. It does nothing on a null pointer or a
 * count of zero or less, and it copies overlapping ranges forward one byte at a time.
 * FourCharCodeText writes a 32-bit code as four characters, highest byte first, plus a zero byte.
 * SwapBytes32 reverses the byte order of a word in place.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "counted_text_fixture.h"
#include "shell/byte_utilities.h"

namespace {

using kxtest::GuardedBuffer;

TEST(ByteUtilities, CopyBytesCopiesExactlyNBytes) {
  for (int64_t n : {0, 1, 2, 3, 96, 97, 300}) {
    // src holds one byte more than is copied, so a copy of n + 1 bytes would reach the guard bytes
    // behind dst and fail GuardsIntact.
    std::vector<uint8_t> src(size_t(n) + 1);
    std::iota(src.begin(), src.end(), uint8_t(1));
    GuardedBuffer dst(size_t(n), 0);
    CopyBytes(dst.data(), src.data(), n);
    EXPECT_TRUE(std::equal(src.begin(), src.begin() + n, dst.data())) << n;
    EXPECT_TRUE(dst.GuardsIntact()) << n;
  }
}

TEST(ByteUtilities, CopyBytesIgnoresNullAndEmpty) {
  uint8_t b[4] = {1, 2, 3, 4};
  CopyBytes(nullptr, b, 4);
  CopyBytes(b, nullptr, 4);
  CopyBytes(b, b + 2, 0);
  // A negative count is treated like zero; b[0] still being 1 shows that none of the four calls
  // wrote anything.
  CopyBytes(b, b + 2, -5);
  EXPECT_EQ(b[0], 1);
}

// An overlapping copy goes byte by byte from the first, so copying upwards by one repeats
// the first byte all along; copying downwards moves the bytes.
TEST(ByteUtilities, CopyBytesOverlappingGoesUpwards) {
  std::vector<uint8_t> up(200);
  std::iota(up.begin(), up.end(), uint8_t(0));
  CopyBytes(up.data() + 1, up.data(), 150);
  for (int i = 0; i <= 150; ++i) ASSERT_EQ(up[i], 0) << i;
  EXPECT_EQ(up[151], 151);
  std::vector<uint8_t> down(200);
  std::iota(down.begin(), down.end(), uint8_t(0));
  CopyBytes(down.data(), down.data() + 1, 150);
  for (int i = 0; i < 150; ++i) ASSERT_EQ(down[i], i + 1) << i;
}

TEST(ByteUtilities, FourCharCodeTextAndSwap) {
  GuardedBuffer out(5);
  FourCharCodeText(int32_t(0x5049504C), out.chars());
  EXPECT_STREQ(out.chars(), "PIPL");
  // A high byte of 0xC4 must come out unchanged rather than sign-mangled, and the fifth byte must
  // still be the terminating zero.
  FourCharCodeText(int32_t(0xC48001FFu), out.chars());
  EXPECT_EQ(uint8_t(out.chars()[0]), 0xC4);
  EXPECT_EQ(out.chars()[4], 0);
  EXPECT_TRUE(out.GuardsIntact());
  uint32_t w = 0x01020304;
  SwapBytes32(&w);
  EXPECT_EQ(w, 0x04030201u);
}

}  // namespace
