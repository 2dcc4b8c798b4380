#!/usr/bin/env bash
# build-windows.sh <build-dir> [cmake options...]: installs what is missing, then cross-builds
# the Windows x64 products (the two plug-ins under <build-dir>/plugins, the test host and the
# tests) with MinGW-w64. The tests run under wine: ctest --test-dir <build-dir>.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
bash "$root/scripts/deps.sh" windows
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" "$@"
cmake --build "$dir" --parallel
