#!/usr/bin/env bash
# compare_filters.sh [--install] [build-dir]
# Times the box, separable, recursive Gaussian, minimum/maximum and morphology filters against
# their OpenCV counterparts on the same 6000 x 4000 plane in one run, and prints the ratios.
# OpenCV is needed only here: --install fetches libopencv-dev with apt-get when it is missing.
# The build directory (default build/) is built first when it holds no image library.
set -euo pipefail
source "$(dirname "$0")/opencv_compare.sh"
run_opencv_compare compare_filters "$@"
