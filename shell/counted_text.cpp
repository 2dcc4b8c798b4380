/*
 * Implements the length-prefixed and C text helpers. Every producer ends through CloseCounted,
 * which cuts a length of 255 to 254 and writes the zero byte behind the characters. Appenders may
 * therefore fill up to 255 characters first and lose the last one there. FindText is one forward
 * matcher shared by C texts and longer byte blocks. SubstituteParams rebuilds the message in a
 * local buffer for each placeholder.
 */
#include "shell/counted_text.h"

#include <algorithm>
#include <cstring>

#include "platform/hostapi/host_api.h"

namespace {

// Writes the zero byte behind s's text after cutting a length of 255 to 254.
uint8_t CloseCounted(uint8_t* s) {
  if (s[0] > kCountedStringMaxChars) s[0] = kCountedStringMaxChars;
  s[s[0] + 1] = 0;
  return s[0];
}

bool SameChar(uint8_t a, uint8_t b, bool ignoreCase) {
  if (a == b) return true;
  return ignoreCase && LowerAscii(char(a)) == LowerAscii(char(b));
}

}  // namespace

void ClearCountedString(uint8_t* s) {
  if (!s) return;
  s[0] = 0;
  s[1] = 0;
}

int16_t CStringLength(const char* text) {
  int16_t n = 0;
  while (n < kCStringLengthLimit && text[n] != 0) ++n;
  return n;
}

uint8_t AppendCountedChars(uint8_t* dst, const void* src, int16_t start, int16_t count) {
  const auto* bytes = static_cast<const uint8_t*>(src);
  // room lets dst reach 255 characters; CloseCounted then drops the last one, so the result never
  // exceeds 254.
  const int room = 255 - dst[0];
  const int n = std::min<int>(count, room);
  // Byte by byte from the first: dst may be src itself, and its characters ahead of the end
  // are never overwritten by the append.
  for (int k = 0; k < n; ++k) dst[dst[0] + 1] = bytes[start + k], ++dst[0];
  return CloseCounted(dst);
}

uint8_t AppendCharToCounted(uint8_t* s, char c) {
  // At 254 characters the new one lands at index 255 and is cut again by CloseCounted, so it is
  // lost.
  if (s[0] < 255) s[++s[0]] = uint8_t(c);
  return CloseCounted(s);
}

void AppendCountedString(const uint8_t* src, uint8_t* dst) {
  AppendCountedChars(dst, src, 1, src[0]);
}

void PrependCountedString(const uint8_t* prefix, uint8_t* s) {
  CountedString255 head;
  std::memcpy(head, prefix, size_t(prefix[0]) + 1);  // prefix may be s itself
  const int headLen = std::min<int>(head[0], kCountedStringMaxChars);
  // The prefix wins over s's tail: with a prefix of 200 and s of 100 characters, 54 of s are kept
  // for a total of 254.
  const int keep = std::min<int>(s[0], kCountedStringMaxChars - headLen);
  std::memmove(s + 1 + headLen, s + 1, size_t(keep));
  std::memcpy(s + 1, head + 1, size_t(headLen));
  s[0] = uint8_t(headLen + keep);
  CloseCounted(s);
}

void CountedToCString(const uint8_t* s, char* out) {
  std::memcpy(out, s + 1, s[0]);
  out[s[0]] = 0;
}

void CToCountedString(const char* src, uint8_t* out) {
  const int n = std::min<int>(CStringLength(src), kCountedStringMaxChars);
  std::memmove(out + 1, src, size_t(n));
  out[0] = uint8_t(n);
  out[n + 1] = 0;
}

size_t AppendCStringLimited(char* dst, const char* src, size_t size) {
  const size_t srcLen = std::strlen(src);
  // dst's current end is looked for only within size bytes; without a zero byte there nothing is
  // written.
  const char* end = static_cast<const char*>(std::memchr(dst, 0, size));
  if (!end) return size + srcLen;
  size_t n = size_t(end - dst);
  const size_t total = n + srcLen;
  // n + 1 < size leaves the last byte of the buffer for the zero byte.
  for (const char* p = src; *p != 0 && n + 1 < size; ++p) dst[n++] = *p;
  dst[n] = 0;
  return total;
}

int16_t AppendCString(char* dst, const char* src) {
  int16_t n = CStringLength(dst);
  for (const char* p = src; *p != 0 && n < kCStringLengthLimit; ++p) dst[n++] = *p;
  dst[n] = 0;
  return n;
}

char LowerAscii(char ch) { return (ch >= 'A' && ch <= 'Z') ? char(ch - 'A' + 'a') : ch; }

int16_t FindText(const void* text, const char* pattern, bool ignoreCase, int16_t limit) {
  const auto* t = static_cast<const uint8_t*>(text);
  const auto* pat = reinterpret_cast<const uint8_t*>(pattern);
  const int p = CStringLength(pattern);
  const bool cText = limit <= 255;
  // An empty pattern would be matched by the zero byte and then read behind its own end; an
  // empty C text would send the scan behind its terminator.
  if (p == 0 || (cText && t[0] == 0)) return -1;
  int matched = 0;
  int start = -1;
  int j = 0;
  uint8_t c = t[0];
  for (;;) {
    // On a mismatch the count restarts without testing the current byte against the pattern's
    // first character: "aab" against "ab" matches 'a', fails on the second 'a', then compares 'b'
    // with 'a', and ends at -1.
    if (SameChar(c, pat[matched], ignoreCase)) {
      ++matched;
      if (start < 0) start = j;
    } else {
      start = -1;
      matched = 0;
    }
    c = t[++j];
    // For a C text the zero byte returns whatever match is in progress; for a block only a
    // complete match counts there, and otherwise the scan goes on past the zero byte.
    if (c == 0 && (matched >= p || cText)) return int16_t(start);
    if (j > limit) return (c >= 1 && c <= 127) ? -1 : int16_t(start);
  }
}

int16_t FindInCountedText(uint8_t* s, const char* pattern, bool ignoreCase) {
  // CloseCounted puts a zero byte at the end, where the C-text scan stops.
  CloseCounted(s);
  return FindText(s + 1, pattern, ignoreCase, s[0]);
}

void SubstituteParams(uint8_t* s, const uint8_t* p0, const uint8_t* p1, const uint8_t* p2) {
  const uint8_t* params[3] = {p0, p1, p2};
  bool caret = false;
  int i = 1;
  while (i <= s[0]) {
    const uint8_t c = s[i];
    if (caret && c >= '0' && c <= '2') {
      const uint8_t* param = params[c - '0'];
      CountedString255 out;
      ClearCountedString(out);
      // The i - 2 characters are those before the caret; the caret and digit are dropped.
      AppendCountedChars(out, s, 1, int16_t(i - 2));
      if (param) AppendCountedChars(out, param, 1, param[0]);
      AppendCountedChars(out, s, int16_t(i + 1), int16_t(s[0] - i));
      std::memcpy(s, out, size_t(out[0]) + 2);
      caret = false;
      continue;  // position i now holds the second inserted character, or what followed
    }
    caret = c == '^';
    ++i;
  }
  CloseCounted(s);
}

int16_t ReportErrorText(uint8_t* errorText, const uint8_t* text) {
  if (errorText) {
    ClearCountedString(errorText);
    AppendCountedChars(errorText, text, 1, text[0]);
  }
  return kResultShowErrorText;
}

int32_t FourCharCodeFromText(const char* p) {
  const auto* b = reinterpret_cast<const uint8_t*>(p);
  return int32_t((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) |
                 uint32_t(b[3]));
}

int ReturnTrue() { return 1; }
