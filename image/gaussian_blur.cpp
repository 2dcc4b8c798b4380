// Brelloc's blur: the bordered Gaussian, the pyramid for wide blurs of large images, and the
// linear resize the pyramid scales with.
#include "image/gaussian_blur.h"

#include <algorithm>

#include "image/work_memory.h"
#include "platform/prims/resize.h"

namespace {

// One plane resized; a size the platform refuses leaves dst as it was.
void ResizePlane(const float* src, int32_t srcStep, PlaneSize srcSize, float* dst, int32_t dstStep,
                 PlaneSize dstSize) {
  int32_t specSize = 0, initSize = 0, bufferSize = 0;
  if (ResizeGetSize(srcSize, dstSize, kInterpolationLinear, 0, &specSize, &initSize)) return;
  const WorkBytes spec = TakeWorkBytes(specSize);
  if (ResizeLinearInit(srcSize, dstSize, spec.get())) return;
  if (ResizeGetBufferSize(spec.get(), dstSize, 1, &bufferSize)) return;
  const WorkBytes buffer = TakeWorkBytes(bufferSize);
  ResizeLinear32f(src, srcStep, dst, dstStep, PlanePoint{0, 0}, dstSize, kBorderReplicate, nullptr, spec.get(),
                  buffer.get());
}

}  // namespace

void KxImage::GaussianBlurKx(const KxImage& s, float sigma, int32_t factor, uint8_t borderFlag) {
  GaussianBlurPlanes(*this, s, sigma, factor, borderFlag == 1 ? kBorderReplicate : kBorderInMem);
}

void KxImage::GaussianBlurPyramid(const KxImage& s, float sigma, int32_t factor) {
  if (IsEmpty()) AllocateLike(s);
  int32_t m = std::min(s.width, s.height);
  int32_t d = 1;
  while (sigma > 4.0f && m > 500) {
    sigma *= 0.5f;
    d *= 2;
    m /= 2;
  }
  if (d == 1) {
    GaussianBlurKx(s, sigma, factor, 1);
    return;
  }
  // Every plane is reduced, blurred and scaled back the same way, through one reduced plane.
  const PlaneSize reduced{s.width / d, s.height / d};
  KxImage r(reduced, 1);
  for (int32_t c = 0; c < channels; ++c) {
    ResizePlane(s.planes[c], s.steps[c], s.Size(), r.planes[0], r.steps[0], reduced);
    r.GaussianBlurKx(r, sigma, factor, 1);
    ResizePlane(r.planes[0], r.steps[0], reduced, planes[c], steps[c], s.Size());
  }
}

void KxImage::ResizeLinear(const KxImage& s, PlaneSize size) {
  if (IsEmpty()) Allocate(size, 1);
  ResizePlane(s.planes[0], s.steps[0], s.Size(), planes[0], steps[0], size);
}
