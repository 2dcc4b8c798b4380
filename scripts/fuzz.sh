#!/usr/bin/env bash
# fuzz.sh BUILD_DIR SECONDS: builds every fuzz target with clang and libFuzzer in BUILD_DIR (its
# own build folder: the whole tree instrumented, under AddressSanitizer and UBSan), replays the
# findings kept under fuzz/regressions/<name>/, then runs each target for SECONDS from its seed
# corpus fuzz/corpus/<name>/. A finding fails the run; its input is kept under
# fuzz/regressions/<name>/ so that every later run replays it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"
seconds="$2"

cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKX_BUILD_FUZZ=ON -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCH=OFF
cmake --build "$dir" --parallel

# Two threads keep the filters' parallel paths in play without eight threads per input under
# the sanitizers. An input that takes longer than -timeout is a finding (a hang); the images
# are small, so no honest input comes near it.
export OMP_NUM_THREADS="${OMP_NUM_THREADS:-2}"
options=(-timeout=30 -rss_limit_mb=3072 -max_len=4096 -print_final_stats=1)

failed=()
summary=()
for exe in "$dir"/fuzz/*_fuzz; do
  [ -x "$exe" ] || continue
  name="$(basename "$exe" _fuzz)"
  corpus="$root/fuzz/corpus/$name"
  regressions="$root/fuzz/regressions/$name"
  work="$(mktemp -d)"
  mkdir -p "$work/corpus" "$work/artifacts"

  if compgen -G "$regressions/*" >/dev/null; then
    echo "== $name: replaying $(ls "$regressions" | wc -l) kept findings"
    if ! "$exe" "${options[@]}" "$regressions"/* >"$work/replay.log" 2>&1; then
      tail -n 40 "$work/replay.log"
      failed+=("$name (a kept finding fails again)")
      rm -rf "$work"
      continue
    fi
  fi

  echo "== $name: fuzzing for $seconds s"
  seeds=()
  [ -d "$corpus" ] && seeds=("$corpus")
  status=0
  "$exe" "${options[@]}" -max_total_time="$seconds" -artifact_prefix="$work/artifacts/" \
    "$work/corpus" "${seeds[@]}" >"$work/fuzz.log" 2>&1 || status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/fuzz.log" | tail -n 1)"
  if [ "$status" -ne 0 ] || compgen -G "$work/artifacts/*" >/dev/null; then
    tail -n 60 "$work/fuzz.log"
    mkdir -p "$regressions"
    for a in "$work"/artifacts/*; do
      [ -f "$a" ] && cp "$a" "$regressions/$(basename "$a")"
    done
    failed+=("$name (finding kept under fuzz/regressions/$name)")
    summary+=("$name: finding after ${runs:-?} inputs")
  else
    summary+=("$name: ${runs:-?} inputs in $seconds s, no finding")
  fi
  rm -rf "$work"
done

printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  printf 'fuzzing failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
