// Fixed-point ratios, the per-thread random generator, the tick counter and the host window.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "platform/win32/system_time.h"
#include "shell/small_utilities.h"

namespace {

// Expected values are 16.16 results: 1/2 gives 0x8000 and 3/-4 gives -49152. -1/3 truncates toward
// zero to -21845. A zero denominator saturates to 0x7FFFFFFF, or to -2147483647 for a negative
// numerator. -32768/-1 would be 32768.0, which cannot be held, so it saturates too.
TEST(FixedRatio, IsTheSixteenSixteenQuotientSaturatingWhereItCannotBeHeld) {
  struct Case {
    int16_t n, d;
    int32_t expected;
  };
  const Case cases[] = {
      {1, 2, 0x8000},          {3, -4, -49152},          {-1, 3, -21845},
      {0, 5, 0},               {32767, 1, 0x7FFF0000},   {-32768, 1, INT32_MIN},
      {1, 0, 0x7FFFFFFF},      {0, 0, 0x7FFFFFFF},       {-1, 0, -2147483647},
      {-32768, -1, 0x7FFFFFFF}, {-32768, 2, -1073741824}, {7, 7, 0x10000},
  };
  for (const Case& c : cases) EXPECT_EQ(FixedRatio(c.n, c.d), c.expected) << c.n << "/" << c.d;
}

std::vector<int32_t> Draw(int n) {
  std::vector<int32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(RandomValue());
  return v;
}

TEST(RandomValue, StaysInFifteenBitsAndRepeatsAfterTheSameSeed) {
  SeedRandomValue(12345);
  const std::vector<int32_t> a = Draw(2000);
  for (int32_t v : a) {
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
  }
  // More than 1500 distinct values out of 2000 guards against a generator stuck on a short cycle.
  EXPECT_GT(std::set<int32_t>(a.begin(), a.end()).size(), 1500u);
  SeedRandomValue(12345);
  EXPECT_EQ(Draw(2000), a);
}

TEST(RandomValue, EachThreadKeepsItsOwnSequence) {
  SeedRandomValue(1);
  const std::vector<int32_t> fresh = Draw(10);
  // Another thread starts from the same unseeded state and does not disturb this one.
  SeedRandomValue(1);
  Draw(5);
  std::vector<int32_t> other;
  // The new thread has never been seeded, yet it matches fresh, so an unseeded thread starts where
  // seeding with 1 does. The five draws that follow continue this thread's own sequence.
  std::thread([&] { other = Draw(10); }).join();
  EXPECT_EQ(other, fresh);
  const std::vector<int32_t> rest = Draw(5);
  EXPECT_EQ(rest, std::vector<int32_t>(fresh.begin() + 5, fresh.end()));
}

TEST(TickCount, IsTheSystemMillisecondsOverSeventeen) {
  // The tick count must fall between the system milliseconds divided by 17, read just before and
  // just after it.
  const uint32_t before = uint32_t(GetTickCount()) / 17u;
  const uint32_t t = TickCount();
  const uint32_t after = uint32_t(GetTickCount()) / 17u;
  EXPECT_LE(before, t);
  EXPECT_LE(t, after);
}

TEST(PlatformWindow, IsTheFirstFieldOfThePlatformData) {
  int hostWindow = 0;
  HostPlatformData data{&hostWindow};
  HostAboutRecord about{&data, nullptr};
  // The window is the first field of platformData, and a null record or null platform data gives
  // null.
  EXPECT_EQ(static_cast<void*>(PlatformWindow(&about)), &hostWindow);
  HostAboutRecord noData{nullptr, nullptr};
  EXPECT_EQ(PlatformWindow(&noData), nullptr);
  EXPECT_EQ(PlatformWindow(nullptr), nullptr);
}

}  // namespace
