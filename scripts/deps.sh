#!/usr/bin/env bash
# deps.sh [windows]: installs the Debian packages that building, testing, fuzzing (clang with
# its OpenMP runtime and libFuzzer), the maths' exhaustive check (MPFR) and the demo need;
# with "windows", also the cross compiler and wine for the Windows build and its tests, the
# virtual display that the tests of real windows run on, and the screen grabber that
# scripts/screenshots-windows.sh uses.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libbenchmark-dev libtiff-dev libpng-dev
          clang libomp-14-dev libclang-rt-14-dev libmpfr-dev)
if [ "${1:-}" = windows ]; then
  packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 wine xvfb xauth
             imagemagick)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  $sudo apt-get install -y "${missing[@]}"
fi
