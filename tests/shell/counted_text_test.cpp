#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counted_text_fixture.h"
#include "shell/counted_text.h"

namespace {

using kxtest::Counted;
using kxtest::GuardedBuffer;
using kxtest::GuardedCounted;
using kxtest::Holds;

std::string Letters(size_t n, char first = 'a') {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += char(first + i % 26);
  return s;
}

TEST(CountedText, ClearEmptiesAndAcceptsNull) {
  Counted s("abc");
  ClearCountedString(s.data());
  EXPECT_EQ(s.bytes[0], 0);
  EXPECT_EQ(s.bytes[1], 0);
  ClearCountedString(nullptr);
}

TEST(CountedText, CStringLengthStopsAt32767) {
  EXPECT_EQ(CStringLength(""), 0);
  EXPECT_EQ(CStringLength("abc"), 3);
  const std::string longText(40000, 'x');
  EXPECT_EQ(CStringLength(longText.c_str()), 32767);
}

struct AppendCharsCase {
  size_t have;
  int16_t start;
  int16_t count;
  size_t wantLength;
};

TEST(CountedText, AppendCountedCharsStopsAt254WithAZeroByte) {
  const std::string src = "0123456789ABCDEF";
  const AppendCharsCase cases[] = {
      {250, 0, 10, 254},  // only the first 4 fit
      {0, 0, 16, 16},     {10, 3, 5, 15},   {254, 0, 1, 254},
      {255, 0, 0, 254},   // a length of 255 loses its last character
      {255, 0, 5, 254},   {20, 0, 0, 20},   {20, 0, -3, 20},
  };
  for (const AppendCharsCase& c : cases) {
    const std::string before = Letters(c.have);
    GuardedCounted dst(before);
    const uint8_t got = AppendCountedChars(dst.data(), src.data(), c.start, c.count);
    SCOPED_TRACE(testing::Message() << c.have << " + " << c.count);
    EXPECT_EQ(got, c.wantLength);
    std::string want = before + (c.count > 0 ? src.substr(c.start, c.count) : "");
    want.resize(c.wantLength);
    EXPECT_TRUE(Holds(dst, want));
  }
}

TEST(CountedText, AppendCharKeepsAtMost254) {
  const struct {
    size_t have;
    size_t want;
  } cases[] = {{0, 1}, {253, 254}, {254, 254}, {255, 254}};
  for (const auto& c : cases) {
    GuardedCounted s(Letters(c.have));
    EXPECT_EQ(AppendCharToCounted(s.data(), 'Z'), c.want) << c.have;
    EXPECT_TRUE(Holds(s, (Letters(c.have) + "Z").substr(0, c.want))) << c.have;
  }
}

struct JoinCase {
  size_t first;   // characters of the part that ends up first
  size_t second;  // characters of the part that ends up second
};

// Joining two strings whose lengths add past 255 once wrote 510 bytes into 256.
TEST(CountedText, AppendAndPrependCutTheJoinTo254) {
  const JoinCase cases[] = {{0, 0}, {10, 20}, {200, 54}, {200, 55}, {200, 100},
                            {255, 255}, {0, 255}, {255, 0}, {254, 1}};
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
    const std::string a = Letters(c.first, 'a'), b = Letters(c.second, 'A');
    const std::string want = (a + b).substr(0, std::min<size_t>(a.size() + b.size(), 254));
    GuardedCounted appended(a);
    const Counted tail(b);
    AppendCountedString(tail.data(), appended.data());
    EXPECT_TRUE(Holds(appended, want));

    GuardedCounted prepended(b);
    const Counted head(a);
    PrependCountedString(head.data(), prepended.data());
    EXPECT_TRUE(Holds(prepended, want));
  }
}

TEST(CountedText, AStringJoinsItself) {
  for (size_t n : {0, 5, 127, 200}) {
    const std::string t = Letters(n);
    const std::string want = (t + t).substr(0, std::min<size_t>(2 * n, 254));
    GuardedCounted s(t);
    AppendCountedString(s.data(), s.data());
    EXPECT_EQ(s.Text(), want) << n;
    GuardedCounted p(t);
    PrependCountedString(p.data(), p.data());
    EXPECT_EQ(p.Text(), want) << n;
    EXPECT_TRUE(s.GuardsIntact() && p.GuardsIntact());
  }
}

TEST(CountedText, CountedToCStringFillsLengthPlusOneBytes) {
  for (size_t n : {0, 1, 254}) {
    const Counted s(Letters(n));
    GuardedBuffer out(n + 1);
    CountedToCString(s.data(), out.chars());
    EXPECT_EQ(std::string(out.chars()), Letters(n));
    EXPECT_TRUE(out.GuardsIntact()) << n;
  }
}

