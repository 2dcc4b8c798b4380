// Text and number fields of dialogs: item texts as length-prefixed strings, and integer and
// decimal fields read with a range check that, when the value is out of range, corrects the
// field and explains the range to the user.
//
// The expected use: FetchIntegerItem (or FetchDecimalItem); on result kFieldOutOfRange the
// caller calls AlertIntegerOutOfRange (or AlertDecimalOutOfRange) with the same range and
// value, which puts the nearest bound in the field and in the value.
#pragma once

#include <cstdint>

#include "platform/win32/user_interface.h"
#include "shell/counted_text.h"

// Results of the field readers.
enum : int16_t { kFieldInRange = 0, kFieldOutOfRange = 1, kFieldNotANumber = 2 };

// Appends the item's text, at most 253 characters, to out (callers pass it empty).
void GetDialogItemCountedText(HWND dialog, int16_t id, uint8_t* out);
// Sets the item's text to text's characters; a length of 255 is first cut to 254 in the
// caller's string, and a zero byte is written after its characters.
void SetDialogItemCountedText(HWND dialog, int16_t id, uint8_t* text);

// Reads an integer field: kFieldNotANumber with *value = 0 when it holds no number, else
// *value = the number and whether it lies in low..high.
int16_t FetchIntegerItem(HWND dialog, int16_t id, int32_t low, int32_t high, int32_t* value);
// Puts the bound nearest to *value in *value and in the field, beeps, shows string 16990 with
// the bounds (unless alertId is 0), and selects the field's text for the user to retype.
void AlertIntegerOutOfRange(HWND dialog, int16_t id, int32_t low, int32_t high, int32_t* value,
                            int16_t alertId);

// Reads a decimal field ("." or "," before the fraction), as FetchIntegerItem does.
int16_t FetchDecimalItem(HWND dialog, int16_t id, double low, double high, double* value);
// Writes value into the field with at most decimals digits after the point.
void StuffDecimalItem(HWND dialog, int16_t id, double value, int16_t decimals);
// As AlertIntegerOutOfRange, with string 16991; the field and the bounds are written with as
// many decimals as the user typed after the separator.
void AlertDecimalOutOfRange(HWND dialog, int16_t id, double low, double high, double* value,
                            int16_t alertId);
