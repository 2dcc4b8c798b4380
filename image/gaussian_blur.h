// The Gaussian blur that both builds' GaussianBlurKx forms share. Brelloc's form, the pyramid
// and the resize are KxImage members in gaussian_blur.cpp; Ombrivane's border-less form is in
// tonalmask/gaussian_blur_replicate.cpp.
#pragma once

#include <cstdint>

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
