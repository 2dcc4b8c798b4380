// Brelloc's inverted-blur blend: the blur is the pyramid blur at factor 4.
#include "image/inverted_blur_blend.h"

void KxImage::InvertedBlurBlend(const KxImage& s, float sigma) {
  if (IsEmpty()) AllocateLike(s);
  // Half of s before this image is written, so that s may be this image.
  KxImage half = s * 0.5f;
  GaussianBlurPyramid(s, sigma, 4);
  FinishInvertedBlurBlend(*this, half);
}
