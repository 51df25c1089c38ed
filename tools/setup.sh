#!/usr/bin/env bash
# Installs what the build needs (Debian packages), builds, and then either starts the show
# ("run", the default: builds the program alone), builds the tests, benchmarks and the web page
# as well and runs every test ("test"), builds the Debian packages and checks them with lintian
# ("package"), or builds the web page alone into build/web-page/ and serves it on
# http://127.0.0.1:8000/ (the port from PORT) until Ctrl+C ("web"). Extra arguments after "run"
# go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

what=${1:-run}
[ $# -gt 0 ] && shift

build_packages=(build-essential cmake pkg-config libsdl2-dev libadplug-dev libcli11-dev libpng-dev
                libavformat-dev libavcodec-dev libswresample-dev libavutil-dev)
# ffmpeg brings the ffmpeg and ffprobe programs that the recording tests look at videos with;
# clang-format is the CI's formatting check. The package tests build the packages (dpkg-dev's
# dpkg-shlibdeps and file find their dependencies) and validate the desktop entry. clang-14 and
# its runtime build the fuzz targets (tools/run_fuzzers.sh). x11-utils brings xprop, which the
# window's title test reads the window's names with.
test_packages=(libgtest-dev libbenchmark-dev ffmpeg clang-format dpkg-dev file desktop-file-utils
               clang-14 libclang-rt-14-dev x11-utils)
package_packages=(dpkg-dev file lintian)

# The web page: emscripten (its -O2 step needs acorn; dpkg-source unpacks the FM core's source and
# the saving engine's libraries', bzip2 the one of zlib), npm for the muxer and ZIP writer it serves,
# and for the page's tests the three browser engines: Chromium, Firefox and WebKit (its WebDriver
# and MiniBrowser), a sound server for the last two (pulseaudio with a null sink), an X server
# for WebKit and the window's tests (Xvfb) and ImageMagick's import for X screenshots.
web_packages=(cmake make dpkg-dev xz-utils bzip2 emscripten node-acorn)
web_test_packages=(chromium firefox-esr webkit2gtk-driver pulseaudio xvfb xauth imagemagick)

wanted=()
[ "$what" != web ] && wanted+=("${build_packages[@]}")
[ "$what" = test ] && wanted+=("${test_packages[@]}" "${web_packages[@]}" "${web_test_packages[@]}")
[ "$what" = package ] && wanted+=("${package_packages[@]}")
[ "$what" = web ] && wanted+=("${web_packages[@]}")
# Node.js and npm: the machine's own when it has them.
command -v node >/dev/null 2>&1 || wanted+=(nodejs)
{ [ "$what" = test ] || [ "$what" = web ]; } && ! command -v npm >/dev/null 2>&1 && wanted+=(npm)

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

build_web_page() {
  # The page serves npm's mediabunny and fflate (package.json pins them); puppeteer-core drives
  # Debian's chromium and firefox-esr in the tests and downloads no browser of its own.
  [ -f node_modules/mediabunny/package.json ] && [ -f node_modules/fflate/package.json ] ||
    PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
  cmake --preset web >/dev/null
  cmake --build --preset web -j "$jobs"
}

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
    build_web_page
    # puppeteer-core drives Debian's chromium and firefox-esr; it downloads no browser of its own.
    PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
    # The window's tests and WebKit need an X display: without one, a virtual one of the size
    # of a large desktop for the run.
    if [ -n "${DISPLAY:-}" ]; then
      ctest --preset "$preset" -j "$jobs"
    else
      xvfb-run -a -s "-screen 0 2560x1440x24 -nolisten tcp" ctest --preset "$preset" -j "$jobs"
    fi
    ;;
  package)
    preset=release
    [ "${CI:-}" = true ] && preset=ci
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    rm -f -- "build/$preset/packages/"*.deb
    cpack --preset "$preset"
    # lintian fails on errors; its warnings are printed and left to read.
    lintian "build/$preset/packages/"*.deb
    ls "build/$preset/packages/"*.deb
    ;;
  web)
    build_web_page
    exec node tests/web/static_server.mjs build/web-page "${PORT:-8000}"
    ;;
  *)
    echo "usage: tools/setup.sh [run [program options...] | test | package | web]" >&2
    exit 2
    ;;
esac
