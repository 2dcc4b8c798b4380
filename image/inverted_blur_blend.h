// What both builds' inverted-blur blends share once their own blur is in place.
#pragma once

#include "image/KxImage.h"

// d = (1 - d) x 0.5 + half, as a negation, an addition of 1, a halving and an addition. Inline,
// so that neither build links the other's blur through a shared object file.
inline void FinishInvertedBlurBlend(KxImage& d, const KxImage& half) {
  d.MultiplyByConstant(-1.0f);
  d.AddConstant(1.0f);
  d.MultiplyByConstant(0.5f);
  d.AddImage(half);
}
