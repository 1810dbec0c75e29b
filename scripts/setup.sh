#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages the project needs (only those missing; silent
# when all are there) and configures the build $1 (default release), with
# the CMake options that follow: a preset of CMakePresets.json (release in
# build/, debug in build-debug/, sanitize in build-san/; those folders name
# their presets too) or any other build folder. `--windows` alone installs, beside them, what
# the Windows build needs (scripts/build-windows.sh), and configures nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
windows=0
[ "${1:-}" = --windows ] && windows=1
target=${1:-release}
shift || true
case "$target" in
  release | build) preset=release build=build ;;
  debug | build-debug) preset=debug build=build-debug ;;
  sanitize | build-san) preset=sanitize build=build-san ;;
  *) preset="" build=$target ;;
esac

packages=(g++ cmake make pkg-config libsdl2-dev libx11-dev libpng-dev libgif-dev libsndfile1-dev libsamplerate0-dev libsoxr-dev
          libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
          libfreetype-dev nlohmann-json3-dev unifont fonts-arphic-uming fonts-dejavu-core libgtest-dev libgmock-dev libbenchmark-dev
          clang libclang-rt-dev xvfb xauth xdotool x11-utils openbox
          emscripten nodejs chromium dpkg-dev)  # the web page, its sound libraries and its tests
packages+=(firefox-esr python3-gi gir1.2-webkit2-4.1)  # the page's tests in Firefox and WebKitGTK too
packages+=(clang-format clang-tidy)  # the layout check (scripts/format.sh) and scripts/tidy.sh
packages+=(desktop-file-utils appstream lintian)  # the install test checks the desktop entries, metainfo and package
# The Windows programs: MinGW-w64 (the posix thread model, for std::thread),
# its zlib, Wine to run them and their tests, NSIS for their installer.
[ $windows = 1 ] && packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
                               libz-mingw-w64-dev wine wine64 nsis)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq >/dev/null
  $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The web page's sound libraries are built from Debian's source packages
# (web/CMakeLists.txt): apt-get source needs the source entries beside the
# binary ones.
list=/etc/apt/sources.list.d/debian-src.sources
if [ ! -f "$list" ] && ! apt-get source --simulate libogg >/dev/null 2>&1; then
  echo "setup: adding Debian's source entries ($list)"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  sed -n '/^Types:/,$p' /etc/apt/sources.list.d/debian.sources | sed 's/^Types:.*/Types: deb-src/' |
    $sudo tee "$list" >/dev/null
  $sudo apt-get update -qq >/dev/null
fi

[ $windows = 1 ] && exit 0

# Configured once; again whenever options are given (they stay in the cache).
if [ ! -f "$build/CMakeCache.txt" ] || [ $# -gt 0 ]; then
  if [ -n "$preset" ]; then
    cmake --preset "$preset" "$@" >/dev/null
  else
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  fi
fi
