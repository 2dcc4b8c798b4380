#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, and runs every test, then runs the
# unit and end-to-end tests again under AddressSanitizer, LeakSanitizer and UBSan, then
# cross-builds the Windows products and runs their tests under wine on a virtual display, then
# runs every fuzz target for 60 seconds. The Windows tests compare the Windows libraries'
# results with those the Linux tests left in build/cross_system, so they come after the Linux
# suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/deps.sh windows
jobs="$(nproc)"

bash scripts/build.sh build
ctest --test-dir build --output-on-failure -j "$jobs"

bash scripts/build.sh build-asan -DKX_SANITIZE=ON -DKX_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j "$jobs"

bash scripts/build-windows.sh build-win -DKX_CROSS_SYSTEM_DIR="$root/build/cross_system"
# Under a heavily loaded machine wine has been seen to kill a test process after the test had
# passed; a second run tells that apart from a failure, which fails both times. The tests that
# show real dialogs need a display, so the Windows tests run on a virtual one.
KX_REQUIRE_CROSS_SYSTEM=1 xvfb-run -a -s "-screen 0 800x600x24" \
  ctest --test-dir build-win --output-on-failure -j "$jobs" --repeat until-pass:2

bash scripts/fuzz.sh build-fuzz 60
