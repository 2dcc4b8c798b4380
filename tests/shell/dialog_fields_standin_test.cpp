// Text and number fields with their range alerts, on the headless user32.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/module_handle.h"
#include "shell/counted_numbers.h"
#include "shell/dialog_fields.h"
#include "shell/library_load.h"

namespace {

// Id of the single edit item that each test dialog holds.
constexpr int16_t kField = 7;

class DialogFields : public ::testing::Test {
 protected:
  void SetUp() override {
    // The module handle is swapped for this test binary's own and restored in TearDown, so later
    // tests see the value they had before.
    savedModule = ModuleInstance;
    ModuleInstance = OwnModuleHandle();
    Restart("");
  }
  // A fresh user interface with one dialog whose field holds typed.
  void Restart(const char* typed) {
    // Each Restart starts from a reset interface, which is what lets per-case counts such as a
    // single message box hold.
    UiReset();
    // "#32770" is the standard dialog window class.
    d = UiCreateWindow(nullptr, {0, 0, 300, 200}, {0, 0, 300, 200}, WS_POPUP, "#32770");
    UiAddDialogItem(d, kField, "edit", WS_VISIBLE | WS_TABSTOP, typed);
  }
  void TearDown() override { ModuleInstance = savedModule; }

  void Type(const std::string& text) { SetDlgItemTextA(d, kField, text.c_str()); }
  std::string Field() {
    char text[300];
    GetDlgItemTextA(d, kField, text, sizeof text);
    return text;
  }
  // The functions called since the field was typed, in order, without the reads.
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    for (const UiCall& c : UiCallLog())
      if (c.function != "GetDlgItemTextA") out.push_back(c.function);
    return out;
  }

  HINSTANCE savedModule = nullptr;
  HWND d = nullptr;
};

TEST_F(DialogFields, IntegerFieldsReadWithTheirRange) {
  struct Case {
    const char* text;
    int32_t low, high;
    int16_t result;
    int32_t value;
  };
  // Result 0 means in range; 1 means out of range, with the number still stored; 2 means not a
  // number, with 0 stored. So "12" over 0..10 gives 1 and 12, "12a" gives 2 and 0, surrounding
  // spaces are accepted, and a lone "-" reads as 0 in range.
  const Case cases[] = {
      {"5", 0, 10, 0, 5},      {"12", 0, 10, 1, 12},        {"-3", 0, 10, 1, -3},
      {"", 0, 10, 2, 0},       {"  -12  ", -20, 0, 0, -12}, {"12a", 0, 100, 2, 0},
      {"abc", 0, 10, 2, 0},    {"10", 0, 10, 0, 10},        {"0", 0, 10, 0, 0},
      {"-", -1, 1, 0, 0},      {"1234567890", 0, 10, 1, 2147483647},
  };
  for (const Case& c : cases) {
    Type(c.text);
    // Starting at 77 means a row expecting 0 fails if nothing is written.
    int32_t value = 77;
    EXPECT_EQ(FetchIntegerItem(d, kField, c.low, c.high, &value), c.result) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST_F(DialogFields, IntegerRangeAlertPutsTheNearestBoundInFieldAndValue) {
  struct Case {
    const char* typed;
    int32_t low, high;
    int32_t corrected;
    const char* field;
    const char* message;
  };
  const Case cases[] = {
      {"12", 0, 10, 10, "10", "An integer is required between 0 and 10."},
      {"-3", 0, 10, 0, "0", "An integer is required between 0 and 10."},
      {"-300", -200, -100, -200, "-200", "An integer is required between -200 and -100."},
  };
  for (const Case& c : cases) {
    // Each case restarts, so the call log and the single message box belong to that case alone.
    Restart(c.typed);
    int32_t value = 0;
    ASSERT_EQ(FetchIntegerItem(d, kField, c.low, c.high, &value), 1);
    // The value moves to the nearest bound and is written back to the field: 12 over 0..10 becomes
    // 10, and -300 over -200..-100 becomes -200.
    AlertIntegerOutOfRange(d, kField, c.low, c.high, &value, 1);
    EXPECT_EQ(value, c.corrected);
    EXPECT_EQ(Field(), c.field);
    const std::vector<UiCall> boxes = UiCallsTo("MessageBoxA");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.message);
    EXPECT_EQ(boxes[0].window, d);
    EXPECT_EQ(boxes[0].numbers[0], int64_t(MB_OK | MB_ICONEXCLAMATION));
    // The beep comes before the box, and the field is selected for retyping after it.
    const std::vector<std::string> calls = Calls();
    // Index of the first call to f, or the list's length when f never occurs.
    const auto at = [&](const char* f) { return std::find(calls.begin(), calls.end(), f) - calls.begin(); };
    EXPECT_LT(at("SetDlgItemInt"), at("MessageBeep"));
    EXPECT_LT(at("MessageBeep"), at("MessageBoxA"));
    EXPECT_LT(at("MessageBoxA"), at("SendMessageA"));
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kField));
    // EM_GETSEL packs the selection start in the low word and the end in the high word; the whole
    // text is selected, so "10" gives 2 << 16.
    EXPECT_EQ(SendDlgItemMessageA(d, kField, EM_GETSEL, 0, 0),
              LRESULT(std::string(c.field).size() << 16));
  }
}

