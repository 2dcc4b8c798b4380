#include <ctime>

#include "platform/win32/system_time.h"

DWORD GetTickCount() {
  // The monotonic clock counts from an unspecified start, which for a tick count only has to
  // stay fixed while the process runs.
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return DWORD(uint64_t(t.tv_sec) * 1000u + uint64_t(t.tv_nsec) / 1000000u);
}
