/*
 * Byte helpers: a copy that uses memcpy only for ranges that cannot overlap, a four-character code
 * spelled as text, and an in-place byte swap.
 */
#include "shell/byte_utilities.h"

#include <cstring>

void CopyBytes(void* destination, const void* source, int64_t n) {
  if (!destination || !source || n <= 0) return;
  auto* d = static_cast<uint8_t*>(destination);
  const auto* s = static_cast<const uint8_t*>(source);
  const uintptr_t da = reinterpret_cast<uintptr_t>(d), sa = reinterpret_cast<uintptr_t>(s);
  const uintptr_t apart = da > sa ? da - sa : sa - da;
  // An address distance larger than n proves the ranges are disjoint, which memcpy needs; 96 bytes
  // or fewer, and any possible overlap, take the forward loop, two bytes a round and then a final
  // odd byte.
  if (n > 96 && apart > uint64_t(n)) {
    std::memcpy(d, s, size_t(n));
    return;
  }
  int64_t i = 0;
  for (; i + 1 < n; i += 2) {
    d[i] = s[i];
    d[i + 1] = s[i + 1];
  }
  if (i < n) d[i] = s[i];
}

void FourCharCodeText(int32_t code, char out[5]) {
  const uint32_t c = uint32_t(code);
  out[0] = char(c >> 24);
  out[1] = char(c >> 16);
  out[2] = char(c >> 8);
  out[3] = char(c);
  out[4] = 0;
}

void SwapBytes32(uint32_t* word) {
  const uint32_t w = *word;
  *word = (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
}
