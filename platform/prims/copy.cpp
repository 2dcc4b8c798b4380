#include "platform/prims/copy.h"

#include <cstring>

#include "platform/prims/plane_loops.h"

using namespace kx::prims;

IppStatus CopyPlane32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize size) {
  if (IppStatus st = CheckArgs({src, dst}, size, {srcStep, dstStep})) return st;
  if (SamePlane(src, srcStep, dst, dstStep)) return kStsNoErr;
  const size_t rowBytes = size_t(size.width) * sizeof(float);
  // Rows are copied one by one so that nothing beyond the region (the padding of a plane, or
  // the parent's pixels around a view) is written.
  for (int32_t y = 0; y < size.height; ++y) std::memmove(RowOf(dst, dstStep, y), RowOf(src, srcStep, y), rowBytes);
  return kStsNoErr;
}
