#!/usr/bin/env bash
# Times a tonal-range mask file to file: Ombrivane through the test host's command line beside
# what a user of libvips would otherwise run for the same kind of mask (L*a*b* by colourspace,
# the lightness band through maplut, optionally a Gaussian blur), on the same 16-bit RGB TIFF,
# and the peak resident memory of both per pixel.
#
#   bench/compare_tonal_mask.sh [--no-install] [--build DIR] [--runs N] [--sizes "WxH ..."] [IMAGE.tif]
#
# --no-install  stops when vips or GNU time is missing instead of installing libvips-tools
#               and time with apt-get (never build needs)
# --build       the build directory holding host/kxhost and plugins/Ombrivane.8bf (build)
# --runs        timed runs per command; the median is reported (3)
# --sizes       without IMAGE.tif, a 16-bit picture is made with vips at each of these sizes
#               ("6000x4000 12000x8000")
# IMAGE.tif     the one RGB TIFF to use instead
set -euo pipefail
shopt -s inherit_errexit

source "$(dirname "$0")/compare_common.sh"
parse_compare_options "$@"

ensure_tools "vips:libvips-tools vipsheader:libvips-tools /usr/bin/time:time"
kxhost="$build/host/kxhost"
plugin="$build/plugins/Ombrivane.8bf"
for f in "$kxhost" "$plugin"; do
  [ -x "$f" ] || [ -f "$f" ] || { echo "missing $f: build first (bash scripts/build.sh build)" >&2; exit 1; }
done

work="$(mktemp -d /dev/shm/tonal_mask_compare.XXXXXX 2>/dev/null || mktemp -d)"
trap 'rm -rf "$work"' EXIT

# picture W H OUT: smooth random colour fields with fine grain, like a soft photograph.
picture() {
  local w="$1" h="$2" out="$3" b
  for b in 0 1 2; do
    vips gaussnoise "$work/n$b.v" "$w" "$h" --mean 0 --sigma 1 --seed $((b + 1))
    vips gaussblur "$work/n$b.v" "$work/s$b.v" 60 --precision approximate
    vips linear "$work/s$b.v" "$work/l$b.v" 2200000 32768
  done
  vips bandjoin "$work/l0.v $work/l1.v $work/l2.v" "$work/rgb.v"
  vips cast "$work/rgb.v" "$work/rgb16.v" ushort
  vips copy "$work/rgb16.v" "$out" --interpretation rgb16
  rm -f "$work"/*.v
}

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
  local image="$1" sigma="$2" out="$3"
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
  local image="$1" sigma="$2" out="$3" extra=()
  [ "$sigma" != 0 ] && extra=("MARA=$sigma.0")
  "$kxhost" run "$plugin" "$image" "$out" MASK=5 CENR=96 RADI=20 "${extra[@]}"
}

# The peak of the chain is that of its largest step, the colour conversion.
vips_peak() {
  local image="$1" pixels="$2"
  peak_bytes_per_pixel "$pixels" vips colourspace "$image" "$work/lab.v" lab
}

# compare IMAGE: both masks, with and without the blur, on one file.
compare() {
  local image="$1" o v label sigma
  local pixels=$(( $(vipsheader -f width "$image") * $(vipsheader -f height "$image") ))
  echo "image: $(vipsheader "$image")"
  echo "median of $runs runs, seconds, file to file; L* band (CENR 96, RADI 20, GAIN 75); $(print_load)"
  printf '%-22s %10s %10s %18s\n' "mask" "Ombrivane" "libvips" "Ombrivane / vips"
  for sigma in 0 4; do
    o=$(median_of ombrivane_mask "$image" "$sigma" "$work/ombrivane.tif")
    v=$(median_of vips_mask "$image" "$sigma" "$work/vips.tif")
    label="L* band"
    [ "$sigma" != 0 ] && label="L* band + blur $sigma"
    printf '%-22s %10s %10s %18s\n' "$label" "$o" "$v" "$(ratio "$o" "$v")"
  done
  echo "peak resident memory: kxhost $(peak_bytes_per_pixel "$pixels" "$kxhost" run "$plugin" "$image" "$work/ombrivane.tif" MASK=5 CENR=96 RADI=20 MARA=4.0)," \
    "vips colourspace $(vips_peak "$image" "$pixels") bytes per pixel"
}

if [ -n "$image" ]; then
  compare "$image"
else
  for size in $sizes; do
    picture "${size%x*}" "${size#*x}" "$work/picture_$size.tif"
    compare "$work/picture_$size.tif"
    rm -f "$work"/*.tif "$work"/*.v
  done
fi