TEST_F(DialogFields, AlertIdZeroStillCorrectsBeepsAndSelects) {
  Type("99");
  int32_t value = 99;
  // Alert id 0 skips only the message box: the value and the field are still corrected, one beep
  // sounds and the field gets the focus.
  AlertIntegerOutOfRange(d, kField, 0, 10, &value, 0);
  EXPECT_EQ(value, 10);
  EXPECT_EQ(Field(), "10");
  EXPECT_TRUE(UiCallsTo("MessageBoxA").empty());
  EXPECT_EQ(UiCallsTo("MessageBeep").size(), 1u);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, kField));

  Type("7.5");
  double x = 7.5;
  AlertDecimalOutOfRange(d, kField, 0, 5, &x, 0);
  EXPECT_EQ(x, 5.0);
  EXPECT_EQ(Field(), "5.0");
  EXPECT_TRUE(UiCallsTo("MessageBoxA").empty());
  // Beeps add up because there is no restart in between, so the decimal alert's beep makes two.
  EXPECT_EQ(UiCallsTo("MessageBeep").size(), 2u);
}

TEST_F(DialogFields, DecimalFieldsReadEitherSeparator) {
  struct Case {
    const char* text;
    double low, high;
    int16_t result;
    double value;
  };
  // A dot or a comma separates the decimals, and a leading point is accepted; a second separator
  // or letters give 2, while an out-of-range number such as -0.25 over 0..1 gives 1 and is still
  // stored.
  const Case cases[] = {
      {"-1.5", -2, 2, 0, -1.5}, {"2,75", 0, 2, 1, 2.75}, {".5", 0, 1, 0, 0.5},
      {"", 0, 1, 2, 0},          {"1.2.3", 0, 9, 2, 0},   {"abc", 0, 1, 2, 0},
      {"-0.25", 0, 1, 1, -0.25}, {"3", 0, 5, 0, 3},
  };
  for (const Case& c : cases) {
    Type(c.text);
    double value = 77;
    EXPECT_EQ(FetchDecimalItem(d, kField, c.low, c.high, &value), c.result) << c.text;
    EXPECT_DOUBLE_EQ(value, c.value) << c.text;
  }
}

TEST_F(DialogFields, DecimalRangeAlertKeepsTheTypedNumberOfDecimals) {
  struct Case {
    const char* typed;
    double low, high;
    double corrected;
    const char* field;
    const char* message;
  };
  // The corrected field uses as many decimals as were typed, then drops trailing zeros down to
  // one. "7.50" gives two, so 5.00 shows as "5.0"; "7,125" gives three, so 2.250 shows as "2.25";
  // "-2" gives none, yet "0.0" still shows one; "-0.5" gives one, so the bound 0.25 shows as "0.3"
  // while the value stays 0.25. The message's bounds use the same form.
  const Case cases[] = {
      {"7.50", 0, 5, 5, "5.0", "A decimal number is required between 0.0 and 5.0."},
      {"7,125", 0.5, 2.25, 2.25, "2.25", "A decimal number is required between 0.5 and 2.25."},
      {"-2", 0, 5, 0, "0.0", "A decimal number is required between 0.0 and 5.0."},
      {"-0.5", 0.25, 1, 0.25, "0.3", "A decimal number is required between 0.3 and 1.0."},
  };
  for (const Case& c : cases) {
    Restart(c.typed);
    double value = 0;
    ASSERT_EQ(FetchDecimalItem(d, kField, c.low, c.high, &value), 1) << c.typed;
    AlertDecimalOutOfRange(d, kField, c.low, c.high, &value, 3);
    EXPECT_EQ(value, c.corrected) << c.typed;
    EXPECT_EQ(Field(), c.field) << c.typed;
    const std::vector<UiCall> boxes = UiCallsTo("MessageBoxA");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.message);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kField));
  }
}

TEST_F(DialogFields, StuffWritesTheFormattedNumber) {
  struct Case {
    double value;
    int16_t decimals;
    const char* text;
  };
  // Rounds to the given decimals, then drops trailing zeros but keeps one digit after the point:
  // 12.345 at 2 is "12.35", 1.1 at 2 is "1.1", and 2.5 at 0 is "3.0".
  const Case cases[] = {{12.345, 2, "12.35"}, {4.0, 1, "4.0"}, {1.1, 2, "1.1"},
                        {-0.5, 1, "-0.5"},    {2.5, 0, "3.0"}};
  for (const Case& c : cases) {
    StuffDecimalItem(d, kField, c.value, c.decimals);
    EXPECT_EQ(Field(), c.text) << c.value;
  }
}

TEST_F(DialogFields, CountedTextTravelsBothWaysWithinItsLimits) {
  CountedString255 s;
  std::memset(s, 'x', sizeof s);
  // A length byte of 255 is too long for the setter, which cuts its own input to 254 and writes a
  // terminator at s[255]; the field gets 254 characters.
  s[0] = 255;
  SetDialogItemCountedText(d, kField, s);
  EXPECT_EQ(s[0], 254);
  EXPECT_EQ(s[255], 0);
  EXPECT_EQ(Field(), std::string(254, 'x'));

  CountedString255 out;
  ClearCountedString(out);
  GetDialogItemCountedText(d, kField, out);
  EXPECT_EQ(out[0], 253);  // the read keeps room for its terminator
  EXPECT_EQ(out[254], 0);

  // A short field reads back with its exact length, with the characters right after the count
  // byte.
  Type("abc");
  ClearCountedString(out);
  GetDialogItemCountedText(d, kField, out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1)), "abc");
  EXPECT_EQ(out[0], 3);
}

}  // namespace