TEST(CountedText, CToCountedStringKeepsAt254) {
  for (size_t n : {0, 1, 254, 255, 300, 40000}) {
    const std::string src = Letters(n);
    GuardedCounted out(Letters(7, 'q'));
    CToCountedString(src.c_str(), out.data());
    EXPECT_TRUE(Holds(out, src.substr(0, std::min<size_t>(n, 254)))) << n;
  }
}

struct LimitedCase {
  std::string dst;  // the buffer's text; "#" marks a buffer without a zero byte
  std::string src;
  size_t size;
  std::string want;
  size_t wantResult;
};

TEST(CountedText, AppendCStringLimitedNeverWritesPastTheSize) {
  const LimitedCase cases[] = {
      {"abc", "def", 10, "abcdef", 6},
      {"abc", "defghij", 7, "abcdef", 10},  // cut: one byte stays for the zero
      {"abc", "def", 4, "abc", 6},          // full: nothing fits
      {"", "xyz", 1, "", 3},
      {"#", "xyz", 0, "#", 3},               // no room even for a zero byte
      {"#", "hello", 255, "#", 260},        // no zero byte in the first 255 bytes
      {"abc", "", 4, "abc", 3},
  };
  for (const LimitedCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.dst << "' + '" << c.src << "' in " << c.size);
    GuardedBuffer buf(c.size, 'X');
    if (c.dst != "#") std::memcpy(buf.data(), c.dst.c_str(), c.dst.size() + 1);
    EXPECT_EQ(AppendCStringLimited(buf.chars(), c.src.c_str(), c.size), c.wantResult);
    if (c.want == "#") {
      EXPECT_EQ(std::string(buf.chars(), c.size), std::string(c.size, 'X'));
    } else {
      EXPECT_EQ(std::string(buf.chars()), c.want);
    }
    EXPECT_TRUE(buf.GuardsIntact());
  }
}

TEST(CountedText, AppendCStringJoinsIntoABufferThatHoldsTheResult) {
  GuardedBuffer buf(9);
  std::memcpy(buf.data(), "abc", 4);
  EXPECT_EQ(AppendCString(buf.chars(), "defgh"), 8);
  EXPECT_STREQ(buf.chars(), "abcdefgh");
  EXPECT_EQ(AppendCString(buf.chars(), ""), 8);
  EXPECT_TRUE(buf.GuardsIntact());
}

TEST(CountedText, AppendCStringStopsAt32767) {
  GuardedBuffer buf(32768);
  const std::string a(32760, 'a'), b(100, 'b');
  std::memcpy(buf.data(), a.c_str(), a.size() + 1);
  EXPECT_EQ(AppendCString(buf.chars(), b.c_str()), 32767);
  EXPECT_EQ(buf.data()[32767], 0);
  EXPECT_TRUE(buf.GuardsIntact());
}

TEST(CountedText, LowerAsciiLowersOnlyAsciiLetters) {
  EXPECT_EQ(LowerAscii('A'), 'a');
  EXPECT_EQ(LowerAscii('Z'), 'z');
  EXPECT_EQ(LowerAscii('a'), 'a');
  EXPECT_EQ(LowerAscii('@'), '@');
  EXPECT_EQ(LowerAscii('['), '[');
  EXPECT_EQ(LowerAscii(char(0xC4)), char(0xC4));
}

struct FindCase {
  std::string text;
  const char* pattern;
  bool ignoreCase;
  int16_t want;
};

TEST(CountedText, FindTextMatchesOnlyWhereTheTextEnds) {
  const FindCase cases[] = {
      {"photoshp", "Photoshp", true, 0},
      {"Photo", "Photoshp", true, 0},  // the text ends inside a match begun at 0
      {"xPhotoshp", "Photoshp", true, 1},
      {"Photoshop", "Photoshp", true, 8},  // the scan resets at the second o, "p" begins again
      {"PhotoshpX", "Photoshp", true, -1},
      {"photoshp", "Photoshp", false, -1},
      {"Photoshp", "Photoshp", false, 0},
      {"PPhotoshp", "Photoshp", true, 8},  // the byte that broke a match is not tried again
      {"", "Photoshp", true, -1},
      {"abc", "", true, -1},
      {"PM", "PM5", true, 0},
  };
  for (const FindCase& c : cases) {
    EXPECT_EQ(FindText(c.text.c_str(), c.pattern, c.ignoreCase, 255), c.want)
        << c.text << " / " << c.pattern;
  }
}

