#!/usr/bin/env bash
# The whole show's cost, side by side in one run:
#   1. the whole show headless with no output;
#   2. the same with --record (a 1440x1080 .mkv), skipped with a note when the program has no
#      --record;
#   3. the bare FM core rendering the same number of samples (bench/fm_core_bench);
#   and the peak resident memory of each (GNU time's maximum RSS).
# Each is run REPEAT times (default 3; the machine may be shared) and the fastest run counts.
# With perf at hand, a profile of one run splits the show's cycles between the FM library and
# the program itself, and the last goal is judged by it; without, by the show's time minus the
# bare core's.
# Goals: the show at least 30 times faster than real time without --record, under 32 MB
# resident without --record, and the show's own work (scenes, player, frames; its time minus
# the bare core's) less than the bare core's.
#
#   bash bench/show_bench.sh [CORE]        CORE: nuked (default) or dosbox
#
# GM_BIN and GM_CORE_BENCH override the programs (default: the release build). BENCH_SHORT=1:
# one run of each over the show's first 3 s, the goals not judged (bench/bench_mode.sh). Exit
# status 0 when every goal is met, 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_mode.sh

core=${1:-nuked}
bin=${GM_BIN:-build/release/gravel-moon}
core_bench=${GM_CORE_BENCH:-build/release/bench/fm_core_bench}
repeat=${REPEAT:-3}
what="whole show" until=()
if ((short)); then repeat=${REPEAT:-1} what="first $short_seconds s" until=(--until "$short_seconds"); fi
for program in "$bin" "$core_bench"; do
  [ -x "$program" ] || { echo "show_bench: $program not built (cmake --build --preset release)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "show_bench: needs GNU time (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a command under GNU time; sets wall_s, cpu_s and rss_kb, and leaves its output in $work/out.
measure() {
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >"$work/out" 2>"$work/err" ||
    { echo "show_bench: failed: $*" >&2; cat "$work/err" >&2; exit 1; }
  read -r wall_s user_s sys_s rss_kb <"$work/time"
  cpu_s=$(echo "$user_s + $sys_s" | bc)
}

# The fastest of $repeat runs; sets best_wall, best_cpu, best_rss (the largest RSS seen).
best() {
  best_wall=""; best_cpu=""; best_rss=0
  for _ in $(seq "$repeat"); do
    measure "$@"
    if [ -z "$best_wall" ] || (($(echo "$wall_s < $best_wall" | bc))); then
      best_wall=$wall_s; best_cpu=$cpu_s
    fi
    if ((rss_kb > best_rss)); then best_rss=$rss_kb; fi
  done
}

row() { # label wall cpu rss show_seconds
  local speed
  speed=$(echo "scale=1; $5 / $2" | bc)
  printf '%-44s %8.2f s %8.2f s %8.1f MB %8sx\n' "$1" "$2" "$3" "$(echo "scale=1; $4 / 1024" | bc)" "$speed"
}

echo "show_bench: FM core $core, fastest of $repeat runs each, on $(nproc) cores (load $(cut -d' ' -f1 /proc/loadavg))"
printf '%-44s %10s %10s %11s %9s\n' "" "wall" "cpu" "max RSS" "speed"

# The show and the bare core take turns, so a busy machine weighs on both alike.
show_wall="" show_cpu="" show_rss=0 core_s="" core_rss=0
for _ in $(seq "$repeat"); do
  measure "$bin" --headless --stats --fm-core "$core" "${until[@]}"
  show_s=$(awk '/^show time:/ { print $3 }' "$work/out")
  frames=$(awk '/^frames shown:/ { print $3 }' "$work/out")
  if [ -z "$show_wall" ] || (($(echo "$wall_s < $show_wall" | bc))); then show_wall=$wall_s show_cpu=$cpu_s; fi
  if ((rss_kb > show_rss)); then show_rss=$rss_kb; fi
  measure "$core_bench" --seconds="$show_s" --core="$core" --benchmark_format=csv --benchmark_repetitions=1
  core_ms=$(awk -F, '/^"BareFmCore/ { print $3 }' "$work/out")
  ms_s=$(echo "scale=3; $core_ms / 1000" | bc)
  if [ -z "$core_s" ] || (($(echo "$ms_s < $core_s" | bc))); then core_s=$ms_s; fi
  if ((rss_kb > core_rss)); then core_rss=$rss_kb; fi
done
row "$what, headless, no output" "$show_wall" "$show_cpu" "$show_rss" "$show_s"

record_note=""
if "$bin" --help | grep -q -- '--record FILE'; then
  best "$bin" --headless --fm-core "$core" --record "$work/show.mkv" "${until[@]}"
  record_wall=$best_wall record_cpu=$best_cpu record_rss=$best_rss
  row "$what, headless, --record 1440x1080 mkv" "$record_wall" "$record_cpu" "$record_rss" "$show_s"
  record_note="$(du -k "$work/show.mkv" | cut -f1) kB video"
else
  echo "(--record: not in this build of the program; skipped)"
fi
row "bare FM core, same samples, no writes" "$core_s" "$core_s" "$core_rss" "$show_s"

own_s=$(echo "$show_cpu - $core_s" | bc)
echo
echo "show time: $show_s s ($frames frames); ${record_note:-no video}"
printf "the show's own work by subtraction: %.3f s - %.3f s = %.3f s (separate runs)\n" "$show_cpu" "$core_s" "$own_s"

# Where the show's cycles go, from one profiled run: robust against a busy machine, and fair to
# a core that skips its work while no voice sounds (the bare core above renders silence).
lib_share="" own_share=""
if command -v perf >/dev/null && perf record -q -o "$work/perf.data" -F 2000 "$bin" --headless --fm-core "$core" "${until[@]}" \
  >/dev/null 2>&1; then
  perf report -i "$work/perf.data" --stdio --no-children --sort dso 2>/dev/null |
    awk '/^ +[0-9.]+%/ { sub("%", "", $1); print $1, $2 }' >"$work/shares"
  lib_share=$(awk '$2 ~ /^libadplug/ { s += $1 } END { print s + 0 }' "$work/shares")
  own_share=$(awk -v self="$(basename "$bin")" '$2 == self { s += $1 } END { print s + 0 }' "$work/shares")
  printf "profile of one run: FM library (libadplug) %.2f %%, the program itself %.2f %%, the rest %s\n" \
    "$lib_share" "$own_share" "$(printf '(C library, kernel, loader) %.2f %%' "$(echo "100 - $lib_share - $own_share" | bc)")"
  printf "  that is %.3f s in the FM core and %.3f s of the show's own work\n" \
    "$(echo "$show_cpu * $lib_share / 100" | bc -l)" "$(echo "$show_cpu * $own_share / 100" | bc -l)"
fi

status=0
check() { # description condition
  if (($(echo "$2" | bc))); then echo "goal met:    $1"; else echo "goal MISSED: $1"; status=1; fi
}
check "at least 30x real time without --record ($(echo "scale=1; $show_s / $show_wall" | bc)x)" \
  "$show_s / $show_wall >= 30"
check "under 32 MB resident without --record ($(echo "scale=1; $show_rss / 1024" | bc) MB)" "$show_rss < 32768"
if [ -n "$lib_share" ]; then
  check "the show's own work under the FM core's, by the profile ($own_share % < $lib_share %)" \
    "$own_share < $lib_share"
else
  check "the show's own work under the bare core's ($own_s s < $core_s s)" "$own_s < $core_s"
fi
goals_exit $status
