// Conventions shared by every primitive: operands are a pointer to the first pixel and a row
// step in bytes, regions a PlaneSize by value, results a signed status. A primitive checks
// all of its arguments before it writes anything, so a refused call leaves its destination
// exactly as it was; callers rely on that.
#pragma once

#include <cstdint>

struct PlaneSize {
  int32_t width;
  int32_t height;
};

// 0 success, negative error, positive warning. Also the type thrown by value when a filter
// set-up or filter call fails.
using IppStatus = int32_t;

enum : IppStatus {
  kStsNoErr = 0,
  kStsNoMemErr = -4,          // work memory could not be allocated
  kStsBadArgErr = -5,         // an argument outside its domain (a sigma that is not > 0)
  kStsSizeErr = -6,           // width or height not positive
  kStsNullPtrErr = -8,        // a null pointer
  kStsDivByZeroErr = -10,     // a zero divisor constant
  kStsDataTypeErr = -12,      // a data type the call does not offer
  kStsContextMatchErr = -13,  // a set-up block that was not set up for this call
  kStsStepErr = -14,          // a row step not positive
  kStsThresholdErr = -18,     // lower threshold above the upper one
  kStsMaskSizeErr = -33,      // a kernel size the filter cannot use
  kStsAnchorErr = -34,        // an anchor outside the kernel
  kStsNumChannelsErr = -53,   // a channel count the call does not offer
  kStsLUTNofLevelsErr = -106, // fewer than two look-up levels
  kStsRoundModeErr = -213,    // a rounding mode the conversion does not offer
  kStsBorderErr = -225,       // a border code the filter does not support
};

// Border codes of the filters.
enum : int32_t {
  kBorderConst = 0,      // a constant value outside the region
  kBorderReplicate = 1,  // the region's own edge pixels
  kBorderMirror = 3,
  kBorderInMem = 6,      // pixels outside the region read from memory
};

// Data type code that the size queries of the filters are told: 32-bit float.
constexpr int32_t kDataType32f = 13;

// Rounding mode of float to integer conversions: the system always passes toward zero.
constexpr int32_t kRoundZero = 0;
