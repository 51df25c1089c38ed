#!/usr/bin/env bash
# How long a start at a moment takes natively: `--from 100` (the FM chip skipped to the last of
# the show's built-in chip snapshots before 100 s, then computed to 100 s) against the same start
# with a key at the first frame (X, which the show never reads), which computes the chip from the
# start, as every --from did before the snapshots. Each writes one frame. The two take turns
# REPEAT times (default 5) and the fastest run of each counts.
#
#   bash bench/from_bench.sh [SECONDS]      (default 100)
#
# GM_BIN overrides the program (default build/release/gravel-moon). Goal: at most 0.5 s.
# BENCH_SHORT=1: one run of each, to 3 s by default, the goal not judged (bench/bench_mode.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_mode.sh

bin=${GM_BIN:-build/release/gravel-moon}
at=${1:-100}
repeat=${REPEAT:-5}
if ((short)); then at=${1:-$short_seconds} repeat=${REPEAT:-1}; fi
[ -x "$bin" ] || { echo "from_bench: $bin not built (cmake --build --preset release)" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fastest() {
  local best=""
  for _ in $(seq "$repeat"); do
    rm -rf "$scratch/frames"
    local start end
    start=$(date +%s.%N)
    "$bin" --from "$at" --until "$(awk -v a="$at" 'BEGIN { print a + 0.01 }')" --frames "$scratch/frames" "$@" >/dev/null
    end=$(date +%s.%N)
    local took
    took=$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')
    if [ -z "$best" ] || awk -v t="$took" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$took; fi
  done
  printf '%.3f' "$best"
}

snapshot=$(fastest)
full=$(fastest --keys x@0.001)
printf '%-44s %8s s\n' "--from $at, from the chip's snapshots" "$snapshot"
printf '%-44s %8s s\n' "--from $at, the chip computed from the start" "$full"
if awk -v t="$snapshot" 'BEGIN { exit !(t <= 0.5) }'; then
  echo "goal met: at most 0.5 s"
  goals_exit 0
else
  echo "goal missed: more than 0.5 s"
  goals_exit 1
fi
