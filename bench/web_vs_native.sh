#!/usr/bin/env bash
# The whole show in the WebAssembly engine against the native headless run, side by side in one
# run, as a ratio:
#   1. native: `gravel-moon --headless` with no output;
#   2. wasm: the same show with no output in the engine built for node (engine-checks show);
#   3. the page's engine: the show through the web page's host, suspended and resumed at every
#      retrace edge with every frame and sample taken out, as the page's worker runs it
#      (bench/web_engine_bench.mjs), for as many frames as the native run showed.
# Wall times of whole processes (node's start and the wasm's compilation included); the wasm
# lines also give the time the engine itself reports. The three take turns REPEAT times
# (default 3; the machine may be shared) and the fastest run of each counts.
# Goal: the wasm run costs at most 1.5 times the native one.
#
#   bash bench/web_vs_native.sh
#
# GM_BIN and GM_WEB_NODE_ENGINE override the programs (default: the release build and the web
# build). BENCH_SHORT=1: one run of each over the show's first 3 s (engine-checks hashes, which
# also prints each frame's checksum), the goal not judged (bench/bench_mode.sh). Exit status 0
# when the goal is met, 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_mode.sh

bin=${GM_BIN:-build/release/gravel-moon}
engine=${GM_WEB_NODE_ENGINE:-build/web/driver/web/engine-checks.js}
repeat=${REPEAT:-3}
goal=1.5
[ -x "$bin" ] || { echo "web_vs_native: $bin not built (cmake --build --preset release)" >&2; exit 1; }
[ -f "$engine" ] || { echo "web_vs_native: $engine not built (cmake --build --preset web)" >&2; exit 1; }
engine=$(realpath "$engine")
# Node 20's fetch would take the .wasm's path for a URL; the loader reads the file without it.
node=(node --no-experimental-fetch)
what="the whole show"
until=() wasm_run=(show)
if ((short)); then
  repeat=${REPEAT:-1} what="the show's first $short_seconds s"
  until=(--until "$short_seconds") wasm_run=(hashes "$short_seconds")
fi

out=$(mktemp)
trap 'rm -f "$out"' EXIT

# Runs a command; sets wall_s and leaves its output in $out.
measure() {
  local start end
  start=$(date +%s%N)
  "$@" >"$out" 2>&1 || { echo "web_vs_native: failed: $*" >&2; cat "$out" >&2; exit 1; }
  end=$(date +%s%N)
  wall_s=$(echo "scale=3; ($end - $start) / 1000000000" | bc)
}
faster() { [ -z "$2" ] || (($(echo "$1 < $2" | bc))); }
# The value after NAME in the line "NAME VALUE NAME VALUE ..." of $out that starts with "frames ".
field() { awk -v name="$1" '$1 == "frames" { for (i = 1; i < NF; i += 2) if ($i == name) print $(i + 1) }' "$out"; }

native="" wasm="" wasm_engine="" page="" page_engine=""
for _ in $(seq "$repeat"); do
  measure "$bin" --headless --stats "${until[@]}"
  frames_native=$(awk '/^frames shown:/ { print $3 }' "$out")
  if faster "$wall_s" "$native"; then native=$wall_s; fi

  measure "${node[@]}" "$engine" "${wasm_run[@]}"
  if ((short)); then
    frames_wasm=$(grep -c '^frame ' "$out") engine_s=""
  else
    frames_wasm=$(field frames) engine_s=$(field seconds)
  fi
  if faster "$wall_s" "$wasm"; then wasm=$wall_s wasm_engine=$engine_s; fi

  measure "${node[@]}" bench/web_engine_bench.mjs "$engine" "$frames_native"
  frames_page=$(field frames) engine_s=$(field seconds)
  if faster "$wall_s" "$page"; then page=$wall_s page_engine=$engine_s; fi
done
[ -n "$frames_native" ] && [ "$frames_native" = "$frames_wasm" ] && [ "$frames_native" = "$frames_page" ] || {
  echo "web_vs_native: the runs showed different numbers of frames: native ${frames_native:-?}," \
    "wasm ${frames_wasm:-?}, the page's host ${frames_page:-?}" >&2
  exit 1
}

ratio() { echo "scale=2; $1 / $2" | bc | sed 's/^\./0./'; }
in_engine() { if [ -n "$1" ]; then printf '%8.2f s' "$1"; else printf '%10s' "-"; fi; }
echo "web_vs_native: $what ($frames_native frames), fastest of $repeat runs each (load $(cut -d' ' -f1 /proc/loadavg))"
printf '%-52s %8s %10s %8s\n' "" "wall" "in engine" "ratio"
printf '%-52s %6.2f s %10s %8s\n' "native, gravel-moon --headless" "$native" "" "1"
printf '%-52s %6.2f s %s %7sx\n' "wasm under node, engine-checks ${wasm_run[*]}" "$wasm" "$(in_engine "$wasm_engine")" \
  "$(ratio "$wasm" "$native")"
printf '%-52s %6.2f s %s %7sx\n' "wasm under node, the page's host (every edge)" "$page" "$(in_engine "$page_engine")" \
  "$(ratio "$page" "$native")"

if (($(echo "$wasm <= $goal * $native" | bc))); then
  echo "goal met: the wasm run costs $(ratio "$wasm" "$native") x the native one (at most $goal x)"
  goals_exit 0
else
  echo "goal missed: the wasm run costs $(ratio "$wasm" "$native") x the native one (at most $goal x)"
  goals_exit 1
fi
