#!/usr/bin/env bash
# Times sharpening file to file on 16-bit RGB TIFFs: Brelloc through the test host's command
# line (defaults, and per channel) beside what a photographer would otherwise run, libvips's
# `vips sharpen --sigma 2` and ImageMagick's `convert -unsharp 0x2+1+0`, and the peak
# resident memory of Brelloc and vips per pixel.
#
#   bench/compare.sh [--no-install] [--build DIR] [--runs N] [--sizes "WxH ..."] [IMAGE.tif]
#
# --no-install  stops when vips, ImageMagick or GNU time is missing instead of installing
#               libvips-tools, imagemagick and time with apt-get (never build needs)
# --build       the build directory holding host/kxhost and plugins/Brelloc.8bf (build)
# --runs        timed runs per command; the median is reported (3)
# --sizes       without IMAGE.tif, the sample photograph is enlarged to each of these sizes
#               as a 16-bit RGB TIFF with vips ("6000x4000 12000x8000")
# IMAGE.tif     the one file to sharpen instead
set -euo pipefail
shopt -s inherit_errexit

source "$(dirname "$0")/compare_common.sh"
parse_compare_options "$@"
ensure_tools "vips:libvips-tools vipsheader:libvips-tools convert:imagemagick /usr/bin/time:time"
if ! convert -version 2>/dev/null | grep -q ImageMagick; then
  echo "the convert on PATH is not ImageMagick's" >&2
  exit 1
fi
kxhost="$build/host/kxhost"
plugin="$build/plugins/Brelloc.8bf"
for f in "$kxhost" "$plugin"; do
  [ -f "$f" ] || { echo "missing $f: build first (bash scripts/build.sh build)" >&2; exit 1; }
done

# Files live in memory so that the disk does not time itself.
work="$(mktemp -d /dev/shm/brelloc_compare.XXXXXX 2>/dev/null || mktemp -d)"
trap 'rm -rf "$work"' EXIT

# photograph W H OUT: the sample photograph enlarged to W x H, 16 bits per sample.
photograph() {
  local w="$1" h="$2" out="$3"
  vips resize "$root/samples/chelsea.png" "$work/big.v" "$(awk -v w="$w" 'BEGIN { printf "%.6f", w / 451 }')" \
    --vscale "$(awk -v h="$h" 'BEGIN { printf "%.6f", h / 300 }')" --kernel lanczos3
  vips crop "$work/big.v" "$work/crop.v" 0 0 "$w" "$h"
  vips linear "$work/crop.v" "$work/wide.v" 257 0
  vips cast "$work/wide.v" "$work/rgb16.v" ushort
  vips copy "$work/rgb16.v" "$out" --interpretation rgb16
  rm -f "$work"/*.v
}

# compare IMAGE: every tool on one file.
compare() {
  local image="$1"
  local pixels=$(( $(vipsheader -f width "$image") * $(vipsheader -f height "$image") ))
  local kx_default kx_channels vips_time magick_time kx_peak vips_peak
  kx_default=$(median_of "$kxhost" run "$plugin" "$image" "$work/brelloc.tif")
  kx_channels=$(median_of "$kxhost" run "$plugin" "$image" "$work/brelloc_channels.tif" CHNL=0)
  vips_time=$(median_of vips sharpen "$image" "$work/vips.tif" --sigma 2)
  magick_time=$(median_of convert "$image" -unsharp 0x2+1+0 "$work/magick.tif")
  kx_peak=$(peak_bytes_per_pixel "$pixels" "$kxhost" run "$plugin" "$image" "$work/brelloc.tif")
  vips_peak=$(peak_bytes_per_pixel "$pixels" vips sharpen "$image" "$work/vips.tif" --sigma 2)

  echo "image: $image ($(vipsheader -f width "$image") x $(vipsheader -f height "$image")," \
    "$(vipsheader -f format "$image"), $(vipsheader -f bands "$image") bands)"
  echo "file to file, median of $runs runs; $(print_load)"
  "$kxhost" run "$plugin" "$image" "$work/brelloc.tif" | sed 's/^/  one run: /'
  printf '  %-40s %8s s\n' "kxhost run Brelloc (defaults)" "$kx_default" \
    "kxhost run Brelloc CHNL=0 (per channel)" "$kx_channels" \
    "vips sharpen --sigma 2" "$vips_time" \
    "convert -unsharp 0x2+1+0" "$magick_time"
  echo "  Brelloc defaults: $(ratio "$kx_default" "$vips_time") of vips's time," \
    "$(ratio "$kx_default" "$magick_time") of ImageMagick's"
  echo "  peak resident memory: kxhost $kx_peak, vips $vips_peak bytes per pixel"
}

if [ -n "$image" ]; then
  compare "$image"
else
  for size in $sizes; do
    w="${size%x*}" h="${size#*x}"
    photograph "$w" "$h" "$work/chelsea_${size}_16bit.tif"
    compare "$work/chelsea_${size}_16bit.tif"
    rm -f "$work"/*.tif
  done
fi

echo
filter_args=("$build")
[ "$install" = 1 ] && filter_args=(--install "$build")
bash "$root/bench/compare_filters.sh" "${filter_args[@]}"
