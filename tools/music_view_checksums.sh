#!/usr/bin/env bash
# Prints one SHA-256 line per stretch of `--frames --view music` (the show at 4:3 beside the
# music view) and `--frames --view scopes` (the sounding channels' scopes alone), 1920x1080 RGB
# PNGs: a few frames each of the title, the rotozoomer and the end scroller, reached by --from and
# --until (the scopes once more with a longer window and wider lines), and index.csv; and checks
# that every picture is a 1920x1080 RGB PNG and that the frames are the same when --record writes
# the video beside them. The pictures must stay as they are:
#   tools/music_view_checksums.sh build/release/gravel-moon > new.txt
#   diff tests/golden/music_view_checksums.txt new.txt
# With a second argument the lines are compared with that file.
set -euo pipefail
program=$(realpath "${1:?usage: music_view_checksums.sh PROGRAM [EXPECTED]}")
expected=${2:-}
if [ -n "$expected" ]; then
  diff "$expected" <("$0" "$program")
  exit
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

sum() { sha256sum "$@" | cut -d' ' -f1; }

# name, view, --from, --until, other options (none: -); the first of each view also with --record
first_of=" "
for stretch in "title music 10 10.1 -" "rotozoomer music 60 60.1 -" "scroller music 100 100.1 -" \
               "scopes-title scopes 10 10.1 -" "scopes-rotozoomer scopes 60 60.1 --scope-window=60,--scope-line=3"; do
  read -r name view from until other <<<"$stretch"
  options=()
  [ "$other" != - ] && IFS=, read -r -a options <<<"$other"
  out=$scratch/$name
  "$program" --frames "$out" --view "$view" "${options[@]}" --from "$from" --until "$until" >/dev/null
  for png in "$out"/*.png; do
    # The header's width, height, bit depth and colour type (2: RGB).
    header=$(od -An -tx1 -j16 -N10 "$png" | tr -d ' \n')
    if [ "$header" != "00000780000004380802" ]; then
      echo "music_view_checksums: $png is not a 1920x1080 8-bit RGB PNG ($header)" >&2
      exit 1
    fi
  done
  frames=$(cd "$out" && find . -name '*.png' | sort | xargs cat | sum)
  # The same pictures when the video is recorded beside them.
  if [[ "$first_of" != *" $view "* ]]; then
    first_of="$first_of$view "
    "$program" --frames "$out-both" --record "$out-both.mkv" --view "$view" "${options[@]}" --from "$from" \
      --until "$until" >/dev/null 2>&1 </dev/null
    if [ "$(cd "$out-both" && find . -name '*.png' | sort | xargs cat | sum)" != "$frames" ]; then
      echo "music_view_checksums: the $view frames differ when the video is recorded too" >&2
      exit 1
    fi
  fi
  echo "$name frames $frames"
  echo "$name index.csv $(sum "$out/index.csv")"
done
