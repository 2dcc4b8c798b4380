#!/usr/bin/env bash
# Times sharpening file to file on one 16-bit RGB TIFF: Brelloc through the test host's
# command line (defaults, and per channel) beside what a photographer would otherwise run,
# libvips's `vips sharpen --sigma 2` and ImageMagick's `convert -unsharp 0x2+1+0`.
#
#   bench/compare.sh [--install] [--build DIR] [--runs N] [IMAGE.tif]
#
# --install  installs libvips-tools and imagemagick with apt-get when missing (neither is
#            ever a build need)
# --build    the build directory holding host/kxhost and plugins/Brelloc.8bf (build)
# --runs     timed runs per command; the best is reported (3)
# IMAGE.tif  the file to sharpen; without one the sample photograph is enlarged to a
#            6000 x 4000 16-bit RGB TIFF with vips
#
# Then the image library's box, separable, recursive Gaussian, minimum/maximum and morphology
# filters beside OpenCV's counterparts on a 6000 x 4000 plane (bench/compare_filters.sh; with
# --install it also installs libopencv-dev).
set -euo pipefail
shopt -s inherit_errexit

source "$(dirname "$0")/compare_common.sh"
parse_compare_options "$@"

have_vips() { command -v vips >/dev/null; }
have_magick() { command -v convert >/dev/null && convert -version 2>/dev/null | grep -q ImageMagick; }
if ! have_vips || ! have_magick; then
  if [ "$install" = 1 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq libvips-tools imagemagick >/dev/null
  else
    echo "vips or ImageMagick is missing; run with --install to install libvips-tools and imagemagick" >&2
    exit 1
  fi
fi
kxhost="$build/host/kxhost"
plugin="$build/plugins/Brelloc.8bf"
for f in "$kxhost" "$plugin"; do
  [ -f "$f" ] || { echo "missing $f: build first (bash scripts/build.sh build)" >&2; exit 1; }
done

# Files live in memory so that the disk does not time itself.
work="$(mktemp -d /dev/shm/brelloc_compare.XXXXXX 2>/dev/null || mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [ -z "$image" ]; then
  image="$work/chelsea_6000x4000_16bit.tif"
  vips resize "$root/samples/chelsea.png" "$work/big.v" "$(awk 'BEGIN { printf "%.6f", 6000 / 451 }')" \
    --vscale "$(awk 'BEGIN { printf "%.6f", 4000 / 300 }')" --kernel lanczos3
  vips crop "$work/big.v" "$work/crop.v" 0 0 6000 4000
  vips linear "$work/crop.v" "$work/wide.v" 257 0
  vips cast "$work/wide.v" "$work/rgb16.v" ushort
  vips copy "$work/rgb16.v" "$image" --interpretation rgb16
  rm -f "$work"/*.v
fi

kx_default=$(best_of "$kxhost" run "$plugin" "$image" "$work/brelloc.tif")
kx_channels=$(best_of "$kxhost" run "$plugin" "$image" "$work/brelloc_channels.tif" CHNL=0)
vips_time=$(best_of vips sharpen "$image" "$work/vips.tif" --sigma 2)
magick_time=$(best_of convert "$image" -unsharp 0x2+1+0 "$work/magick.tif")

echo "image: $image ($(vipsheader -f width "$image") x $(vipsheader -f height "$image")," \
  "$(vipsheader -f format "$image"), $(vipsheader -f bands "$image") bands)"
echo "file to file, best of $runs runs, $(nproc) processors"
"$kxhost" run "$plugin" "$image" "$work/brelloc.tif" | sed 's/^/  one run: /'
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf '  %-38s %8s s\n' "kxhost run Brelloc (defaults)" "$kx_default" \
  "kxhost run Brelloc CHNL=0 (per channel)" "$kx_channels" \
  "vips sharpen --sigma 2" "$vips_time" \
  "convert -unsharp 0x2+1+0" "$magick_time"
echo "  Brelloc defaults: $(ratio "$vips_time" "$kx_default")x vips's speed (target above 1)," \
  "$(ratio "$magick_time" "$kx_default")x ImageMagick's (target at least 4)"

echo
filter_args=("$build")
[ "$install" = 1 ] && filter_args=(--install "$build")
bash "$root/bench/compare_filters.sh" "${filter_args[@]}"
