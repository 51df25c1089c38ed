#!/usr/bin/env bash
# Installs the program into a temporary folder, from the build (MODE "install": cmake --install
# into a prefix that is then moved elsewhere) or from its Debian packages (MODE "deb": built with
# cpack and unpacked with dpkg-deb -x), and runs the installed copy from there: its version, a
# short run to PNG frames (the same files as the build's program writes) and a short recording,
# with every library and the recording module loaded from the installed tree, none from the
# build folder. Leaves nothing behind.
#
#   installed_program_test.sh MODE BUILD_DIR VERSION
set -euo pipefail

mode=$1
build=$(cd "$2" && pwd -P)
version=$3

tmp=$(mktemp -d "${TMPDIR:-/tmp}/gm_installed_XXXXXX")
trap 'rm -rf -- "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

case "$mode" in
  install)
    cmake --install "$build" --prefix "$tmp/first-prefix" >/dev/null
    # Moved after installing: the program must find its module from where it is now.
    mv -- "$tmp/first-prefix" "$tmp/prefix"
    root=$tmp/prefix
    ;;
  deb)
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/packages" >/dev/null
    mapfile -t debs < <(find "$tmp/packages" -maxdepth 1 -name '*.deb' | sort)
    [ "${#debs[@]}" -eq 2 ] || fail "expected two packages, got: ${debs[*]}"
    program_deb=$tmp/packages/gravel-moon_${version}_$(dpkg --print-architecture).deb
    record_deb=$tmp/packages/gravel-moon-record_${version}_$(dpkg --print-architecture).deb
    [ -f "$program_deb" ] && [ -f "$record_deb" ] || fail "package names: ${debs[*]}"
    [ "$(dpkg-deb -f "$program_deb" Version)" = "$version" ] || fail "program package version"
    [ "$(dpkg-deb -f "$record_deb" Version)" = "$version" ] || fail "module package version"
    # Dependencies come from the linked libraries: SDL2 for the program, the encoders for the
    # module, which the program only recommends.
    dpkg-deb -f "$program_deb" Depends | grep -q 'libsdl2-2\.0-0' || fail "program package does not depend on SDL2"
    dpkg-deb -f "$program_deb" Depends | grep -q 'libavcodec' && fail "program package depends on the encoders"
    [ "$(dpkg-deb -f "$program_deb" Recommends)" = "gravel-moon-record (= $version)" ] ||
      fail "program package does not recommend the module's"
    dpkg-deb -f "$record_deb" Depends | grep -q 'libavcodec' || fail "module package does not depend on libavcodec"
    dpkg-deb -f "$record_deb" Depends | grep -q "gravel-moon (= $version)" ||
      fail "module package does not depend on the program's"
    for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$tmp/unpacked"; done
    rm -rf -- "$tmp/packages"
    root=$tmp/unpacked/usr
    ;;
  *)
    echo "usage: installed_program_test.sh install|deb BUILD_DIR VERSION" >&2
    exit 2
    ;;
esac

# The installed tree, file by file.
expected="bin/gravel-moon
lib/gravel-moon/gravel-moon-record.so
share/applications/gravel-moon.desktop
share/bash-completion/completions/gravel-moon
share/doc/gravel-moon/README.md
share/doc/gravel-moon/changelog.gz
share/doc/gravel-moon/copyright"
[ "$mode" = deb ] && expected+="
share/doc/gravel-moon-record/changelog.gz
share/doc/gravel-moon-record/copyright"
for size in 16 22 24 32 48 64 128 256; do
  expected+="
share/icons/hicolor/${size}x${size}/apps/gravel-moon.png"
done
expected+="
share/man/man6/gravel-moon.6.gz"
actual=$(cd "$root" && find . -type f -printf '%P\n' | LC_ALL=C sort)
[ "$actual" = "$(LC_ALL=C sort <<<"$expected")" ] ||
  fail "installed files differ:"$'\n'"$(diff <(LC_ALL=C sort <<<"$expected") <(echo "$actual"))"

# Each icon is a PNG of its folder's size (width and height from the IHDR chunk).
for size in 16 22 24 32 48 64 128 256; do
  icon=$root/share/icons/hicolor/${size}x${size}/apps/gravel-moon.png
  [ "$(od -An -tx1 -j12 -N4 "$icon" | tr -d ' \n')" = 49484452 ] || fail "$icon is not a PNG"
  [ "$(od --endian=big -An -tu4 -j16 -N8 "$icon" | xargs)" = "$size $size" ] || fail "$icon is not $size x $size"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/share/applications/gravel-moon.desktop" || fail "the desktop entry is not valid"
fi
gzip -dc "$root/share/man/man6/gravel-moon.6.gz" | grep -q '^\.TH GRAVEL\\-MOON 6 ' || fail "manual page header"

program=$root/bin/gravel-moon
work=$tmp/work
mkdir -p "$work"
cd "$work"

[ "$("$program" --version)" = "gravel-moon $version" ] || fail "--version says $("$program" --version)"

# A short run to PNG frames gives the same files as the build's program.
"$program" --headless --until 0.5 --frames installed-frames
"$build/gravel-moon" --headless --until 0.5 --frames build-frames
[ -s installed-frames/index.csv ] && [ -s installed-frames/000001.png ] || fail "no frames written"
diff -r installed-frames build-frames >/dev/null || fail "the installed program's frames differ from the build's"

# A short recording, with the dynamic loader saying where each library comes from.
LD_DEBUG=files "$program" --headless --until 0.5 --record-size 320x240 --record show.mkv 2>loader.log ||
  fail "--record failed: $(grep -v '^ *[0-9]*:' loader.log)"
[ -s show.mkv ] || fail "no video written"
if command -v ffprobe >/dev/null; then
  [ "$(ffprobe -v error -select_streams v -show_entries stream=codec_name,width,height -of csv=p=0 show.mkv)" = \
    "h264,320,240" ] || fail "the video is not H.264 at 320x240"
fi
module=$root/lib/gravel-moon/gravel-moon-record.so
grep -q "file=$module \[0\];  dynamically loaded by" loader.log || fail "the module was not loaded from $module"
if grep -F "file=$build/" loader.log; then fail "a library was loaded from the build folder"; fi

# Without the installed module the program says so, rather than taking the build's.
mv -- "$module" "$tmp/module-away"
status=0
"$program" --headless --until 0.2 --record lone.mkv 2>lone.log || status=$?
[ "$status" -eq 1 ] || fail "recording without the module exited with $status"
grep -qF "$root/lib/gravel-moon/gravel-moon-record.so" lone.log || fail "the message does not name the module: $(cat lone.log)"
[ ! -e lone.mkv ] || fail "a video was written without the module"

echo "installed program ($mode): ok"
