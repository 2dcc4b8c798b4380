#!/usr/bin/env bash
# compare_filters.sh [--install] [build-dir]
# Times the box, separable, recursive Gaussian, minimum/maximum and morphology filters against
# their OpenCV counterparts on the same 6000 x 4000 plane in one run, and prints the ratios.
# OpenCV is needed only here: --install fetches libopencv-dev with apt-get when it is missing.
# The build directory (default build/) is built first when it holds no image library.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
install=0
build="$root/build"
for arg in "$@"; do
  case "$arg" in
    --install) install=1 ;;
    *) build="$arg" ;;
  esac
done

if ! pkg-config --exists opencv4; then
  if [[ $install -eq 0 ]]; then
    echo "OpenCV (libopencv-dev) is not installed; run with --install to fetch it." >&2
    exit 2
  fi
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get install -y libopencv-dev || { $sudo apt-get update && $sudo apt-get install -y libopencv-dev; }
fi
if [[ ! -f "$build/image/libkx_image.a" ]]; then
  bash "$root/scripts/build.sh" "$build"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -fopenmp -ffp-contract=off -Wno-deprecated-enum-enum-conversion -I"$root" $(pkg-config --cflags opencv4) \
  "$root/bench/compare_filters_opencv.cpp" \
  -Wl,--start-group "$build/image/libkx_image_forms.a" "$build/image/libkx_image.a" \
  "$build/platform/libkx_prims.a" -Wl,--end-group \
  -lopencv_imgproc -lopencv_core -o "$work/compare_filters"
echo "load before the run: $(uptime)"
"$work/compare_filters"
