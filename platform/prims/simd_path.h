// The vector width of the primitives that carry one code path per width (Gaussian filter,
// linear resize, table look-up). The widest path the processor offers is chosen once; every
// path performs the same IEEE operations in the same order for each pixel, so all paths give
// identical bits, and tests force the narrower ones to prove it.
#pragma once

namespace kx::prims {

enum class SimdPath : int { kSse2 = 0, kAvx2 = 1, kAvx512 = 2 };

// The widest path this processor and operating system support.
SimdPath BestSimdPath();
// The path the primitives use now: BestSimdPath() unless a test forced another.
SimdPath ActiveSimdPath();
// Tests: use `path` (narrowed to what the processor supports) until ResetSimdPath().
void ForceSimdPath(SimdPath path);
void ResetSimdPath();

}  // namespace kx::prims

// Stamping a kernel file out once per path: the including file defines KX_SIMD_BYTES (16, 32
// or 64) around an include inside a namespace, under the matching target pragma (the
// pragma takes no macro):
//   #pragma GCC push_options
//   #pragma GCC target("avx512f,avx512dq,avx512bw,avx512vl")   or "avx2"; SSE2 needs none
//   namespace avx512 {
//   #define KX_SIMD_BYTES 64
//   #include "platform/prims/xxx_simd.inl"
//   #undef KX_SIMD_BYTES
//   }
//   #pragma GCC pop_options
