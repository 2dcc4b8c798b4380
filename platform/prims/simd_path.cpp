/*
 * Detects the widest vector path once with GCC's processor builtins and caches it. Tests may force
 * a narrower path through an atomic value that ActiveSimdPath reads on every call.
 */
#include "platform/prims/simd_path.h"

#include <atomic>

namespace kx::prims {
namespace {

std::atomic<int> g_forced{-1};

SimdPath Detect() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")) {
    return SimdPath::kAvx512;
  }
  if (__builtin_cpu_supports("avx2")) return SimdPath::kAvx2;
  return SimdPath::kSse2;
}

}  // namespace

SimdPath BestSimdPath() {
  static const SimdPath best = Detect();
  return best;
}

SimdPath ActiveSimdPath() {
  const int forced = g_forced.load(std::memory_order_relaxed);
  const SimdPath best = BestSimdPath();
  // A forced path wider than the processor allows falls back to the best one: forcing kAvx512 on a
  // processor with only AVX2 gives kAvx2.
  if (forced < 0 || forced > int(best)) return best;
  return SimdPath(forced);
}

void ForceSimdPath(SimdPath path) { g_forced.store(int(path), std::memory_order_relaxed); }

void ResetSimdPath() { g_forced.store(-1, std::memory_order_relaxed); }

}  // namespace kx::prims
