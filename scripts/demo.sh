#!/usr/bin/env bash
# The demo: installs what is missing, builds the two plug-ins and the command-line host, and
# runs both filters on the sample photograph. The results go under out/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/deps.sh

# The same build directory and options as the test command, so neither rebuilds the other's
# work for nothing; only what the demo runs is built.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --parallel --target kxhost Brelloc Ombrivane

kxhost=build/host/kxhost
plugins=build/plugins
photo=samples/chelsea.png
mkdir -p out

# Brelloc's defaults: luminance, dark and light amounts 100 %, radii 5 pixels.
"$kxhost" run "$plugins/Brelloc.8bf" "$photo" out/chelsea_brelloc.png
# A strong setting: three times the amounts on a finer radius, thresholded against noise.
"$kxhost" run "$plugins/Brelloc.8bf" "$photo" out/chelsea_brelloc_strong.png \
  DRAM=300.0 LIAM=300.0 DRRA=2.0 LIRA=2.0 DRTH=2.0 LITH=2.0
# Ombrivane's tonal-range mask of the midtones, written as a grey image.
"$kxhost" run "$plugins/Ombrivane.8bf" "$photo" out/chelsea_ombrivane_mask.png

echo "results in $root/out/"
