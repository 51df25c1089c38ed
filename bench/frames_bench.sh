#!/usr/bin/env bash
# The whole show headless with --frames against the same run with no output, side by side in
# one run: the two take turns REPEAT times (default 3; the machine may be shared) and the
# fastest run of each counts. Prints both, their ratio, the cores and the frame encoder threads.
# Goal: --frames costs at most 1.3 times the plain run.
#
#   bash bench/frames_bench.sh [CORE]        CORE: nuked (default) or dosbox
#
# GM_BIN overrides the program (default: the release build). BENCH_SHORT=1: one run of each over
# the show's first 3 s, the goal not judged (bench/bench_mode.sh). Exit status 0 when the goal is
# met, 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_mode.sh

core=${1:-nuked}
bin=${GM_BIN:-build/release/gravel-moon}
repeat=${REPEAT:-3}
what="whole show" until=()
if ((short)); then repeat=${REPEAT:-1} what="first $short_seconds s" until=(--until "$short_seconds"); fi
[ -x "$bin" ] || { echo "frames_bench: $bin not built (cmake --build --preset release)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "frames_bench: needs GNU time (apt-get install time)" >&2; exit 1; }
threads=$(sed -n 's/.*kPngEncoderThreads = \([0-9]*\);.*/\1/p' host/outputs/png_frame_folder.h)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a command under GNU time; sets wall_s, cpu_s and rss_kb.
measure() {
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" ||
    { echo "frames_bench: failed: $*" >&2; cat "$work/err" >&2; exit 1; }
  read -r wall_s user_s sys_s rss_kb <"$work/time"
  cpu_s=$(echo "$user_s + $sys_s" | bc)
}

plain_wall="" plain_cpu="" plain_rss=0 frames_wall="" frames_cpu="" frames_rss=0
for _ in $(seq "$repeat"); do
  measure "$bin" --headless --stats --fm-core "$core" "${until[@]}"
  if [ -z "$plain_wall" ] || (($(echo "$wall_s < $plain_wall" | bc))); then plain_wall=$wall_s plain_cpu=$cpu_s; fi
  if ((rss_kb > plain_rss)); then plain_rss=$rss_kb; fi
  rm -rf "$work/frames"
  measure "$bin" --fm-core "$core" --frames "$work/frames" "${until[@]}"
  if [ -z "$frames_wall" ] || (($(echo "$wall_s < $frames_wall" | bc))); then frames_wall=$wall_s frames_cpu=$cpu_s; fi
  if ((rss_kb > frames_rss)); then frames_rss=$rss_kb; fi
done
files=$(find "$work/frames" -name '*.png' | wc -l)

echo "frames_bench: FM core $core, fastest of $repeat runs each, $(nproc) cores (load $(cut -d' ' -f1 /proc/loadavg)), $threads PNG encoder threads and one writer"
printf '%-40s %8s %8s %10s\n' "" "wall" "cpu" "max RSS"
printf '%-40s %6.2f s %6.2f s %7.1f MB\n' "$what, headless, no output" "$plain_wall" "$plain_cpu" \
  "$(echo "scale=1; $plain_rss / 1024" | bc)"
printf '%-40s %6.2f s %6.2f s %7.1f MB\n' "$what, --frames ($files PNG files)" "$frames_wall" "$frames_cpu" \
  "$(echo "scale=1; $frames_rss / 1024" | bc)"
ratio=$(echo "scale=2; $frames_wall / $plain_wall" | bc)
echo "--frames / plain: ${ratio}x (goal at most 1.3x)"
if (($(echo "$ratio <= 1.3" | bc))); then goals_exit 0; else goals_exit 1; fi
