#!/usr/bin/env bash
# Builds the `fuzz` preset (clang-14, libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every fuzz_* program for SECONDS (default 30) from its seed
# corpus in fuzz/corpus/. Fails when any finds a crash, printing the crash file and its bytes in
# hex; the inputs it learns go into a scratch corpus under build/fuzz, never into the seeds.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
case "$seconds" in
  '' | *[!0-9]*) echo "usage: tools/run_fuzzers.sh [SECONDS]" >&2; exit 2 ;;
esac

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

failed=0
for program in build/fuzz/fuzz/fuzz_*; do
  [ -x "$program" ] || continue
  name=$(basename "$program")
  target=${name#fuzz_}
  seeds=fuzz/corpus/$target
  learned=build/fuzz/learned/$target
  findings=build/fuzz/findings/$target
  mkdir -p "$learned" "$findings"
  rm -f -- "$findings"/crash-* "$findings"/leak-* "$findings"/timeout-* "$findings"/oom-*
  echo "== $name: $seconds s =="
  status=0
  "$program" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/" \
    "$learned" "$seeds" 2>"build/fuzz/$name.log" || status=$?
  grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|#[0-9]+ +DONE)' "build/fuzz/$name.log" || true
  shopt -s nullglob
  artifacts=("$findings"/crash-* "$findings"/leak-* "$findings"/timeout-* "$findings"/oom-*)
  shopt -u nullglob
  if [ "$status" -ne 0 ] || [ ${#artifacts[@]} -gt 0 ]; then
    failed=1
    echo "$name found a problem (exit $status); its log: build/fuzz/$name.log"
    for artifact in "${artifacts[@]}"; do
      echo "  $artifact"
      od -An -tx1 -v "$artifact" | sed 's/^/   /'
    done
  fi
done
exit "$failed"
