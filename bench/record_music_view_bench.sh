#!/usr/bin/env bash
# How fast --record --view music makes the whole show (1920x1080 .mkv: the show at 4:3 beside the
# music view) against real time: run REPEAT times (default 1), the fastest counts. Prints the
# cores, the load, wall and CPU time, x real time, and the video's size and SHA-256 (the same
# on any number of cores). Goal: 3x real time or better (reported, not enforced).
#
#   bash bench/record_music_view_bench.sh [EXTRA OPTIONS...]      e.g. --record-fps 60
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
[ -x "$bin" ] || { echo "record_music_view_bench: $bin not built (cmake --build --preset release)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "record_music_view_bench: needs GNU time (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

show_s=$("$bin" --headless --stats "${until[@]}" | awk '/^show time:/ { print $3 }')
best_wall="" best_cpu="" rss_max=0
for _ in $(seq "$repeat"); do
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$bin" --record "$work/show.mkv" --view music "${until[@]}" "$@" \
    >/dev/null 2>"$work/err" </dev/null || { echo "record_music_view_bench: failed" >&2; cat "$work/err" >&2; exit 1; }
  read -r wall_s user_s sys_s rss_kb <"$work/time"
  sum=$(sha256sum "$work/show.mkv" | cut -d' ' -f1)
  if [ -z "${first_sum:-}" ]; then first_sum=$sum; elif [ "$sum" != "$first_sum" ]; then
    echo "record_music_view_bench: the recordings of two runs differ" >&2
    exit 1
  fi
  if [ -z "$best_wall" ] || (($(echo "$wall_s < $best_wall" | bc))); then
    best_wall=$wall_s best_cpu=$(echo "$user_s + $sys_s" | bc)
  fi
  if ((rss_kb > rss_max)); then rss_max=$rss_kb; fi
done

echo "record_music_view_bench: $what ($show_s s), fastest of $repeat, $(nproc) cores (load $(cut -d' ' -f1 /proc/loadavg))"
printf '%-44s %8.2f s wall %8.2f s cpu %7.1f MB max RSS\n' "--record --view music 1920x1080 mkv $*" \
  "$best_wall" "$best_cpu" "$(echo "scale=1; $rss_max / 1024" | bc)"
echo "x real time: $(echo "scale=2; $show_s / $best_wall" | bc)   video: $(du -k "$work/show.mkv" | cut -f1) kB"
echo "video sha256: $first_sum"