// A block longer than 255 bytes is searched past its zero bytes, and a match counts where a
// zero byte follows it; the scan reads two bytes behind the limit and no further.
TEST(CountedText, FindTextSearchesABlockPastZeroBytes) {
  std::vector<uint8_t> block(400, 0);
  const char name[] = "InternalName";
  std::memcpy(block.data() + 300, name, sizeof name);  // with its zero byte
  std::memcpy(block.data() + 20, "Internal", 8);        // a beginning, then a zero byte
  const int16_t limit = 380;
  // Exactly limit + 2 readable bytes, so that ASan sees a read behind them.
  std::vector<uint8_t> exact(block.begin(), block.begin() + limit + 2);
  EXPECT_EQ(FindText(exact.data(), "internalname", true, limit), 300);
  EXPECT_EQ(FindText(exact.data(), "FileVersion", true, limit), -1);
  // A match that the limit cuts off is not reported.
  EXPECT_EQ(FindText(exact.data(), "internalname", true, 305), -1);
}

TEST(CountedText, FindInCountedTextSearchesTheCharacters) {
  Counted s("xPhotoshp");
  EXPECT_EQ(FindInCountedText(s.data(), "photoshp", true), 1);
  Counted full(Letters(255));
  FindInCountedText(full.data(), "zz", false);
  EXPECT_EQ(full.bytes[0], 254);
  EXPECT_EQ(full.bytes[255], 0);
}

struct SubstituteCase {
  std::string message;
  std::string p1;
  std::string want;
};

TEST(CountedText, SubstituteParamsReplacesCaretDigits) {
  const Counted p0("zero");
  const SubstituteCase cases[] = {
      {"An integer is required between ^1 and ^2.", "1",
       "An integer is required between 1 and 10."},
      {"^^1", "X", "^X"},
      {"a ^3 b", "X", "a ^3 b"},
      {"end^", "X", "end^"},
      {"^0/^1/^2", "one", "zero/one/10"},
      {"[^1]", "", "[]"},
      {"^1^1", "", "^1"},          // behind an empty parameter the next character is skipped
      {"^1", "^1", "^1"},          // an inserted placeholder at the start is not replaced
      {"x^1y", "ab", "xaby"},
  };
  for (const SubstituteCase& c : cases) {
    GuardedCounted s(c.message);
    const Counted p1(c.p1), p2("10");
    SubstituteParams(s.data(), p0.data(), p1.data(), p2.data());
    EXPECT_TRUE(Holds(s, c.want)) << c.message;
  }
}

TEST(CountedText, SubstituteParamsCutsTheResultAndEnds) {
  // A parameter that carries its own placeholder grows the text until the cut removes it.
  GuardedCounted s("^1");
  const Counted p1("a^1");
  SubstituteParams(s.data(), nullptr, p1.data(), nullptr);
  EXPECT_EQ(s.data()[0], 254);
  EXPECT_TRUE(s.Terminated());
  EXPECT_TRUE(s.GuardsIntact());

  GuardedCounted big(Letters(100) + "^1" + Letters(100));
  const Counted p(Letters(200, 'A'));
  SubstituteParams(big.data(), nullptr, p.data(), nullptr);
  EXPECT_EQ(big.Text(), (Letters(100) + Letters(200, 'A')).substr(0, 254));
  EXPECT_TRUE(big.GuardsIntact());

  // A NULL parameter that the message uses counts as empty.
  GuardedCounted n("a^2b");
  SubstituteParams(n.data(), nullptr, nullptr, nullptr);
  EXPECT_EQ(n.Text(), "ab");
}

TEST(CountedText, ReportErrorTextFillsTheHostsTextAndAsksToShowIt) {
  const Counted text("Out of range");
  GuardedCounted host(Letters(30));
  EXPECT_EQ(ReportErrorText(host.data(), text.data()), -30904);
  EXPECT_TRUE(Holds(host, "Out of range"));
  EXPECT_EQ(ReportErrorText(nullptr, text.data()), -30904);
}

TEST(CountedText, FourCharCodeFromTextPutsTheFirstCharacterHighest) {
  EXPECT_EQ(FourCharCodeFromText("PIPL"), 0x5049504C);
  EXPECT_EQ(FourCharCodeFromText("8BIM"), 0x3842494D);
  EXPECT_EQ(uint32_t(FourCharCodeFromText("\xC4\x80\x01\xFF")), 0xC48001FFu);
  EXPECT_EQ(ReturnTrue(), 1);
}

}  // namespace
