// Random bytes through the shell's text parsers: the integer and decimal readers, the
// placeholder substitution, the text search in both of its modes, and the reading of a host's
// version data. Besides the sanitizers' findings, a produced string that breaks the
// length-prefixed contract (more than 254 characters, no zero byte behind them) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/module_file_name.h"
#include "platform/win32/version_info.h"
#include "shell/counted_numbers.h"
#include "shell/counted_text.h"
#include "shell/host_identification.h"

namespace {

constexpr char kHostPath[] = "C:\\Fuzz\\Host.exe";

// Bytes handed out in pieces, so one input carries several strings.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // A CountedString255 whose length byte comes from the input (255 included) and whose
  // characters follow; the buffer's other bytes are not zero, as a caller's may not be.
  void Counted(uint8_t* s) {
    std::memset(s, 0xCC, kCountedStringBytes);
    const size_t n = Byte();
    s[0] = uint8_t(n);
    for (size_t i = 0; i < n; ++i) s[1 + i] = Byte();
  }
  const uint8_t* rest() const { return data_ + pos_; }
  size_t restSize() const { return size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A CountedString255 as a heap block of exactly its 256 bytes, so that the sanitizer sees a
// write behind them.
struct HeapCounted {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kCountedStringBytes);
  operator uint8_t*() { return bytes.data(); }
};

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckProduced(const uint8_t* s) { Check(s[0] <= kCountedStringMaxChars && s[s[0] + 1] == 0); }

void FuzzNumbers(Input& in) {
  HeapCounted s;
  in.Counted(s);
  HeapCounted copy;
  std::memcpy(copy, s, kCountedStringBytes);
  int32_t integer = 0;
  const int16_t a = ParseCountedInteger(s, &integer);
  Check(a >= 0 && a <= 2);
  if (a != 0) CheckProduced(s);
  double decimal = 0;
  const int16_t b = ParseCountedDecimal(copy, &decimal);
  Check(b >= 0 && b <= 2);
  HeapCounted text;
  FormatDecimalText(text, decimal, int16_t(in.Byte() % 12));
  CheckProduced(text);
}

void FuzzSubstitution(Input& in) {
  HeapCounted message, p0, p1, p2;
  in.Counted(message);
  in.Counted(p0);
  in.Counted(p1);
  in.Counted(p2);
  // The routine keeps the zero byte behind a text it was given with one.
  if (message[0] < 255) message[message[0] + 1] = 0;
  SubstituteParams(message, p0, in.Byte() & 1 ? p1 : nullptr, p2);
  CheckProduced(message);
}

void FuzzSearch(Input& in) {
  const bool ignoreCase = in.Byte() & 1;
  const size_t patternLength = in.Byte() % 24;
  std::vector<char> pattern(patternLength + 1, 0);
  for (size_t i = 0; i < patternLength; ++i) pattern[i] = char(in.Byte());
  // A C text: the bytes up to the first zero, with a zero byte behind them.
  std::vector<uint8_t> text(in.rest(), in.rest() + in.restSize());
  text.push_back(0);
  const int16_t position = FindText(text.data(), pattern.data(), ignoreCase, 255);
  Check(position >= -1 && position <= int16_t(text.size()));
  // A block: exactly limit + 2 readable bytes.
  const size_t limit = std::min<size_t>(in.restSize(), 32767);
  std::vector<uint8_t> block(in.rest(), in.rest() + limit);
  block.resize(limit + 2, 0);
  const int16_t found = FindText(block.data(), pattern.data(), ignoreCase, int16_t(limit));
  Check(found >= -1 && found <= int16_t(limit + 1));
}

void FuzzVersionData(const uint8_t* data, size_t size) {
  SetExecutableFileNameForTest(kHostPath);
  SetFileVersionInfoForTest(kHostPath, std::vector<uint8_t>(data, data + size));
  HostVersionRecord record;
  ReadHostVersion(&record);
  Check(record.spare == 0 && record.stage != 1 && record.stage <= 3);
  Check(record.platform == 0 || IsHighPlatformCode(record.platform));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  switch (in.Byte() % 4) {
    case 0: FuzzNumbers(in); break;
    case 1: FuzzSubstitution(in); break;
    case 2: FuzzSearch(in); break;
    case 3: FuzzVersionData(in.rest(), in.restSize()); break;
  }
  return 0;
}
