#!/usr/bin/env bash
# compare_blur.sh [--install] [build-dir]
# Times GaussianBlurKx (sigma 1, 2, 4) and GaussianBlurPyramid (sigma 20) against OpenCV's
# cv::GaussianBlur on the same 6000 x 4000 plane in one run, and prints the ratio. OpenCV is
# needed only here: --install fetches libopencv-dev with apt-get when it is missing. The
# build directory (default build/) is built first when it holds no image library.
set -euo pipefail
source "$(dirname "$0")/opencv_compare.sh"
run_opencv_compare compare_blur "$@"
