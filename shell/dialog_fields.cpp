#include "shell/dialog_fields.h"

#include "shell/counted_numbers.h"
#include "shell/dialog_helpers.h"
#include "shell/host_alerts.h"

namespace {

// The item text read into a counted string keeps room for its zero byte.
constexpr int kItemTextLimit = 254;

// The user has to see the range and retype: a beep, the alert, then the field's text
// selected with the keyboard focus in it.
void ExplainRange(HWND dialog, int16_t id, int16_t alertId, int16_t message, const uint8_t* low,
                  const uint8_t* high) {
  MessageBeep(MB_ICONEXCLAMATION);
  ShowHostAlertTyped(dialog, alertId, message, low, high, kAlertTypeCaution);
  SelectDialogItemText(dialog, id);
  SetFocus(GetDlgItem(dialog, id));
}

// The item's text through one of the number readers: not a number (value 0), or the number
// and whether it lies in low..high.
template <typename T>
int16_t FetchNumberItem(HWND dialog, int16_t id, T low, T high, T* value,
                        int16_t (*parse)(uint8_t*, T*)) {
  CountedString255 text;
  ClearCountedString(text);
  GetDialogItemCountedText(dialog, id, text);
  T n = 0;
  if (parse(text, &n) == kNotANumber) {
    *value = 0;
    return kFieldNotANumber;
  }
  *value = n;
  return n < low || n > high ? kFieldOutOfRange : kFieldInRange;
}

}  // namespace

void GetDialogItemCountedText(HWND dialog, int16_t id, uint8_t* out) {
  char text[kItemTextLimit] = {};
  const UINT n = GetDlgItemTextA(dialog, id, text, kItemTextLimit);
  AppendCountedChars(out, text, 0, int16_t(n));
}

void SetDialogItemCountedText(HWND dialog, int16_t id, uint8_t* text) {
  if (text[0] == 255) text[0] = kCountedStringMaxChars;
  text[text[0] + 1] = 0;
  SetDlgItemTextA(dialog, id, reinterpret_cast<const char*>(text + 1));
}

int16_t FetchIntegerItem(HWND dialog, int16_t id, int32_t low, int32_t high, int32_t* value) {
  return FetchNumberItem(dialog, id, low, high, value, ParseCountedInteger);
}

void AlertIntegerOutOfRange(HWND dialog, int16_t id, int32_t low, int32_t high, int32_t* value,
                            int16_t alertId) {
  *value = low > *value ? low : high;
  SetDlgItemInt(dialog, id, UINT(*value), TRUE);
  CountedString255 lowText, highText;
  IntegerToCounted(low, lowText);
  IntegerToCounted(high, highText);
  ExplainRange(dialog, id, alertId, kStringIntegerRange, lowText, highText);
}

int16_t FetchDecimalItem(HWND dialog, int16_t id, double low, double high, double* value) {
  return FetchNumberItem(dialog, id, low, high, value, ParseCountedDecimal);
}

void StuffDecimalItem(HWND dialog, int16_t id, double value, int16_t decimals) {
  CountedString255 text;
  FormatDecimalText(text, value, decimals);
  SetDialogItemCountedText(dialog, id, text);
}

void AlertDecimalOutOfRange(HWND dialog, int16_t id, double low, double high, double* value,
                            int16_t alertId) {
  const double old = *value;
  CountedString255 text, fraction;
  ClearCountedString(text);
  ClearCountedString(fraction);
  GetDialogItemCountedText(dialog, id, text);
  SplitAtDecimalSeparator(text, fraction);
  const int16_t decimals = fraction[0];
  *value = low > old ? low : high;
  StuffDecimalItem(dialog, id, *value, decimals);
  CountedString255 lowText, highText;
  FormatDecimalText(lowText, low, decimals);
  FormatDecimalText(highText, high, decimals);
  ExplainRange(dialog, id, alertId, kStringDecimalRange, lowText, highText);
}
