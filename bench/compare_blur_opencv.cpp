// GaussianBlurKx and GaussianBlurPyramid beside OpenCV's cv::GaussianBlur on the same
// 6000 x 4000 plane, in one run: OpenCV split into horizontal stripes over 8 threads (each
// stripe a view of the whole plane, so it reads the rows around it as one call would) and
// OpenCV's own call on the whole plane. Built and run by bench/compare_blur.sh; the main build
// never depends on OpenCV.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/bench_planes.h"
#include "bench/opencv_compare.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 12;

}  // namespace

int main() {
  omp_set_num_threads(kThreads);
  KxImage src = BenchPlane(0.25f);
  KxImage ours(src.Size(), 1);
  cv::Mat cvSrc(src.height, src.width, CV_32F, src.planes[0], size_t(src.steps[0]));
  cv::Mat cvDst(src.height, src.width, CV_32F);

  std::printf("6000 x 4000 float plane, %d threads, best of %d rounds (ms)\n", kThreads, kRounds);
  std::printf("%-28s %9s %12s %12s %8s %10s\n", "blur", "ours", "cv stripes", "cv whole", "ratio", "max diff");
  for (float sigma : {1.0f, 2.0f, 4.0f, 20.0f}) {
    const int radius = int(std::ceil(4.0f * sigma));
    const cv::Size k(2 * radius + 1, 2 * radius + 1);
    const bool pyramid = sigma > 4.0f;
    auto runOurs = [&] {
      if (pyramid) {
        ours.GaussianBlurPyramid(src, sigma, 4);
      } else {
        ours.GaussianBlurKx(src, sigma, 4, 1);
      }
    };
    auto runStripes = [&] {
      cv::setNumThreads(0);
#pragma omp parallel for num_threads(kThreads) schedule(static)
      for (int s = 0; s < kThreads; ++s) {
        const int a = src.height * s / kThreads, b = src.height * (s + 1) / kThreads;
        cv::Mat out = cvDst.rowRange(a, b);
        cv::GaussianBlur(cvSrc.rowRange(a, b), out, k, sigma, sigma, cv::BORDER_REPLICATE);
      }
    };
    auto runWhole = [&] {
      cv::setNumThreads(kThreads);
      cv::GaussianBlur(cvSrc, cvDst, k, sigma, sigma, cv::BORDER_REPLICATE);
    };
    double best[3] = {1e30, 1e30, 1e30};
    for (int r = 0; r < kRounds; ++r) {
      best[0] = std::min(best[0], Milliseconds(runOurs));
      best[1] = std::min(best[1], Milliseconds(runStripes));
      best[2] = std::min(best[2], Milliseconds(runWhole));
    }
    runOurs();
    runStripes();
    char label[64];
    std::snprintf(label, sizeof label, "%s sigma %g", pyramid ? "GaussianBlurPyramid" : "GaussianBlurKx", sigma);
    std::printf("%-28s %9.2f %12.2f %12.2f %7.2fx %10.2g\n", label, best[0], best[1], best[2], best[1] / best[0],
                MaxDifference(ours, cvDst));
  }
  std::printf("ratio = OpenCV in stripes / ours (above 1: ours is faster). The pyramid blurs an\n"
              "eightfold reduced copy, so its difference to the full blur is not a rounding error.\n");
  return 0;
}
