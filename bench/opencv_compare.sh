# Shared by the OpenCV comparison scripts (bench/compare_blur.sh, bench/compare_filters.sh),
# which source it. OpenCV is needed only by them, never by the main build.

# run_opencv_compare NAME [--install] [build-dir]: builds bench/NAME_opencv.cpp against the
# image library of build-dir (default build/, built first when it holds no image library) and
# OpenCV, then runs it. --install fetches libopencv-dev with apt-get when it is missing.
run_opencv_compare() {
  local name="$1"; shift
  local root build install=0
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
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
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get install -y libopencv-dev || { $sudo apt-get update && $sudo apt-get install -y libopencv-dev; }
  fi
  if [[ ! -f "$build/image/libkx_image.a" ]]; then
    bash "$root/scripts/build.sh" "$build"
  fi

  local work
  work="$(mktemp -d)"
  trap "rm -rf '$work'" EXIT
  g++ -std=c++20 -O2 -fopenmp -ffp-contract=off -Wno-deprecated-enum-enum-conversion -I"$root" \
    $(pkg-config --cflags opencv4) "$root/bench/${name}_opencv.cpp" \
    -Wl,--start-group "$build/image/libkx_image_forms.a" "$build/image/libkx_image.a" \
    "$build/platform/libkx_prims.a" -Wl,--end-group \
    -lopencv_imgproc -lopencv_core -o "$work/$name"
  echo "load before the run: $(uptime)"
  "$work/$name"
}
