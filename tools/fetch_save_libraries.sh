#!/usr/bin/env bash
# Fetches the sources of the libraries the page's saving engine is built with, from Debian's
# source packages, into the folder given (default build/save-libraries): FFmpeg's (libswresample
# and the libavutil it needs: the resampler of the native program's sound files, so that the page
# writes the same WAV bytes), zlib's and libpng's (the PNG writer's). The versions are those of
# the native build's libraries where Debian still has their sources, else Debian's latest. As in
# fetch_fm_core.sh, apt-get checks the packages against the archive's signed index, and a deb-src
# list of our own inside that folder leaves the system's apt set-up as it is. Prints nothing when
# the sources are already there.
#
# Leaves DEST/ffmpeg, DEST/zlib and DEST/libpng, each a source tree as its package unpacks it.
set -euo pipefail

dest=$(realpath -m "${1:-build/save-libraries}")
[ -f "$dest/ffmpeg/configure" ] && [ -f "$dest/zlib/deflate.c" ] && [ -f "$dest/libpng/png.c" ] && exit 0

apt_dir=$dest/apt
rm -rf "$apt_dir" "$dest/ffmpeg" "$dest/zlib" "$dest/libpng"
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"

# The system's package sources, as source entries.
shopt -s nullglob
for f in /etc/apt/sources.list.d/*.sources; do
  sed -E 's/^Types:.*\bdeb\b.*$/Types: deb-src/' "$f" >"$apt_dir/sources/$(basename "$f")"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -nE 's/^deb (.*)$/deb-src \1/p' "$f" >"$apt_dir/sources/$(basename "$f")"
done

apt_options=(-o "Dir::Etc::SourceParts=$apt_dir/sources" -o Dir::Etc::SourceList=/dev/null
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
# Downloading into a folder of ours: apt's unprivileged download user may not be able to enter it.
[ "$(id -u)" -eq 0 ] && apt_options+=(-o APT::Sandbox::User=root)
apt-get "${apt_options[@]}" update -qq

# SOURCE=VERSION when the native build's package DEV is installed and its source is still in the
# archive; SOURCE otherwise.
wanted() {
  local source=$1 dev=$2 version
  version=$(dpkg-query -W -f='${Version}' "$dev" 2>/dev/null || true)
  if [ -n "$version" ] &&
     apt-cache "${apt_options[@]}" showsrc "$source" | grep -Fx "Version: $version" >/dev/null; then
    echo "$source=$version"
  else
    echo "$source"
  fi
}

for spec in ffmpeg:libswresample-dev:ffmpeg zlib:zlib1g-dev:zlib libpng1.6:libpng-dev:libpng; do
  IFS=: read -r source dev folder <<<"$spec"
  package=$(wanted "$source" "$dev")
  echo "Fetching the source of $package from Debian's archive"
  (cd "$apt_dir" && apt-get "${apt_options[@]}" source --download-only -qq "$package")
  dsc=$(ls "$apt_dir/${source}"_*.dsc | head -n 1)
  # dpkg-source checks the files against the .dsc's checksums as it unpacks (and applies
  # Debian's patches).
  (cd "$apt_dir" && dpkg-source -x "$dsc" "$dest/$folder" >/dev/null 2>&1) ||
    { echo "fetch_save_libraries.sh: cannot unpack $dsc" >&2; exit 1; }
  rm -f "$apt_dir/${source}"_* "$dest/${source}"_*
done
rm -rf "$apt_dir"
