// Brelloc's blur: the bordered Gaussian, the pyramid for wide blurs of large images, and the
// linear resize the pyramid scales with.
#include "image/gaussian_blur.h"

#include <algorithm>
#include <memory>
#include <vector>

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

namespace {

// How far the pyramid reduces an image for a blur of sigma: while sigma > 4 and the smaller
// side > 500, sigma and both sides are halved.
struct Reduction {
  float sigma;
  int32_t d;
  PlaneSize ReducedSize(const KxImage& s) const { return {s.width / d, s.height / d}; }
};

Reduction ReductionFor(const KxImage& s, float sigma) {
  int32_t m = std::min(s.width, s.height);
  int32_t d = 1;
  while (sigma > 4.0f && m > 500) {
    sigma *= 0.5f;
    d *= 2;
    m /= 2;
  }
  return {sigma, d};
}

// r (one plane, allocated) = plane c of s reduced and blurred.
void ReduceAndBlur(const KxImage& s, int32_t c, const Reduction& red, int32_t factor, KxImage& r) {
  ResizePlane(s.planes[c], s.steps[c], s.Size(), r.planes[0], r.steps[0], r.Size());
  r.GaussianBlurKx(r, red.sigma, factor, 1);
}

}  // namespace

void KxImage::GaussianBlurPyramid(const KxImage& s, float sigma, int32_t factor) {
  if (IsEmpty()) AllocateLike(s);
  const Reduction red = ReductionFor(s, sigma);
  if (red.d == 1) {
    GaussianBlurKx(s, red.sigma, factor, 1);
    return;
  }
  // Every plane is reduced, blurred and scaled back the same way, through one reduced plane.
  KxImage r(red.ReducedSize(s), 1);
  for (int32_t c = 0; c < channels; ++c) {
    ReduceAndBlur(s, c, red, factor, r);
    ResizePlane(r.planes[0], r.steps[0], r.Size(), planes[c], steps[c], s.Size());
  }
}

// The scaling back of the reduced blur, set up once; each thread has its own work buffer.
struct PyramidBlurRows::ScaleBack {
  WorkBytes spec;
  std::vector<WorkBytes> buffers;
};

PyramidBlurRows::PyramidBlurRows(const KxImage& s, float sigma, int32_t factor, int32_t threads)
    : size_(s.Size()), step_(s.steps[0]) {
  const Reduction red = ReductionFor(s, sigma);
  if (red.d == 1) {
    full_.Allocate(s.Size(), 1);
    full_.GaussianBlurKx(s, red.sigma, factor, 1);
    return;
  }
  reduced_.Allocate(red.ReducedSize(s), 1);
  ReduceAndBlur(s, 0, red, factor, reduced_);
  // A set-up the platform refuses leaves the rows unscaled, as it leaves a whole plane.
  auto scaleBack = std::make_unique<ScaleBack>();
  int32_t specSize = 0, initSize = 0, bufferSize = 0;
  if (ResizeGetSize(reduced_.Size(), size_, kInterpolationLinear, 0, &specSize, &initSize) == kStsNoErr) {
    scaleBack->spec = TakeWorkBytes(specSize);
    if (ResizeLinearInit(reduced_.Size(), size_, scaleBack->spec.get()) == kStsNoErr &&
        ResizeGetBufferSize(scaleBack->spec.get(), size_, 1, &bufferSize) == kStsNoErr) {
      for (int32_t t = 0; t < std::max(threads, 1); ++t) scaleBack->buffers.push_back(TakeWorkBytes(bufferSize));
    }
  }
  scaleBack_ = std::move(scaleBack);
}

PyramidBlurRows::~PyramidBlurRows() = default;

const float* PyramidBlurRows::Rows(int32_t firstRow, int32_t rows, float* scratch, int32_t thread) const {
  if (!full_.IsEmpty()) return full_.planes[0] + int64_t(firstRow) * (step_ / 4);
  if (scaleBack_ && size_t(thread) < scaleBack_->buffers.size()) {
    ResizeLinear32f(reduced_.planes[0], reduced_.steps[0], scratch, step_, PlanePoint{0, firstRow},
                    PlaneSize{size_.width, rows}, kBorderReplicate, nullptr, scaleBack_->spec.get(),
                    scaleBack_->buffers[size_t(thread)].get());
  }
  return scratch;
}

void KxImage::ResizeLinear(const KxImage& s, PlaneSize size) {
  if (IsEmpty()) Allocate(size, 1);
  ResizePlane(s.planes[0], s.steps[0], s.Size(), planes[0], steps[0], size);
}
