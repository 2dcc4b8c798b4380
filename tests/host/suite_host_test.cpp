/*
 * Drives the host's suite table through the basic suite a plug-in sees. A served suite is stored
 * on acquire, while an unknown name or version and a registered refusal return their codes and
 * leave the out pointer alone; RefuseStoring returns its error yet stores the pointer. Acquires
 * and releases are logged in call order and counted, as are buffer disposals, which null the
 * handed pointer. SetMissing withdraws the basic suite.
 */
#include <gtest/gtest.h>

#include "host/host.h"

namespace {

using kxhost::SuiteHost;

TEST(SuiteHost, ServesRefusesAndLogsEveryCall) {
  kxhost::Host host;
  kxhost::CallScope scope(host.Context());
  HostBasicSuite* basic = host.suites.Suite();
  int other = 0;
  host.suites.Refuse(kChannelPortsSuiteName, 3, 11);
  host.suites.RefuseStoring("Some Suite", 1, 12, &other);

  const void* suite = &other;
  EXPECT_EQ(basic->acquire(kBufferSuiteName, 2, &suite), 0);
  EXPECT_EQ(suite, host.suites.Buffer());
  EXPECT_EQ(basic->acquire(kBufferSuiteName, 1, &suite), SuiteHost::kSuiteNotFound);
  EXPECT_EQ(suite, host.suites.Buffer()) << "an unknown suite stores nothing";
  EXPECT_EQ(basic->acquire(kChannelPortsSuiteName, 3, &suite), 11);
  EXPECT_EQ(suite, host.suites.Buffer()) << "a refusal stores nothing";
  EXPECT_EQ(basic->acquire("Some Suite", 1, &suite), 12);
  EXPECT_EQ(suite, &other);
  EXPECT_EQ(basic->release(kBufferSuiteName, 2), 0);

  ASSERT_EQ(host.suites.Log().size(), 5u);
  EXPECT_EQ(host.suites.Acquires(), 4u);
  EXPECT_EQ(host.suites.Releases(), 1u);
  EXPECT_EQ(host.suites.Log()[2].name, kChannelPortsSuiteName);
  EXPECT_EQ(host.suites.Log()[2].error, 11);
  EXPECT_TRUE(host.suites.Log()[4].release);

  void* buffer = &other;
  host.suites.Buffer()->dispose(&buffer);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(host.suites.BufferDisposals(), 1);

  host.suites.SetMissing(true);
  EXPECT_EQ(host.suites.Suite(), nullptr);
}

}  // namespace
