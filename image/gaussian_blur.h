// The Gaussian blur that both builds' GaussianBlurKx forms share. Brelloc's form, the pyramid
// and the resize are KxImage members in gaussian_blur.cpp; Ombrivane's border-less form is in
// tonalmask/gaussian_blur_replicate.cpp.
#pragma once

#include <cstdint>
#include <memory>

#include "image/KxImage.h"

// Kernel size 2r + 1 with r = ceil((float)factor x sigma), the product rounded to float as
// the filters have always computed it. A radius that is not finite or whose kernel size would
// not fit an int32 is thrown as IppStatus kStsSizeErr; a negative radius gives a kernel size
// below 3, which the filter's set-up refuses.
int32_t GaussianKernelSize(float sigma, int32_t factor);

// dst (allocated like src when empty) = every plane of src blurred over dst's size, with one
// kernel set-up and work buffer for all planes. border: kBorderReplicate or kBorderInMem.
// Throws the filter's non-zero statuses as IppStatus and NO_MEMORY_ERROR.
void GaussianBlurPlanes(KxImage& dst, const KxImage& src, float sigma, int32_t factor, int32_t border);

// Brelloc's build: one plane's GaussianBlurPyramid handed out a block of rows at a time, for
// passes that read each blurred pixel once. With a reduction the reduced copy is blurred once
// and each block is scaled back to full size when it is asked for, so the full-size blur is
// never stored; without one the whole blur is made at once and the blocks are its rows. Every
// row comes out bit for bit as GaussianBlurPyramid writes it.
class PyramidBlurRows {
 public:
  // The blur of plane 0 of s; rows may then be asked for by up to `threads` threads at once.
  // Throws what GaussianBlurPyramid throws.
  PyramidBlurRows(const KxImage& s, float sigma, int32_t factor, int32_t threads);
  ~PyramidBlurRows();
  PyramidBlurRows(const PyramidBlurRows&) = delete;
  PyramidBlurRows& operator=(const PyramidBlurRows&) = delete;

  // Rows firstRow .. firstRow + rows - 1 of the blur, at s's row step: in the stored blur, or
  // written into `scratch` (room for the rows at that step) by thread `thread`.
  const float* Rows(int32_t firstRow, int32_t rows, float* scratch, int32_t thread) const;

 private:
  struct ScaleBack;
  KxImage full_;     // the whole blur, without a reduction
  KxImage reduced_;  // the blurred reduced copy, with one
  PlaneSize size_{0, 0};
  int32_t step_ = 0;
  std::unique_ptr<ScaleBack> scaleBack_;
};
