/*
 * Filters float planes with a one-dimensional kernel along rows or down columns. Each entry
 * validates its arguments, picks the kernel for the active vector path once, then lets
 * ForRowStripes hand out ranges [y0, y1) of output rows, with one kernel call per output row. The
 * row filter moves the source pointer back by anchor floats and the column filter starts anchor
 * rows up, so tap 0 lands on the first input.
 */
#include "platform/prims/convolution.h"

#include <cstddef>

#include "platform/prims/plane_loops.h"
#include "platform/prims/simd_path.h"
#include "platform/prims/stripes.h"

namespace kx::prims {
#define KX_SIMD_KERNELS "platform/prims/convolution_simd.inl"
#include "platform/prims/simd_instantiate.inl"
#undef KX_SIMD_KERNELS
}  // namespace kx::prims

namespace {

using namespace kx::prims;

IppStatus CheckConvolution(const float* src, int32_t srcStep, const float* dst, int32_t dstStep, PlaneSize roi,
                           const float* kernel, int32_t kernelSize, int32_t anchor) {
  if (IppStatus st = CheckArgs({src, dst, kernel}, roi, {srcStep, dstStep})) return st;
  if (kernelSize < 1) return kStsMaskSizeErr;
  // Example: kernelSize 5 accepts anchor 0 through 4.
  if (anchor < 0 || anchor >= kernelSize) return kStsAnchorErr;
  return kStsNoErr;
}

using RowKernel = void (*)(const float*, float*, int32_t, const float*, int32_t);
using ColumnKernel = void (*)(const float*, ptrdiff_t, float*, int32_t, const float*, int32_t);

// Any path other than AVX-512 or AVX2 falls back to the SSE2 kernel.
RowKernel PickRow() {
  switch (ActiveSimdPath()) {
    case SimdPath::kAvx512: return avx512::ConvRow;
    case SimdPath::kAvx2: return avx2::ConvRow;
    default: return sse2::ConvRow;
  }
}

ColumnKernel PickColumn() {
  switch (ActiveSimdPath()) {
    case SimdPath::kAvx512: return avx512::ConvColumn;
    case SimdPath::kAvx2: return avx2::ConvColumn;
    default: return sse2::ConvColumn;
  }
}

}  // namespace

IppStatus FilterRow32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi,
                       const float* kernel, int32_t kernelSize, int32_t anchor) {
  if (IppStatus st = CheckConvolution(src, srcStep, dst, dstStep, roi, kernel, kernelSize, anchor)) return st;
  const RowKernel row = PickRow();
  ForRowStripes(roi.height, roi.width, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y)
      row(RowOf(src, srcStep, y) - anchor, RowOf(dst, dstStep, y), roi.width, kernel, kernelSize);
  });
  return kStsNoErr;
}

IppStatus FilterColumn32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi,
                          const float* kernel, int32_t kernelSize, int32_t anchor) {
  if (IppStatus st = CheckConvolution(src, srcStep, dst, dstStep, roi, kernel, kernelSize, anchor)) return st;
  const ColumnKernel column = PickColumn();
  ForRowStripes(roi.height, roi.width, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y)
      column(RowOf(src, srcStep, y - anchor), srcStep, RowOf(dst, dstStep, y), roi.width, kernel, kernelSize);
  });
  return kStsNoErr;
}
