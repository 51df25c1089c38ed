#!/usr/bin/env bash
# The web page's size as a browser gets it, each file and in all: as it is stored (what a host
# that compresses nothing sends), and gzip-compressed (gzip -9) where a host compresses it: one
# that compresses only text types (HTML, CSS, JavaScript, JSON: most static hosts) and one that
# compresses everything. The engine's code and the chip snapshot table are stored compressed.
# The save panel, the saving engine, its worker and the muxer and ZIP writer it imports arrive
# only when the viewer saves (and for the service worker's offline copy, after the page has loaded): they are
# listed apart, under "saving", and the goals are the page's without them.
#
#   bash bench/web_page_size.sh [FOLDER]
#
# Goals: at most 384 KiB from a host that compresses nothing, at most 256 KiB from one that
# compresses text types. Exit status 0 when both are met, 1 otherwise; with BENCH_SHORT=1 (as CI
# runs it) the goals are printed but not judged (bench/bench_mode.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_mode.sh

folder=${1:-build/web-page}
stored_goal_kib=384 text_goal_kib=256
[ -f "$folder/index.html" ] || { echo "web_page_size: $folder is not built (bash tools/setup.sh web)" >&2; exit 1; }

printf '%-34s %10s %12s %12s\n' "" "stored" "text gzip" "all gzip"
stored=0 text=0 all=0
saving=0 saving_text=0 saving_lines=()
for file in "$folder"/*; do
  bytes=$(stat -c %s "$file")
  gz=$(gzip -9c "$file" | wc -c)
  # A host sends the compressed form only when it is smaller.
  ((gz < bytes)) || gz=$bytes
  case "$file" in
    *.html | *.css | *.js | *.mjs | *.json | *.webmanifest) as_text=$gz ;;
    *) as_text=$bytes ;;
  esac
  case "$(basename "$file")" in
    gravel-moon-save.* | save_worker.* | save_panel.* | save_files.* | mediabunny.* | fflate.*)
      saving_lines+=("$(printf '%-34s %10d %12d %12d' "$(basename "$file")" "$bytes" "$as_text" "$gz")")
      saving=$((saving + bytes)) saving_text=$((saving_text + as_text))
      continue ;;
  esac
  printf '%-34s %10d %12d %12d\n' "$(basename "$file")" "$bytes" "$as_text" "$gz"
  stored=$((stored + bytes)) text=$((text + as_text)) all=$((all + gz))
done
kib() { printf '%d.%d KiB' $(($1 / 1024)) $(($1 % 1024 * 10 / 1024)); }
printf '%-34s %10d %12d %12d\n' "all" "$stored" "$text" "$all"
echo "saving (loaded only to save):"
printf '%s\n' "${saving_lines[@]}"
echo "saving: $saving bytes stored, $saving_text with the host compressing text types"
echo "without the host's compression: $stored bytes ($(kib $stored)); with it: $text bytes ($(kib $text))" \
     "compressing text types, $all bytes ($(kib $all)) compressing everything"
status=0
if ((stored <= stored_goal_kib * 1024)); then echo "goal met: at most $stored_goal_kib KiB from a host that compresses nothing"
else echo "goal missed: more than $stored_goal_kib KiB from a host that compresses nothing"; status=1; fi
if ((text <= text_goal_kib * 1024)); then echo "goal met: at most $text_goal_kib KiB from a host that compresses text"
else echo "goal missed: more than $text_goal_kib KiB from a host that compresses text"; status=1; fi
goals_exit $status
