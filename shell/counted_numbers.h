// Numbers read from and written as length-prefixed text (CountedString255, counted_text.h):
// the readers behind the dialogs' number fields and the host's version text, and the writers
// of integers and decimals. "." and "," are equivalent decimal separators.
#pragma once

#include <cstdint>

#include "shell/counted_text.h"

// Results of the number readers.
enum : int16_t {
  kNotANumber = 0,
  kNumberPositive = 1,  // zero or positive
  kNumberNegative = 2,
};

// Reads an integer with an optional "-" before its digits and blanks around it. When the text
// holds neither a digit nor a "-", returns 0 and leaves s and out alone. Otherwise s is
// rewritten to hold only the digits it accepted (the first 254 of 255), and any other
// character (or a digit after a blank that followed digits) makes the result 0 with out
// untouched. More than 9 digits read as 2147483647; a lone "-" reads as 0.
int16_t ParseCountedInteger(uint8_t* s, int32_t* out);

// Moves the characters after the last "." or "," of s to the end of fraction (callers pass it
// empty) and cuts s before that separator. Without a separator both stay as they are.
void SplitAtDecimalSeparator(uint8_t* s, uint8_t* fraction);

// Reads a decimal number: an integer part and a fraction split at the last separator, either
// of them may be empty (".5" reads as 0.5, "3." as 3). A part holding anything the integer
// reader rejects, or a fraction with a "-", makes the text not a number: 0, out untouched.
// s is left as the split and the integer reader leave it.
int16_t ParseCountedDecimal(uint8_t* s, double* out);

// base to the power n in double precision, by squaring the product of the first n / 2
// factors; n = 0 gives 1.
double IntegerPower(uint32_t base, uint16_t n);

// s becomes the decimal text of value, with a leading "-" when it is negative.
void IntegerToCounted(int32_t value, uint8_t* s);

// s becomes x with a decimal point and at most decimals digits after it, rounded half up; the
// digits stop early where the rest of the value is 0, and a last requested digit of 0 is
// dropped when decimals > 1. With 0 decimals the text ends in ".0".
// Meant for |x| below 2^31 with |x| * 10^decimals below 2^32; beyond that the integer part is
// written modulo 2^32. A negative decimals counts as 0.
void FormatDecimalText(uint8_t* s, double x, int16_t decimals);
