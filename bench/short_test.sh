#!/usr/bin/env bash
# A benchmark's short run as a test (bench/CMakeLists.txt registers one for each): runs COMMAND
# with BENCH_SHORT=1 and fails when it fails or when its output (stdout and stderr) lacks a line
# that matches each EXPECT, or has one that matches a REJECT (extended regular expressions). Speed
# is not judged: a short run says nothing about it. A file it NEEDS that is missing skips the
# test (exit status 77), but fails it under CI=true.
#
#   bash bench/short_test.sh [--needs FILE]... [--expect REGEX]... [--reject REGEX]... -- COMMAND...
set -euo pipefail

needs=() expects=() rejects=()
while [ $# -gt 0 ]; do
  case "$1" in
    --needs) needs+=("$2"); shift 2 ;;
    --expect) expects+=("$2"); shift 2 ;;
    --reject) rejects+=("$2"); shift 2 ;;
    --) shift; break ;;
    *) echo "short_test: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "short_test: no command" >&2; exit 2; }

for file in "${needs[@]}"; do
  [ -e "$file" ] && continue
  if [ "${CI:-}" = true ]; then
    echo "short_test: $file is missing (bash tools/setup.sh test builds and installs what the benchmarks need)" >&2
    exit 1
  fi
  echo "short_test: skipped, $file is missing"
  exit 77
done

out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
BENCH_SHORT=1 "$@" >"$out" 2>&1 </dev/null || status=$?
cat "$out"
if ((status != 0)); then
  echo "short_test: FAILED: exit status $status: $*" >&2
  exit 1
fi
for regex in "${expects[@]}"; do
  grep -Eq -- "$regex" "$out" || { echo "short_test: FAILED: no line of the output matches: $regex" >&2; exit 1; }
done
for regex in "${rejects[@]}"; do
  if line=$(grep -Em1 -- "$regex" "$out"); then
    echo "short_test: FAILED: a line of the output matches $regex: $line" >&2
    exit 1
  fi
done
echo "short_test: the short run's output is complete"
