#!/usr/bin/env bash
# Soak run: ten hours of show time headless (the end scroller cycling), sampling the resident
# memory of the process every few seconds, then saying whether it grew.
#
#   bash bench/soak.sh [SHOW_SECONDS] [SAMPLE_SECONDS]      (defaults: 36000 and 5)
#
# The program is build/release/gravel-moon (GM_BIN overrides). The samples go to
# build/soak-rss.csv (elapsed_s,vmrss_kb; SOAK_CSV overrides). The run counts as steady when, after the
# first tenth of the samples (start-up: tables, buffers, the allocator settling), resident memory
# ends no more than SOAK_SLACK_KB (default 256) above where it was at that point and never rises
# past it by more than that either. Exit status 0 steady, 1 grown or the run failed.
# BENCH_SHORT=1: 120 s of show time sampled every 0.05 s by default, the growth not judged
# (bench/bench_mode.sh; a failed run still fails).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_mode.sh

show_seconds=${1:-36000}
sample_seconds=${2:-5}
if ((short)); then show_seconds=${1:-120} sample_seconds=${2:-0.05}; fi
bin=${GM_BIN:-build/release/gravel-moon}
csv=${SOAK_CSV:-build/soak-rss.csv}
slack_kb=${SOAK_SLACK_KB:-256}

[ -x "$bin" ] || { echo "soak: $bin not built (cmake --build --preset release)" >&2; exit 1; }

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || true; }

echo "elapsed_s,vmrss_kb" >"$csv"
start=$(date +%s.%N)
stats=$(mktemp)
"$bin" --headless --stats --until "$show_seconds" >"$stats" &
pid=$!
while kill -0 "$pid" 2>/dev/null; do
  kb=$(rss_kb "$pid")
  now=$(date +%s.%N)
  [ -n "$kb" ] && printf '%.1f,%s\n' "$(echo "$now - $start" | bc)" "$kb" >>"$csv"
  sleep "$sample_seconds"
done
status=0
wait "$pid" || status=$?
end=$(date +%s.%N)
wall=$(echo "$end - $start" | bc)

echo "soak: $show_seconds s of show time in ${wall%.*} s wall (exit status $status)"
sed 's/^/soak:   /' "$stats"
rm -f "$stats"
awk -F, -v slack="$slack_kb" -v status="$status" -v short="$short" '
  BEGIN { n = 0 }
  NR == 1 { next }
  { t[n] = $1; kb[n] = $2; n++ }
  END {
    if (n < 10) { print "soak: too few samples (" n ")"; exit 1 }
    settle = int(n / 10)
    base = kb[settle]; peak = 0; low = kb[settle]
    for (i = settle; i < n; i++) { if (kb[i] > peak) peak = kb[i]; if (kb[i] < low) low = kb[i] }
    first = kb[0]; last = kb[n - 1]
    printf "soak: %d samples; VmRSS first %d kB, at %.1f s (after start-up) %d kB, last %d kB\n",
           n, first, t[settle], base, last
    printf "soak: after start-up min %d kB, max %d kB; growth last-minus-settled %+d kB\n",
           low, peak, last - base
    if (status != 0) { print "soak: FAILED: the run did not end cleanly"; exit 1 }
    if (last - base > slack || peak - base > slack) {
      printf "soak: %s: resident memory grew by more than %d kB\n", short ? "grown (not judged in a short run)" : "FAILED", slack
      exit !short
    }
    printf "soak: steady: resident memory did not grow (slack %d kB)\n", slack
  }' "$csv"
