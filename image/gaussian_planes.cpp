/*
 * Works out the Gaussian kernel size from sigma and factor, and runs the platform's bordered
 * Gaussian filter over every plane of an image. GaussianBlurPlanes sizes the kernel first, so a
 * radius the platform could not take is thrown before any work memory is taken. The spec and
 * buffer are then set up once for dst's size and reused for each plane.
 */
#include <cmath>
#include <limits>

#include "image/gaussian_blur.h"
#include "image/work_memory.h"
#include "platform/prims/gaussian.h"

int32_t GaussianKernelSize(float sigma, int32_t factor) {
  // The largest radius r for which 2r + 1 still fits an int32.
  constexpr double kMaxRadius = (std::numeric_limits<int32_t>::max() - 1) / 2;
  // factor x sigma is rounded to float before the ceiling: factor 4 and sigma 1.3 give about 5.2,
  // so the radius is 6 and the kernel size 13.
  const double radius = std::ceil(double(float(factor) * sigma));
  if (!std::isfinite(radius) || radius > kMaxRadius) throw IppStatus{kStsSizeErr};
  return 2 * int32_t(radius < 0.0 ? -1.0 : radius) + 1;
}

void GaussianBlurPlanes(KxImage& dst, const KxImage& src, float sigma, int32_t factor, int32_t border) {
  if (dst.IsEmpty()) dst.AllocateLike(src);
  const int32_t kernelSize = GaussianKernelSize(sigma, factor);
  int32_t specSize = 0, bufferSize = 0;
  if (IppStatus st = FilterGaussianGetSize(dst.Size(), kernelSize, kDataType32f, 1, &specSize, &bufferSize)) {
    throw st;
  }
  const WorkBytes spec = TakeWorkBytes(specSize);
  const WorkBytes buffer = TakeWorkBytes(bufferSize);
  if (IppStatus st = FilterGaussianInit(dst.Size(), kernelSize, sigma, border, kDataType32f, 1, spec.get())) {
    throw st;
  }
  // Planes are counted and sized by dst, so src needs at least dst.channels planes of at least
  // dst's size.
  for (int32_t c = 0; c < dst.channels; ++c) {
    if (IppStatus st = FilterGaussianBorder(src.planes[c], src.steps[c], dst.planes[c], dst.steps[c], dst.Size(),
                                            0.0f, spec.get(), buffer.get())) {
      throw st;
    }
  }
}
