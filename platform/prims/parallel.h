// The one place that owns threads. Every parallel routine of the system runs its work through
// these drivers: an OpenMP region with static scheduling, entered from the calling thread and
// ended before the driver returns. An exception must never leave an OpenMP region, so the
// first exception thrown by any worker is captured and rethrown on the calling thread after
// the region; the other workers finish their share.
#pragma once

#include <omp.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>

#include "platform/prims/worker_threads.h"

namespace kx {

class ExceptionCapture {
 public:
  template <class F>
  void Run(F&& f) noexcept {
    try {
      f();
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!error_) error_ = std::current_exception();
    }
  }
  void Rethrow() {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  std::mutex mutex_;
  std::exception_ptr error_;
};

// body(i) for every i in [0, n), rows spread statically over the team. threads <= 0 leaves
// the team size to the runtime. Inside another region the loop runs on the calling thread.
template <class Body>
void ParallelFor(int64_t n, Body&& body, int threads = 0) {
  if (n <= 0) return;
  ExceptionCapture capture;
  if (omp_in_parallel() || n == 1) {
    capture.Run([&] {
      for (int64_t i = 0; i < n; ++i) body(i);
    });
  } else if (threads > 0) {
    const uint32_t owner = WorkerTeamOwner();
#pragma omp parallel num_threads(threads)
    {
      NoteWorkerThread(owner);
#pragma omp for schedule(static)
      for (int64_t i = 0; i < n; ++i) capture.Run([&] { body(i); });
    }
  } else {
    const uint32_t owner = WorkerTeamOwner();
#pragma omp parallel
    {
      NoteWorkerThread(owner);
#pragma omp for schedule(static)
      for (int64_t i = 0; i < n; ++i) capture.Run([&] { body(i); });
    }
  }
  capture.Rethrow();
}

// body(index, count) once per thread of a region of `threads` threads (0: the runtime's
// choice), for routines that cut their own strips by thread number.
template <class Body>
void ParallelRegion(Body&& body, int threads = 0) {
  ExceptionCapture capture;
  const uint32_t owner = WorkerTeamOwner();
  if (threads > 0) {
#pragma omp parallel num_threads(threads)
    {
      NoteWorkerThread(owner);
      capture.Run([&] { body(omp_get_thread_num(), omp_get_num_threads()); });
    }
  } else {
#pragma omp parallel
    {
      NoteWorkerThread(owner);
      capture.Run([&] { body(omp_get_thread_num(), omp_get_num_threads()); });
    }
  }
  capture.Rethrow();
}

// The threads a region entered from here may have: 1 inside another region (nested regions
// get no team of their own), else as many as the runtime offers the calling thread.
inline int OfferedThreads() { return omp_in_parallel() ? 1 : omp_get_max_threads(); }

// body(i, thread) for every i in [0, n) on a region of `threads` threads, thread being the
// worker's number (< threads). Each worker takes the next i not yet taken, so that a worker
// the machine holds back delays the loop by one item, not by a static share. With one thread
// the loop runs on the calling thread outside any region.
template <class Body>
void ParallelForClaimed(int64_t n, int threads, Body&& body) {
  if (n <= 0) return;
  if (threads <= 1) {
    for (int64_t i = 0; i < n; ++i) body(i, 0);
    return;
  }
  std::atomic<int64_t> next{0};
  ParallelRegion(
      [&](int thread, int) {
        for (int64_t i = next.fetch_add(1, std::memory_order_relaxed); i < n;
             i = next.fetch_add(1, std::memory_order_relaxed)) {
          body(i, thread);
        }
      },
      threads);
}

}  // namespace kx
