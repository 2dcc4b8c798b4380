#include "host/large_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Small, empty and photograph-sized blocks are all writable to their last byte and go back
// through the same call.
TEST(LargeBuffer, EverySizeIsWritableAndFreedBack) {
  for (size_t bytes : {size_t(0), size_t(1), size_t(4095), size_t(2) << 20, (size_t(5) << 20) + 77}) {
    auto* p = static_cast<uint8_t*>(kxhost::AllocateLargeBuffer(bytes));
    ASSERT_NE(p, nullptr) << bytes;
    if (bytes > 0) {
      std::memset(p, 0x5a, bytes);
      EXPECT_EQ(p[bytes - 1], 0x5a) << bytes;
    }
    kxhost::FreeLargeBuffer(p, bytes);
  }
  kxhost::FreeLargeBuffer(nullptr, 0);
}

}  // namespace
