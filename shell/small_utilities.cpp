#include "shell/small_utilities.h"

#include "platform/win32/system_time.h"

namespace {
thread_local uint32_t randomState = 1;
}  // namespace

HWND PlatformWindow(const HostAboutRecord* record) {
  if (!record || !record->platformData) return nullptr;
  return static_cast<HWND>(record->platformData->hostWindow);
}

uint32_t TickCount() { return uint32_t(GetTickCount()) / 17u; }

int32_t RandomValue() {
  // The classic 32-bit linear congruential step; the 15 bits under the top bit are the ones
  // with the longest period.
  randomState = randomState * 214013u + 2531011u;
  return int32_t((randomState >> 16) & 0x7FFF);
}

void SeedRandomValue(uint32_t seed) { randomState = seed; }

int32_t FixedRatio(int16_t numerator, int16_t denominator) {
  constexpr int64_t kMax = 0x7FFFFFFF;
  if (denominator == 0) return numerator >= 0 ? int32_t(kMax) : int32_t(-kMax);
  const int64_t q = int64_t(numerator) * 65536 / denominator;
  return q > kMax ? int32_t(kMax) : int32_t(q);
}
