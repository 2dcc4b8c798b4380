# Shared by the file-to-file comparison scripts (bench/compare*.sh), which source it: their
# common options, the tools they install, a median-of-N wall-clock timer and the peak
# resident memory of one run.

# parse_compare_options "$@": sets root, build (root/build), runs (3), install (1), sizes
# ("6000x4000 12000x8000") and image (empty) from --install, --no-install, --build DIR,
# --runs N, --sizes "WxH ..." and a file name; -h prints the calling script's header comment.
parse_compare_options() {
  root="$(cd "$(dirname "$0")/.." && pwd)"
  build="$root/build"
  runs=3
  install=1
  sizes="6000x4000 12000x8000"
  image=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --install) install=1 ;;
      --no-install) install=0 ;;
      --sizes) sizes="$2"; shift ;;
      --build) build="$2"; shift ;;
      --runs) runs="$2"; shift ;;
      -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
      *) image="$1" ;;
    esac
    shift
  done
}

# ensure_tools "COMMAND:PACKAGE ..." installs with apt-get the Debian package of every
# command that is missing (unless --no-install), or stops.
ensure_tools() {
  local missing=() pair
  for pair in $1; do
    command -v "${pair%%:*}" >/dev/null || missing+=("${pair#*:}")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$install" != 1 ]; then
    echo "missing ${missing[*]}: run without --no-install to install them" >&2
    exit 1
  fi
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

# median_of COMMAND...: the median wall time of $runs runs, in seconds, to the millisecond.
# The median rather than the best: on a shared machine neither tool gets the lucky run.
# A tool that fails (ImageMagick refuses images beyond its resource limits) gives n/a, and
# the comparison goes on with the others.
median_of() {
  local t times=()
  local TIMEFORMAT=%R
  for _ in $(seq "$runs"); do
    if ! t=$( { time "$@" >/dev/null 2>&1; } 2>&1 ); then
      echo n/a
      return 0
    fi
    times+=("$t")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# peak_bytes_per_pixel PIXELS COMMAND...: the maximum resident size of one run of the command
# (GNU time's %M, kilobytes), in bytes per pixel of the image; n/a when the command fails.
peak_bytes_per_pixel() {
  local pixels="$1"; shift
  local out kb
  if ! out=$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null); then
    echo n/a
    return 0
  fi
  kb=$(tail -n 1 <<<"$out")
  awk -v kb="$kb" -v n="$pixels" 'BEGIN { printf "%.1f", kb * 1024 / n }'
}

# The machine's load when the figures were taken: on a shared machine they mean little without it.
print_load() { echo "load average (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"; }

# ratio A B: A / B to two decimals; n/a when either is not a number (a tool that failed).
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    if (a !~ /^[0-9.]+$/ || b !~ /^[0-9.]+$/ || b + 0 == 0) print "n/a"; else printf "%.2f", a / b
  }'
}
