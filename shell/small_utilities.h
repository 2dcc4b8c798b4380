// Odds and ends of the shell: the host window behind a record's platform data, a tick
// counter, a random number and a 16.16 fixed-point ratio.
#pragma once

#include <cstdint>

#include "platform/hostapi/host_api.h"
#include "platform/win32/user_interface.h"

// The host window that the record's platform data names; NULL when the record or its
// platform data is missing.
HWND PlatformWindow(const HostAboutRecord* record);

// The system's milliseconds since start divided by 17: roughly sixtieths of a second.
uint32_t TickCount();

// The next value, 0 to 32767, of a generator that each thread keeps for itself, so no
// thread's sequence depends on another's and none touches the C library's generator.
int32_t RandomValue();
// Restarts the calling thread's generator; a thread that never seeds starts as with seed 1.
void SeedRandomValue(uint32_t seed);

// numerator / denominator in 16.16 fixed point, truncated toward zero. A zero denominator
// gives the largest value of the numerator's sign (0x7FFFFFFF, or -0x7FFFFFFF for a
// negative numerator); the one quotient too large for 32 bits, -32768 / -1, saturates to
// 0x7FFFFFFF the same way.
int32_t FixedRatio(int16_t numerator, int16_t denominator);
