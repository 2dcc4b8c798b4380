// Sets the OpenMP runtime's thread count for the calling thread for one scope and puts the
// former count back, so a test that sweeps thread counts leaves none behind for the next.
#pragma once

#include <omp.h>

class ThreadCountScope {
 public:
  explicit ThreadCountScope(int n) : saved_(omp_get_max_threads()) { omp_set_num_threads(n); }
  ~ThreadCountScope() { omp_set_num_threads(saved_); }
  ThreadCountScope(const ThreadCountScope&) = delete;
  ThreadCountScope& operator=(const ThreadCountScope&) = delete;

 private:
  int saved_;
};
