#!/usr/bin/env bash
# Installs what the build needs (Debian packages), builds, and then either starts the show
# ("run", the default: builds the program alone) or builds the tests and benchmarks as well and
# runs every test ("test"). Extra arguments after "run" go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

what=${1:-run}
[ $# -gt 0 ] && shift

build_packages=(build-essential cmake pkg-config libsdl2-dev libadplug-dev libcli11-dev libpng-dev
                libavformat-dev libavcodec-dev libswresample-dev libavutil-dev)
# ffmpeg brings the ffmpeg and ffprobe programs that the recording tests look at videos with;
# clang-format is the CI's formatting check.
test_packages=(libgtest-dev libbenchmark-dev ffmpeg clang-format)

wanted=("${build_packages[@]}")
[ "$what" = test ] && wanted+=("${test_packages[@]}")

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
case "$what" in
  run)
    cmake --preset release -DGM_BUILD_TESTS=OFF -DGM_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build --preset release -j "$jobs"
    exec ./build/release/gravel-moon "$@"
    ;;
  test)
    preset=release
    [ "${CI:-}" = true ] && preset=ci
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
    ;;
  *)
    echo "usage: tools/setup.sh [run [program options...] | test]" >&2
    exit 2
    ;;
esac
