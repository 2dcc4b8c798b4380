/*
 * Filters every column of the plane in place. It picks the block kernel and column count of the
 * active vector path, cuts the width into blocks of that many columns and runs the blocks on the
 * threads; each block takes its columns through all rows.
 */
#include "platform/prims/recursive_gaussian.h"

#include <algorithm>
#include <cstddef>

#include "platform/prims/parallel.h"
#include "platform/prims/simd_path.h"

namespace kx::prims {
#define KX_SIMD_KERNELS "platform/prims/recursive_gaussian_simd.inl"
#include "platform/prims/simd_instantiate.inl"
#undef KX_SIMD_KERNELS
}  // namespace kx::prims

IppStatus RecursiveGaussianColumns32f_I(float* plane, int32_t step, PlaneSize roi, const RecursiveGaussianTaps* taps) {
  using namespace kx::prims;
  if (!plane || !taps) return kStsNullPtrErr;
  if (roi.width <= 0 || roi.height < 3) return kStsSizeErr;
  if (step <= 0) return kStsStepErr;
  void (*block)(char*, ptrdiff_t, int32_t, int32_t, int32_t, const RecursiveGaussianTaps&);
  int32_t columns;
  switch (ActiveSimdPath()) {
    case SimdPath::kAvx512:
      block = avx512::RecursiveGaussianBlock;
      columns = avx512::RecursiveGaussianBlockColumns();
      break;
    case SimdPath::kAvx2:
      block = avx2::RecursiveGaussianBlock;
      columns = avx2::RecursiveGaussianBlockColumns();
      break;
    default:
      block = sse2::RecursiveGaussianBlock;
      columns = sse2::RecursiveGaussianBlockColumns();
      break;
  }
  // Rounded up: with 16 columns per block, a width of 100 gives 7 blocks, and the last one starts
  // at column 96 and holds 4.
  const int32_t blocks = (roi.width + columns - 1) / columns;
  // Every block reads this one local copy of the taps.
  const RecursiveGaussianTaps t = *taps;
  char* base = reinterpret_cast<char*>(plane);
  kx::ParallelFor(blocks, [&](int64_t b) {
    const int32_t col = int32_t(b) * columns;
    block(base, step, roi.height, col, std::min(columns, roi.width - col), t);
  });
  return kStsNoErr;
}
