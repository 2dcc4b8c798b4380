// Ombrivane's blur: the same Gaussian as Brelloc's, without the border flag; the edge pixels
// are always replicated, so a strip is blurred as if it were the whole image.
#include "image/gaussian_blur.h"

void KxImage::GaussianBlurKx(const KxImage& s, float sigma, int32_t factor) {
  GaussianBlurPlanes(*this, s, sigma, factor, kBorderReplicate);
}
