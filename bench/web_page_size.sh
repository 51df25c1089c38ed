#!/usr/bin/env bash
# The web page's size: each file of build/web-page/ as it is and gzip-compressed (gzip -9, as a
# static host would send it), and all of it. Goal: at most 256 KiB compressed in all.
#
#   bash bench/web_page_size.sh [FOLDER]
#
# Exit status 0 when the goal is met, 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

folder=${1:-build/web-page}
goal_kib=256
[ -f "$folder/index.html" ] || { echo "web_page_size: $folder is not built (bash tools/setup.sh web)" >&2; exit 1; }

printf '%-24s %10s %10s\n' "" "bytes" "gzip -9"
total=0 total_gz=0
for file in "$folder"/*; do
  bytes=$(stat -c %s "$file")
  gz=$(gzip -9c "$file" | wc -c)
  printf '%-24s %10d %10d\n' "$(basename "$file")" "$bytes" "$gz"
  total=$((total + bytes)) total_gz=$((total_gz + gz))
done
printf '%-24s %10d %10d  (%d.%d KiB)\n' "all" "$total" "$total_gz" $((total_gz / 1024)) $((total_gz % 1024 * 10 / 1024))
if ((total_gz <= goal_kib * 1024)); then
  echo "goal met: at most $goal_kib KiB compressed"
else
  echo "goal missed: more than $goal_kib KiB compressed"
  exit 1
fi
