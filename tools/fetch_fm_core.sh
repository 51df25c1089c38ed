#!/usr/bin/env bash
# Fetches the Nuked OPL3 core's C source for the web build from Debian's source package of the
# FM library (adplug), into the folder given (default build/fm-core). apt-get checks the
# package's checksums against the archive's signed index; a deb-src list of our own inside that
# folder leaves the system's apt set-up as it is. Prints nothing when the source is already there.
#
# Leaves DEST/include/adplug/nukedopl.h and DEST/nukedopl.c.
set -euo pipefail

dest=$(realpath -m "${1:-build/fm-core}")
[ -f "$dest/nukedopl.c" ] && [ -f "$dest/include/adplug/nukedopl.h" ] && exit 0

apt_dir=$dest/apt
rm -rf "$apt_dir" "$dest/unpacked"
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$dest/include/adplug"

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
# The same version as the native build's library, when it is installed.
package=adplug
version=$(dpkg-query -W -f='${Version}' libadplug-dev 2>/dev/null || true)
[ -n "$version" ] && package="adplug=$version"

echo "Fetching the FM core's source ($package) from Debian's archive"
apt-get "${apt_options[@]}" update -qq
(cd "$apt_dir" && apt-get "${apt_options[@]}" source --download-only -qq "$package")
dsc=$(ls "$apt_dir"/adplug_*.dsc | head -n 1)
# dpkg-source checks the files against the .dsc's checksums as it unpacks.
(cd "$apt_dir" && dpkg-source -x "$dsc" "$dest/unpacked" >/dev/null 2>&1) ||
  { echo "fetch_fm_core.sh: cannot unpack $dsc" >&2; exit 1; }

cp "$dest/unpacked/src/nukedopl.h" "$dest/include/adplug/nukedopl.h"
cp "$dest/unpacked/src/nukedopl.c" "$dest/nukedopl.c"
rm -rf "$dest/unpacked" "$dest"/adplug_*
