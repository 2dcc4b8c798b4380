#!/usr/bin/env bash
# Times a tonal-range mask file to file: Ombrivane through the test host's command line beside
# what a user of libvips would otherwise run for the same kind of mask (L*a*b* by colourspace,
# the lightness band through maplut, optionally a Gaussian blur), on the same 16-bit RGB TIFF.
#
#   bench/compare_tonal_mask.sh [--install] [--build DIR] [--runs N] [IMAGE.tif]
#
# --install  installs libvips-tools with apt-get when vips is missing (never a build need)
# --build    the build directory holding host/kxhost and plugins/Ombrivane.8bf (build)
# --runs     timed runs per command; the best is reported (3)
# IMAGE.tif  an RGB TIFF; without one a 6000 x 4000 16-bit picture is made with vips
set -euo pipefail
shopt -s inherit_errexit

source "$(dirname "$0")/compare_common.sh"
parse_compare_options "$@"

if ! command -v vips >/dev/null; then
  if [ "$install" = 1 ]; then
    apt-get update -qq && apt-get install -y -qq libvips-tools >/dev/null
  else
    echo "vips is not installed; run with --install to install libvips-tools" >&2
    exit 1
  fi
fi
kxhost="$build/host/kxhost"
plugin="$build/plugins/Ombrivane.8bf"
for f in "$kxhost" "$plugin"; do
  [ -x "$f" ] || [ -f "$f" ] || { echo "missing $f: build first (bash scripts/build.sh build)" >&2; exit 1; }
done

work="$(mktemp -d /dev/shm/tonal_mask_compare.XXXXXX 2>/dev/null || mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [ -z "$image" ]; then
  # Smooth random colour fields with fine grain, like a soft photograph.
  image="$work/picture.tif"
  for b in 0 1 2; do
    vips gaussnoise "$work/n$b.v" 6000 4000 --mean 0 --sigma 1 --seed $((b + 1))
    vips gaussblur "$work/n$b.v" "$work/s$b.v" 60 --precision approximate
    vips linear "$work/s$b.v" "$work/l$b.v" 2200000 32768
  done
  vips bandjoin "$work/l0.v $work/l1.v $work/l2.v" "$work/rgb.v"
  vips cast "$work/rgb.v" "$work/rgb16.v" ushort
  vips copy "$work/rgb16.v" "$image" --interpretation rgb16
  rm -f "$work"/*.v
fi

# The band of the settings below (centre 96, radius 20, gain 75 on the 0..255 scale) as a
# 65536-entry look-up table over L* / 100 x 65535.
vips_band_lut() {
  vips identity "$work/u.v" --ushort --size 65536
  vips linear -- "$work/u.v" "$work/t.v" "$(awk 'BEGIN { printf "%.12f", 255 / 65535 }')" -96
  vips multiply "$work/t.v" "$work/t.v" "$work/sq.v"
  vips linear -- "$work/sq.v" "$work/e.v" -0.00125 0
  vips math "$work/e.v" "$work/ex.v" exp
  vips linear "$work/ex.v" "$work/lf.v" 49151.25 0
  vips cast "$work/lf.v" "$work/lut.v" ushort
}

# What the user runs: lightness by colourspace, the band by maplut, then the blur if asked.
vips_mask() {
  local sigma="$1" out="$2"
  vips_band_lut
  vips colourspace "$image" "$work/lab.v" lab
  vips extract_band "$work/lab.v" "$work/L.v" 0
  vips linear "$work/L.v" "$work/Li.v" 655.35 0
  vips cast "$work/Li.v" "$work/Lu.v" ushort
  vips maplut "$work/Lu.v" "$work/band.v" "$work/lut.v"
  if [ "$sigma" != 0 ]; then
    vips gaussblur "$work/band.v" "$work/blur.v" "$sigma"
    vips cast "$work/blur.v" "$work/band.v" ushort
  fi
  vips copy "$work/band.v" "$out"
}

ombrivane_mask() {
  local sigma="$1" out="$2" extra=()
  [ "$sigma" != 0 ] && extra=("MARA=$sigma.0")
  "$kxhost" run "$plugin" "$image" "$out" MASK=5 CENR=96 RADI=20 "${extra[@]}"
}

echo "image: $(vipsheader "$image")"
echo "best of $runs runs, seconds, file to file; L* band (CENR 96, RADI 20, GAIN 75)"
printf '%-22s %10s %10s %8s\n' "mask" "Ombrivane" "libvips" "ratio"
for sigma in 0 4; do
  o=$(best_of ombrivane_mask "$sigma" "$work/ombrivane.tif")
  v=$(best_of vips_mask "$sigma" "$work/vips.tif")
  label="L* band"
  [ "$sigma" != 0 ] && label="L* band + blur $sigma"
  printf '%-22s %10s %10s %7.2fx\n' "$label" "$o" "$v" "$(awk -v v="$v" -v o="$o" 'BEGIN { print v / o }')"
done
