// What the OpenCV comparison programs share: a wall-clock timer and the largest difference
// between one of our planes and OpenCV's result. Only the comparison scripts build these
// programs; the main build never depends on OpenCV.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <opencv2/core.hpp>

#include "image/KxImage.h"

inline double Milliseconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

inline float MaxDifference(const KxImage& ours, const cv::Mat& theirs) {
  float worst = 0.0f;
  for (int y = 0; y < ours.height; ++y)
    for (int x = 0; x < ours.width; ++x)
      worst = std::max(worst, std::fabs(ours.Row(0, y)[x] - theirs.at<float>(y, x)));
  return worst;
}
