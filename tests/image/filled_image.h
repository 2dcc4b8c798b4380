// Test images whose pixels come from a formula, so a test can name the value it expects.
#pragma once

#include "image/KxImage.h"

// An owning w x h image whose pixel (x, y) of plane c holds f(c, x, y).
template <class F>
KxImage Filled(int w, int h, int channels, F f) {
  KxImage img(w, h, channels);
  for (int c = 0; c < channels; ++c)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) img.Row(c, y)[x] = f(c, x, y);
  return img;
}
