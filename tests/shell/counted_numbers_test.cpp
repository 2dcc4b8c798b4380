/*
 * Tests the readers and writers of numbers in length-prefixed strings. ParseCountedInteger and
 * ParseCountedDecimal return 0 when the text is no number, 2 for a negative value and 1 otherwise.
 * They leave the string altered as each case's expected text shows. SplitAtDecimalSeparator,
 * IntegerPower, IntegerToCounted and FormatDecimalText are checked on worked values. Each string
 * lives in a GuardedCounted whose 256 bytes end the heap block, so every case also checks the zero
 * byte behind the text and that nothing outside those bytes was written.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "counted_text_fixture.h"
#include "shell/counted_numbers.h"

namespace {

using kxtest::Counted;
using kxtest::GuardedCounted;
using kxtest::Holds;

struct IntegerCase {
  std::string text;
  int16_t want;
  int32_t wantValue;     // the value stored, or the sentinel when out stays untouched
  std::string wantText;  // the text afterwards
};

// Any value not produced by parsing these texts, so that an out parameter left unwritten can be
// told apart from one that was stored.
constexpr int32_t kUntouched = -777;

TEST(CountedNumbers, ParseCountedIntegerReadsBlanksSignAndDigits) {
  // Ten digits already yield 2147483647, even though 1234567890 would fit in 32 bits, while nine
  // digits are stored as read. A lone "-" counts as negative zero and leaves an empty string.
  const IntegerCase cases[] = {
      {"  -12  ", 2, -12, "12"},
      {"12a", 0, kUntouched, "12"},
      {"1 2", 0, kUntouched, "1"},  // the visit ends at the digit behind the blank
      {"- 5", 2, -5, "5"},
      {"-", 2, 0, ""},
      {"abc", 0, kUntouched, "abc"},
      {"", 0, kUntouched, ""},
      {"   ", 0, kUntouched, "   "},
      {"1234567890", 1, 2147483647, "1234567890"},
      {"123456789", 1, 123456789, "123456789"},
      {"0", 1, 0, "0"},
      {"--5", 0, kUntouched, ""},
      {"5-", 0, kUntouched, "5"},
      {"a12", 0, kUntouched, "a12"},  // the error came before anything was accepted
      // A full string of digits keeps 254 of them, so that the zero byte stays in the buffer.
      {std::string(255, '7'), 1, 2147483647, std::string(254, '7')},
      {std::string(254, '7') + "a", 0, kUntouched, std::string(254, '7')},
      {"-" + std::string(254, '7'), 2, -2147483647, std::string(254, '7')},
  };
  for (const IntegerCase& c : cases) {
    GuardedCounted s(c.text);
    int32_t value = kUntouched;
    EXPECT_EQ(ParseCountedInteger(s.data(), &value), c.want) << "'" << c.text << "'";
    EXPECT_EQ(value, c.wantValue) << "'" << c.text << "'";
    EXPECT_EQ(s.Text(), c.wantText) << "'" << c.text << "'";
    EXPECT_TRUE(s.Terminated()) << "'" << c.text << "'";
    EXPECT_TRUE(s.GuardsIntact());
  }
}

// The split happens at the last '.' or ','. "1.2,5" keeps "1.2" as the whole part and moves "5"
// into the second string. Text with no separator leaves the fraction empty.
TEST(CountedNumbers, SplitAtTheLastSeparator) {
  const struct {
    std::string text, whole, fraction;
  } cases[] = {
      {"1.2,5", "1.2", "5"}, {"12,25", "12", "25"}, {".5", "", "5"},
      {"7.", "7", ""},       {"42", "42", ""},      {"", "", ""},
  };
  for (const auto& c : cases) {
    GuardedCounted s(c.text), fraction("");
    SplitAtDecimalSeparator(s.data(), fraction.data());
    EXPECT_EQ(s.Text(), c.whole) << c.text;
    EXPECT_TRUE(s.Terminated());
    EXPECT_EQ(fraction.Text(), c.fraction) << c.text;
    EXPECT_TRUE(s.GuardsIntact() && fraction.GuardsIntact());
  }
}

struct DecimalCase {
  std::string text;
  int16_t want;
  double wantValue;  // ignored when want is 0 (out stays untouched)
};

// The value is only compared when the parse succeeds; on a 0 result the -777.0 placed before the
// call must survive.
TEST(CountedNumbers, ParseCountedDecimalReadsBothSeparators) {
  const DecimalCase cases[] = {
      {"-0.5", 2, -0.5},  {"12,25", 1, 12.25}, {".5", 1, 0.5},   {"-.5", 2, -0.5},
      {"-1.5", 2, -1.5},  {"2,75", 1, 2.75},   {"3", 1, 3.0},    {"3.", 1, 3.0},
      {" 4.25 ", 1, 4.25}, {"0.05", 1, 0.05},  {"", 0, 0},       {".", 0, 0},
      {"abc", 0, 0},
      // Characters the integer reader rejects make the whole text not a number.
      {"1.2.3", 0, 0},    {"12a.5", 0, 0},     {"a.5", 0, 0},    {"1.5a", 0, 0},
      {"1.-5", 0, 0},     {"1 2.5", 0, 0},
      // Full strings of digits, with and without a separator.
      {std::string(255, '3'), 1, 2147483647.0},
      {std::string(254, '3') + ".", 1, 2147483647.0},
      {"." + std::string(254, '5'), 1, 2147483647.0 / IntegerPower(10, 254)},
  };
  for (const DecimalCase& c : cases) {
    GuardedCounted s(c.text);
    double value = -777.0;
    EXPECT_EQ(ParseCountedDecimal(s.data(), &value), c.want) << "'" << c.text << "'";
    EXPECT_DOUBLE_EQ(value, c.want == 0 ? -777.0 : c.wantValue) << "'" << c.text << "'";
    EXPECT_TRUE(s.Terminated()) << "'" << c.text << "'";
    EXPECT_TRUE(s.GuardsIntact());
  }
}

TEST(CountedNumbers, IntegerPowerSquaresHalfTheFactors) {
  EXPECT_EQ(IntegerPower(10, 0), 1.0);
  EXPECT_EQ(IntegerPower(10, 1), 10.0);
  EXPECT_EQ(IntegerPower(10, 5), 100000.0);
  EXPECT_EQ(IntegerPower(2, 10), 1024.0);
  EXPECT_EQ(IntegerPower(0, 3), 0.0);
  // 10 to the 400th exceeds the range of a double, so the result must be infinity rather than a
  // wrapped or finite value.
  EXPECT_TRUE(std::isinf(IntegerPower(10, 400)));
}

TEST(CountedNumbers, IntegerToCountedWritesTheSign) {
  const struct {
    int32_t value;
    const char* want;
  } cases[] = {{0, "0"}, {7, "7"}, {-42, "-42"}, {2147483647, "2147483647"},
               {std::numeric_limits<int32_t>::min(), "-2147483648"}};
  for (const auto& c : cases) {
    GuardedCounted s("junk");
    IntegerToCounted(c.value, s.data());
    EXPECT_TRUE(Holds(s, c.want));
  }
}

struct FormatCase {
  double x;
  int16_t decimals;
  const char* want;
};

TEST(CountedNumbers, FormatDecimalTextRoundsAndTrims) {
  // Rounding sends 2.5 with 0 decimals to "3.0" and 12.345 with 2 to "12.35". Trailing zeros are
  // trimmed, but one decimal digit always stays: 1.1 with 2 decimals gives "1.1", and 4.0 gives
  // "4.0".
  const FormatCase cases[] = {
      {4.0, 1, "4.0"},    {2.5, 1, "2.5"},     {1.1, 2, "1.1"},  {12.345, 2, "12.35"},
      {2.5, 0, "3.0"},    {-0.5, 1, "-0.5"},   {0.0, 0, "0.0"},  {7.25, 0, "7.0"},
      {2.7, 0, "3.0"},    {2.4, 0, "2.0"},     {1.96, 1, "2.0"},  {1.05, 2, "1.05"},
      {-3.0, 2, "-3.0"},  {100.125, 3, "100.125"}, {0.04, 1, "0.0"},
      {-2, -3, "-2.0"},   // a negative count of decimals counts as 0
  };
  for (const FormatCase& c : cases) {
    GuardedCounted s("junk");
    FormatDecimalText(s.data(), c.x, c.decimals);
    EXPECT_TRUE(Holds(s, c.want)) << c.x << " with " << c.decimals;
  }
}

// Beyond the meant range the text is ours to choose, but it stays a short run of digits.
TEST(CountedNumbers, FormatDecimalTextStaysInItsBufferOnAnyValue) {
  const double values[] = {5e9, -1e300, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(), 1e-300, 4294967296.5};
  for (double x : values) {
    // Decimal counts up to 32767 must still leave the text within 254 characters, terminated, and
    // made only of a sign, digits and a point.
    for (int16_t decimals : {0, 2, 9, 300, 32767}) {
      GuardedCounted s("junk");
      FormatDecimalText(s.data(), x, decimals);
      EXPECT_TRUE(s.Terminated()) << x;
      EXPECT_TRUE(s.GuardsIntact()) << x;
      for (char ch : s.Text()) EXPECT_TRUE(ch == '-' || ch == '.' || (ch >= '0' && ch <= '9'));
    }
  }
  GuardedCounted s("");
  FormatDecimalText(s.data(), 5e9, 1);
  // 5e9 minus 2^32 (4294967296) is 705032704, which gives the integer part written here.
  EXPECT_EQ(s.Text(), "705032704.0");  // the integer part modulo 2^32
}

}  // namespace
