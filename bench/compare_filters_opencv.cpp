// The box, separable, recursive Gaussian, minimum/maximum and morphology filters beside their
// OpenCV counterparts on the same 6000 x 4000 plane, in one run, both on 8 threads:
// cv::boxFilter, cv::sepFilter2D, cv::GaussianBlur (OpenCV has no recursive Gaussian: the
// sampled kernel of the same sigma, radius 3 sigma, is what a user would otherwise run),
// cv::erode and cv::dilate with a rectangle and with a cross. Every border replicates the
// edges. Built and run by bench/compare_filters.sh; the main build never depends on OpenCV.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "bench/bench_planes.h"
#include "bench/opencv_compare.h"
#include "image/convolution_kernel.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 10;

}  // namespace

int main() {
  // Both pools get the same count, so OpenMP for our filters and OpenCV's own threads for its
  // calls run with equal parallelism.
  omp_set_num_threads(kThreads);
  cv::setNumThreads(kThreads);
  // A photograph-like plane: a ramp with noise, so no filter meets a flat area.
  KxImage src(kBenchWidth, kBenchHeight, 1);
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) {
      // A hash of x and y gives each pixel fixed noise, so every run and both libraries see the
      // same plane.
      uint32_t h = uint32_t(x) * 104729u + uint32_t(y) * 1299709u;
      h ^= h >> 13;
      h *= 0x5bd1e995u;
      h ^= h >> 15;
      // A ramp in [0, 0.5) plus noise in [0, 0.5) keeps every value in [0, 1); for example, x =
      // 3000 adds 0.25 to its noise.
      src.Row(0, y)[x] = 0.5f * float(x) / float(src.width) + 0.5f * float(h & 0xFFFF) / 65536.0f;
    }
  KxImage ours(src.Size(), 1);
  // The Mat wraps src's own floats with its row step, so OpenCV reads the very plane our filters
  // read.
  cv::Mat cvSrc(src.height, src.width, CV_32F, src.planes[0], size_t(src.steps[0]));
  // Our filters write into ours and OpenCV writes into cvDst, so the two results stay apart for
  // MaxDifference.
  cv::Mat cvDst(src.height, src.width, CV_32F);

  struct Row {
    const char* name;
    std::function<void()> ours, theirs;
  };
  std::vector<Row> rows;
  // Each lambda takes the loop variable by value, because the rows are only called after the loop
  // has ended.
  for (int r : {1, 5, 25}) {
    rows.push_back({r == 1 ? "BoxFilter r 1" : r == 5 ? "BoxFilter r 5" : "BoxFilter r 25",
                    [&, r] { ours.BoxFilter(src, r); },
                    [&, r] {
                      // With normalize set to true, OpenCV divides by the window area; for r 5
                      // that is 11 x 11 = 121.
                      cv::boxFilter(cvSrc, cvDst, -1, cv::Size(2 * r + 1, 2 * r + 1), cv::Point(-1, -1), true,
                                    cv::BORDER_REPLICATE);
                    }});
  }
  // The row names give the radii as 3 and 12; the linear filter bench builds the same kernels with
  // sigma = radius / 3.
  const ConvolutionKernel k3(1, 3, 1), k12(1, 12, 4);
  for (const ConvolutionKernel* k : {&k3, &k12}) {
    rows.push_back({k == &k3 ? "SeparableFilterBordered r 3" : "SeparableFilterBordered r 12",
                    [&, k] { ours.SeparableFilterBordered(src, *k); },
                    [&, k] {
                      // One row of k->size weights serves as both the horizontal and the vertical
                      // kernel of sepFilter2D.
                      const cv::Mat kernel(1, k->size, CV_32F, k->weights);
                      cv::sepFilter2D(cvSrc, cvDst, -1, kernel, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
                    }});
  }
  for (double sigma : {2.0, 20.0}) {
    rows.push_back({sigma == 2.0 ? "RecursiveGaussian sigma 2" : "RecursiveGaussian sigma 20",
                    [&, sigma] { ours.RecursiveGaussian(src, sigma); },
                    [&, sigma] {
                      // A radius of 3 sigma gives sigma 2 a 13 x 13 window and sigma 20 a 121 x
                      // 121 window.
                      const int radius = int(std::ceil(3.0 * sigma));
                      cv::GaussianBlur(cvSrc, cvDst, cv::Size(2 * radius + 1, 2 * radius + 1), sigma, sigma,
                                       cv::BORDER_REPLICATE);
                    }});
  }
  for (int r : {1, 5, 15}) {
    // The element is built once per radius and then held by value in both the erode and the dilate
    // lambdas.
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * r + 1, 2 * r + 1));
    rows.push_back({r == 1 ? "MinFilter r 1" : r == 5 ? "MinFilter r 5" : "MinFilter r 15",
                    [&, r] { ours.MinFilter(src, r); },
                    [&, square] {
                      cv::erode(cvSrc, cvDst, square, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
                    }});
    rows.push_back({r == 1 ? "MaxFilter r 1" : r == 5 ? "MaxFilter r 5" : "MaxFilter r 15",
                    [&, r] { ours.MaxFilter(src, r); },
                    [&, square] {
                      cv::dilate(cvSrc, cvDst, square, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
                    }});
  }
  const cv::Mat cross = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(5, 5));
  std::vector<uint8_t> crossBytes(25);
  // The bytes are copied row by row; for example, i = 7 reads row 1, column 2 of the cross.
  for (int i = 0; i < 25; ++i) crossBytes[size_t(i)] = cross.at<uint8_t>(i / 5, i % 5);
  rows.push_back({"Erode 5 x 5 cross", [&] { ours.Erode(src, crossBytes.data(), 5, 1); },
                  [&] { cv::erode(cvSrc, cvDst, cross, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE); }});
  rows.push_back({"Dilate 5 x 5 cross", [&] { ours.Dilate(src, crossBytes.data(), 5, 1); },
                  [&] { cv::dilate(cvSrc, cvDst, cross, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE); }});

  std::printf("6000 x 4000 float plane, %d threads each, best of %d rounds (ms)\n", kThreads, kRounds);
  std::printf("%-30s %9s %9s %8s %10s\n", "filter", "ours", "OpenCV", "ratio", "max diff");
  for (const Row& row : rows) {
    double best[2] = {1e30, 1e30};
    // Ours and OpenCV take turns within each round, and each keeps only its fastest time.
    for (int i = 0; i < kRounds; ++i) {
      best[0] = std::min(best[0], Milliseconds(row.ours));
      best[1] = std::min(best[1], Milliseconds(row.theirs));
    }
    // Both are run once more after the timing, so ours and cvDst hold this row's filter when they
    // are compared; the next row overwrites both.
    row.ours();
    row.theirs();
    // The ratio divides OpenCV's best time by ours; for example, 20 ms against 10 ms prints 2.00x.
    std::printf("%-30s %9.2f %9.2f %7.2fx %10.2g\n", row.name, best[0], best[1], best[1] / best[0],
                MaxDifference(ours, cvDst));
  }
  std::printf("ratio = OpenCV / ours (above 1: ours is faster). The recursive Gaussian approximates\n"
              "the sampled kernel OpenCV applies, so its difference is the approximation's.\n");
  return 0;
}
