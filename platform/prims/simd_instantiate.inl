// Compiles the kernel file named by KX_SIMD_KERNELS once per vector width, each in its own
// namespace (sse2, avx2, avx512) and for its own target, so that simd_path can pick one at
// run time. The kernel file sees KX_SIMD_BYTES, the width in bytes. Include it inside
// namespace kx::prims with KX_SIMD_KERNELS defined as the kernel file's quoted path.
#ifndef KX_SIMD_KERNELS
#error "define KX_SIMD_KERNELS before including simd_instantiate.inl"
#endif

namespace sse2 {
#define KX_SIMD_BYTES 16
#include KX_SIMD_KERNELS
#undef KX_SIMD_BYTES
}  // namespace sse2

// Clang (the fuzz build) takes the target as an attribute on every function in between.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
#define KX_SIMD_BYTES 32
#include KX_SIMD_KERNELS
#undef KX_SIMD_BYTES
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq,avx512bw,avx512vl"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512bw,avx512vl")
#endif
// GCC 12 takes the gathers' deliberately undefined pass-through operand for a fault.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
namespace avx512 {
#define KX_SIMD_BYTES 64
#include KX_SIMD_KERNELS
#undef KX_SIMD_BYTES
}  // namespace avx512
#pragma GCC diagnostic pop
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
