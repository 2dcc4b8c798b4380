// Ombrivane's inverted-blur blend: its build has no pyramid, so the blur is the replicated-edge
// Gaussian at factor 3, at full size whatever sigma.
#include "image/inverted_blur_blend.h"

void KxImage::InvertedBlurBlend(const KxImage& s, float sigma) {
  if (IsEmpty()) AllocateLike(s);
  // Half of s before this image is written, so that s may be this image.
  KxImage half = s * 0.5f;
  GaussianBlurKx(s, sigma, 3);
  FinishInvertedBlurBlend(*this, half);
}
