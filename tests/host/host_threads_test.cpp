// The team the host's own loops take: one thread per kSamplesPerThread samples of work,
// between the calling thread alone and every thread OpenMP offers.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>

#include "host/host_threads.h"

namespace kxhost {
namespace {

TEST(HostLoopThreads, OneThreadPerFixedShareOfSamplesWithinWhatOpenMpOffers) {
  const int saved = omp_get_max_threads();
  omp_set_num_threads(8);
  ResetWidestHostLoop();
  EXPECT_EQ(WidestHostLoop(), 0);
  const struct {
    int64_t samples;
    int threads;
  } cases[] = {
      {0, 1},
      {451 * 64 * 3, 1},  // a band of the sample photograph's rows
      {451 * 300 * 3, 1},  // the whole photograph
      {2 * kSamplesPerThread - 1, 1},
      {2 * kSamplesPerThread, 2},
      {5 * kSamplesPerThread + 7, 5},
      {8 * kSamplesPerThread, 8},
      {int64_t(1) << 40, 8},
  };
  int widest = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(HostLoopThreads(c.samples), c.threads) << c.samples;
    widest = std::max(widest, c.threads);
    EXPECT_EQ(WidestHostLoop(), widest);
  }
  omp_set_num_threads(3);
  EXPECT_EQ(HostLoopThreads(int64_t(1) << 40), 3);
  omp_set_num_threads(saved);
}

}  // namespace
}  // namespace kxhost
