#!/usr/bin/env bash
# Prints one SHA-256 line per output of the whole show, for both FM cores: every --frames PNG
# (in order) with index.csv, --wav, both --capture-fm formats, --dump-stream, and the first 20 s
# of --record as .mkv (the file, and its sound decoded). A redesign must leave every line as it was:
#   tools/output_checksums.sh build/release/gravel-moon > new.txt
#   diff tests/golden/output_checksums.txt new.txt
# With a second argument the lines are compared with that file, except the .mkv file's own
# checksum: x264's bytes differ between builds of the library and machines, so that line is
# compared by hand against a build of the old code on the same machine.
set -euo pipefail
program=$(realpath "${1:?usage: output_checksums.sh PROGRAM [EXPECTED]}")
expected=${2:-}
if [ -n "$expected" ]; then
  diff <(grep -v ' mkv-20s ' "$expected") <("$0" "$program" | grep -v ' mkv-20s ')
  exit
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

sum() { sha256sum "$@" | cut -d' ' -f1; }

echo "dump-stream $("$program" --dump-stream | sum)"
for core in nuked dosbox; do
  out=$scratch/$core
  mkdir -p "$out"
  "$program" --fm-core "$core" --frames "$out/frames" --wav "$out/show.wav" \
    --capture-fm "$out/show.vgm" --capture-fm "$out/show.dro" >/dev/null
  echo "$core frames $(cd "$out/frames" && find . -name '*.png' | sort | xargs cat | sum)"
  echo "$core index.csv $(sum "$out/frames/index.csv")"
  echo "$core wav $(sum "$out/show.wav")"
  echo "$core vgm $(sum "$out/show.vgm")"
  echo "$core dro $(sum "$out/show.dro")"
  "$program" --fm-core "$core" --until 20 --record "$out/show.mkv" </dev/null 2>/dev/null
  echo "$core mkv-20s $(sum "$out/show.mkv")"
  echo "$core mkv-20s-sound $(ffmpeg -v error -i "$out/show.mkv" -map 0:a -f s16le - | sum)"
done
