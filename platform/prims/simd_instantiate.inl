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

#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
#define KX_SIMD_BYTES 32
#include KX_SIMD_KERNELS
#undef KX_SIMD_BYTES
}  // namespace avx2
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512bw,avx512vl")
// GCC 12 takes the gathers' deliberately undefined pass-through operand for a fault.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
namespace avx512 {
#define KX_SIMD_BYTES 64
#include KX_SIMD_KERNELS
#undef KX_SIMD_BYTES
}  // namespace avx512
#pragma GCC diagnostic pop
#pragma GCC pop_options
