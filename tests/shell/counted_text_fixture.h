// Length-prefixed strings for tests, and a buffer with guard bytes around it that shows any
// write outside it. A length-prefixed string ends where its heap block ends, so that the
// address sanitizer reports a write behind its 256 bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/counted_text.h"

namespace kxtest {

// A CountedString255 holding text (which must fit), a zero byte behind it and a fill byte
// everywhere else, so that a routine relying on bytes it never wrote is seen. Its 256 bytes
// are a heap block of their own.
struct Counted {
  std::vector<uint8_t> bytes;
  explicit Counted(const std::string& text = "", uint8_t fill = 0xEE) : bytes(kCountedStringBytes, fill) {
    bytes[0] = uint8_t(text.size());
    std::memcpy(bytes.data() + 1, text.data(), text.size());
    if (text.size() < 255) bytes[text.size() + 1] = 0;
  }
  uint8_t* data() { return bytes.data(); }
  const uint8_t* data() const { return bytes.data(); }
  std::string Text() const { return std::string(reinterpret_cast<const char*>(&bytes[1]), bytes[0]); }
  // The zero byte that every producer writes behind the text.
  bool Terminated() const { return bytes[0] <= kCountedStringMaxChars && bytes[bytes[0] + 1] == 0; }
};

// size bytes that a routine may write, between two runs of guard bytes in one allocation; with
// endsBlock the buffer ends its allocation instead, and a write behind it is the sanitizer's
// to report.
class GuardedBuffer {
 public:
  static constexpr size_t kGuard = 32;
  static constexpr uint8_t kGuardByte = 0xA5;
  explicit GuardedBuffer(size_t size, uint8_t fill = 0x5A, bool endsBlock = false)
      : size_(size), after_(endsBlock ? 0 : kGuard), bytes_(kGuard + size + after_, kGuardByte) {
    std::memset(bytes_.data() + kGuard, fill, size);
  }
  uint8_t* data() { return bytes_.data() + kGuard; }
  char* chars() { return reinterpret_cast<char*>(data()); }
  size_t size() const { return size_; }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuard; ++i) {
      if (bytes_[i] != kGuardByte) return false;
    }
    for (size_t i = 0; i < after_; ++i) {
      if (bytes_[kGuard + size_ + i] != kGuardByte) return false;
    }
    return true;
  }

 private:
  size_t size_;
  size_t after_;
  std::vector<uint8_t> bytes_;
};

// A CountedString255 behind guard bytes, its 256 bytes ending the heap block.
struct GuardedCounted : GuardedBuffer {
  explicit GuardedCounted(const std::string& text = "") : GuardedBuffer(kCountedStringBytes, 0x5A, true) {
    Counted c(text);
    std::memcpy(data(), c.data(), kCountedStringBytes);
  }
  std::string Text() { return std::string(chars() + 1, data()[0]); }
  bool Terminated() { return data()[0] <= kCountedStringMaxChars && data()[data()[0] + 1] == 0; }
};

// s holds exactly want, with the zero byte behind it, and nothing around it was written.
inline ::testing::AssertionResult Holds(GuardedCounted& s, const std::string& want) {
  if (s.Text() != want) {
    return ::testing::AssertionFailure() << "holds '" << s.Text() << "', not '" << want << "'";
  }
  if (!s.Terminated()) return ::testing::AssertionFailure() << "no zero byte behind the text";
  if (!s.GuardsIntact()) return ::testing::AssertionFailure() << "wrote outside its 256 bytes";
  return ::testing::AssertionSuccess();
}

}  // namespace kxtest
