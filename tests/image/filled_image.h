// Test images whose pixels come from a formula, so a test can name the value it expects.
#pragma once

#include <cstdint>
#include <cstring>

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

// A hash of (plane, column, row) in 0..1: noise that any test can reproduce.
inline float Noise(int c, int x, int y) {
  uint32_t h = uint32_t(c) * 7919u + uint32_t(x) * 104729u + uint32_t(y) * 1299709u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return float(h & 0xFFFFFF) / float(0x1000000);
}

inline KxImage NoiseImage(int w, int h, int channels) { return Filled(w, h, channels, Noise); }
inline KxImage FlatImage(int w, int h, float v) { return Filled(w, h, 1, [v](int, int, int) { return v; }); }

inline bool SameBits(const KxImage& a, const KxImage& b) {
  if (a.channels != b.channels || a.width != b.width || a.height != b.height) return false;
  for (int c = 0; c < a.channels; ++c)
    for (int y = 0; y < a.height; ++y)
      if (std::memcmp(a.Row(c, y), b.Row(c, y), size_t(a.width) * 4) != 0) return false;
  return true;
}

inline bool AllEqual(const KxImage& img, float v) {
  for (int c = 0; c < img.channels; ++c)
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x)
        if (img.Row(c, y)[x] != v) return false;
  return true;
}
