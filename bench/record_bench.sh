#!/usr/bin/env bash
# How fast --record makes the whole show at the default size (1440x1080 .mkv), against real
# time and against the plain headless run, side by side in one run: each is run REPEAT times
# (default 1: a recording takes a while) and the fastest counts. Prints the cores, the load,
# wall and CPU time, x real time, and the video's size and SHA-256 (the same on any number of cores).
# Goal: at least 4x real time on a 15-core machine (reported, not enforced).
#
#   bash bench/record_bench.sh [EXTRA OPTIONS...]      e.g. --record-fps 60
#   taskset -c 0,1 bash bench/record_bench.sh           on two cores
#
# GM_BIN overrides the program (default: the release build). BENCH_SHORT=1: the show's first 3 s
# (bench/bench_mode.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_mode.sh

bin=${GM_BIN:-build/release/gravel-moon}
repeat=${REPEAT:-1}
what="whole show" until=()
if ((short)); then what="first $short_seconds s" until=(--until "$short_seconds"); fi
[ -x "$bin" ] || { echo "record_bench: $bin not built (cmake --build --preset release)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "record_bench: needs GNU time (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() { # sets wall_s, cpu_s, rss_kb
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >"$work/out" 2>"$work/err" </dev/null ||
    { echo "record_bench: failed: $*" >&2; cat "$work/err" >&2; exit 1; }
  read -r wall_s user_s sys_s rss_kb <"$work/time"
  cpu_s=$(echo "$user_s + $sys_s" | bc)
}

plain_wall="" record_wall="" record_cpu="" record_rss=0
for _ in $(seq "$repeat"); do
  measure "$bin" --headless --stats "${until[@]}"
  show_s=$(awk '/^show time:/ { print $3 }' "$work/out")
  if [ -z "$plain_wall" ] || (($(echo "$wall_s < $plain_wall" | bc))); then plain_wall=$wall_s; fi
  measure "$bin" --record "$work/show.mkv" "${until[@]}" "$@"
  sum=$(sha256sum "$work/show.mkv" | cut -d' ' -f1)
  if [ -z "${first_sum:-}" ]; then first_sum=$sum; elif [ "$sum" != "$first_sum" ]; then
    echo "record_bench: the recordings of two runs differ" >&2
    exit 1
  fi
  if [ -z "$record_wall" ] || (($(echo "$wall_s < $record_wall" | bc))); then
    record_wall=$wall_s record_cpu=$cpu_s
  fi
  if ((rss_kb > record_rss)); then record_rss=$rss_kb; fi
done

echo "record_bench: $what ($show_s s), fastest of $repeat, $(nproc) cores (load $(cut -d' ' -f1 /proc/loadavg))"
printf '%-44s %8.2f s wall\n' "headless, no output" "$plain_wall"
printf '%-44s %8.2f s wall %8.2f s cpu %7.1f MB max RSS\n' "--record 1440x1080 mkv $*" "$record_wall" \
  "$record_cpu" "$(echo "scale=1; $record_rss / 1024" | bc)"
echo "x real time: $(echo "scale=2; $show_s / $record_wall" | bc)   video: $(du -k "$work/show.mkv" | cut -f1) kB"
echo "video sha256: $first_sum"
