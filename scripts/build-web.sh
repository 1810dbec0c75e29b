#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the web page in build/web/site/ (or $1/site): the tree configured
# with Emscripten's toolchain (the preset `web`) in build/web (or $1) builds
# the sound libraries for WebAssembly from Debian's source packages once,
# the machine's module, and the site with the demo folder. The native build (build/, or $NATIVE_BUILD)
# provides the data kit's demo folder and the text-mode font, and its
# warning gate. Prints the site's folder.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/web}")
native=$(realpath -m "${NATIVE_BUILD:-build}")
web_root=$out
. scripts/web-env.sh

if [ "$native" = "$PWD/build" ]; then scripts/setup.sh release >&2; else scripts/setup.sh "$native" >&2; fi
cmake --build "$native" -j8 --target demo_data >/dev/null

log=$out/build.log
mkdir -p "$out"
# The module takes the native build's warning gate.
werror=$(sed -n 's/^VOR2_WERROR:BOOL=//p' "$native/CMakeCache.txt")
if ! { cmake --preset web -B "$out" -DVOR2_NATIVE_BUILD="$native" -DVOR2_WERROR="${werror:-OFF}" &&
       cmake --build "$out" -j8; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "build-web: the page did not build (its output above, and in $log)" >&2
    exit 1
fi
echo "$out/site"
