# Shared by the file-to-file comparison scripts (bench/compare*.sh), which source it: their
# common options and a best-of-N wall-clock timer.

# parse_compare_options "$@": sets root, build (root/build), runs (3), install (0) and image
# (empty) from --install, --build DIR, --runs N and a file name; -h prints the calling
# script's header comment.
parse_compare_options() {
  root="$(cd "$(dirname "$0")/.." && pwd)"
  build="$root/build"
  runs=3
  install=0
  image=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --install) install=1 ;;
      --build) build="$2"; shift ;;
      --runs) runs="$2"; shift ;;
      -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
      *) image="$1" ;;
    esac
    shift
  done
}

# best_of COMMAND...: the shortest wall time of $runs runs, in seconds, to the millisecond.
best_of() {
  local best="" t
  local TIMEFORMAT=%R
  for _ in $(seq "$runs"); do
    t=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}
