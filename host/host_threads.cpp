/*
 * Sizes host loop teams and records, in one atomic shared by all threads, the widest team given
 * since the last reset.
 */
#include "host/host_threads.h"

#include <omp.h>

#include <algorithm>
#include <atomic>

namespace kxhost {

namespace {

std::atomic<int> g_widest{0};

}  // namespace

int HostLoopThreads(int64_t samples) {
  const int64_t wanted = samples / kSamplesPerThread;
  const int threads = int(std::clamp<int64_t>(wanted, 1, std::max(1, omp_get_max_threads())));
  int widest = g_widest.load();
  // Only ever raises the maximum; a failed exchange reloads widest and retries.
  while (threads > widest && !g_widest.compare_exchange_weak(widest, threads)) {
  }
  return threads;
}

int WidestHostLoop() { return g_widest.load(); }

void ResetWidestHostLoop() { g_widest.store(0); }

}  // namespace kxhost
