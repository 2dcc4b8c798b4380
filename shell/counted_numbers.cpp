#include "shell/counted_numbers.h"

#include <algorithm>
#include <cmath>

namespace {

enum class IntegerText { Empty, Rejected, Number };

// The integer reader, telling an empty text from one with characters it rejected (both of
// which ParseCountedInteger reports as 0).
IntegerText ReadInteger(uint8_t* s, int32_t* out, bool* negative) {
  uint8_t digits[kCountedStringBytes];
  int nDigits = 0;
  bool minus = false, trailing = false, rejected = false;
  for (int i = 1; i <= s[0] && !rejected; ++i) {
    const uint8_t c = s[i];
    if (c == ' ') {
      if (nDigits > 0) trailing = true;
    } else if (c == '-' && nDigits == 0 && !minus) {
      minus = true;
    } else if (c >= '0' && c <= '9' && !trailing) {
      digits[nDigits++] = c;
    } else {
      rejected = true;
    }
  }
  *negative = minus;
  if (nDigits == 0 && !minus) return rejected ? IntegerText::Rejected : IntegerText::Empty;
  // 255 digits leave no room for the zero byte: the text keeps 254 of them, like every
  // string the shell produces. The value below still sees them all.
  const int kept = std::min(nDigits, int(kCountedStringMaxChars));
  s[0] = uint8_t(kept);
  std::copy(digits, digits + kept, s + 1);
  s[kept + 1] = 0;
  if (rejected) return IntegerText::Rejected;
  int32_t value = 0;
  if (nDigits > 9) {
    value = 2147483647;
  } else {
    for (int k = 0; k < nDigits; ++k) value = value * 10 + (digits[k] - '0');
  }
  *out = minus ? -value : value;
  return IntegerText::Number;
}

// The integer part of v modulo 2^32, 0 for what has none (infinities, NaN).
uint32_t Whole(double v) {
  const double t = std::trunc(v);
  if (!std::isfinite(t)) return 0;
  double m = std::fmod(t, 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return uint32_t(m);
}

// Appends the decimal digits of v to s.
void AppendDecimalDigits(uint8_t* s, uint32_t v) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = char('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) AppendCharToCounted(s, digits[--n]);
}

}  // namespace

int16_t ParseCountedInteger(uint8_t* s, int32_t* out) {
  bool negative = false;
  if (ReadInteger(s, out, &negative) != IntegerText::Number) return kNotANumber;
  return negative ? kNumberNegative : kNumberPositive;
}

void SplitAtDecimalSeparator(uint8_t* s, uint8_t* fraction) {
  for (int i = s[0]; i >= 1; --i) {
    if (s[i] != '.' && s[i] != ',') continue;
    AppendCountedChars(fraction, s, int16_t(i + 1), int16_t(s[0] - i));
    s[0] = uint8_t(i - 1);
    s[i] = 0;
    return;
  }
}

int16_t ParseCountedDecimal(uint8_t* s, double* out) {
  CountedString255 fraction;
  ClearCountedString(fraction);
  SplitAtDecimalSeparator(s, fraction);
  int32_t whole = 0, part = 0;
  bool wholeNegative = false, partNegative = false;
  const IntegerText a = ReadInteger(s, &whole, &wholeNegative);
  const IntegerText b = ReadInteger(fraction, &part, &partNegative);
  // "1.2.3" or "12a.5" must not read as the fraction alone, nor "1.5a" as 1.
  if (a == IntegerText::Rejected || b == IntegerText::Rejected || partNegative) {
    return kNotANumber;
  }
  if (a != IntegerText::Number && b != IntegerText::Number) return kNotANumber;
  const double d = IntegerPower(10, fraction[0]);
  if (whole < 0 || wholeNegative) {
    *out = whole - part / d;
    return kNumberNegative;
  }
  *out = whole + part / d;
  return kNumberPositive;
}

double IntegerPower(uint32_t base, uint16_t n) {
  double r = 1.0;
  for (int k = 0; k < n / 2; ++k) r *= base;
  r *= r;
  if (n % 2 != 0) r *= base;
  return r;
}

void IntegerToCounted(int32_t value, uint8_t* s) {
  ClearCountedString(s);
  if (value < 0) AppendCharToCounted(s, '-');
  AppendDecimalDigits(s, value < 0 ? 0u - uint32_t(value) : uint32_t(value));
}

void FormatDecimalText(uint8_t* s, double x, int16_t decimals) {
  ClearCountedString(s);
  const int places = std::max<int>(decimals, 0);
  const bool negative = x < 0;
  double a = std::fabs(x);
  const double t = IntegerPower(10, uint16_t(places)) * a;
  if (10 * (t - Whole(t)) >= 5) a += 5 / IntegerPower(10, uint16_t(places + 1));
  int n = places;
  if (places > 1) {
    const double t2 = IntegerPower(10, uint16_t(places - 1)) * a;
    if (10 * (t2 - Whole(t2)) < 1) n = places - 1;
  }
  if (negative) AppendCharToCounted(s, '-');
  // The integer part as unsigned text, so that the wrap past 2^31 still reads as digits.
  AppendDecimalDigits(s, Whole(a));
  AppendCharToCounted(s, '.');
  // The true fraction, so that every digit stays 0..9 even where the integer part wrapped.
  a = std::isfinite(a) ? a - std::trunc(a) : 0.0;
  // With no decimals the one digit after the point is 0: the value is already rounded to a
  // whole number, and its remaining fraction is no digit of it.
  if (n == 0) {
    AppendCharToCounted(s, '0');
    return;
  }
  int written = 0;
  do {
    const int d = int(Whole(10 * a));
    AppendCharToCounted(s, char('0' + d));
    a = 10 * a - d;
    ++written;
  } while (a > 0 && written < n && s[0] < kCountedStringMaxChars);
}
