#pragma once

#include <cstdint>

#include "image/KxImage.h"

// A 6000 x 4000 plane (a 24-megapixel photograph) holding value plus a small ramp, so that
// no routine meets a constant plane.
constexpr int32_t kBenchWidth = 6000;
constexpr int32_t kBenchHeight = 4000;

inline KxImage BenchPlane(float value, float ramp = 0.01f) {
  KxImage img(kBenchWidth, kBenchHeight, 1);
  for (int32_t y = 0; y < kBenchHeight; ++y) {
    float* row = img.Row(0, y);
    for (int32_t x = 0; x < kBenchWidth; ++x) row[x] = value + float(x % 97) * ramp;
  }
  return img;
}

inline int64_t PlaneBytes(const KxImage& img) { return int64_t(img.steps[0]) * img.Height(); }
