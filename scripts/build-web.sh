#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the web page in build/web/site/ (or $1/site): index.html with its
# scripts, the machine's WebAssembly module, and the demo folder that the
# data kit makes. The native build (in build/) provides the data kit and the
# text-mode font; the sound libraries are built for WebAssembly once.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/web}")
native=$(realpath -m "${NATIVE_BUILD:-build}")  # the native build: data kit, demo folder, font
web_root=$out
. scripts/web-env.sh

scripts/setup.sh "$native" >&2
cmake --build "$native" -j8 --target demo_data >/dev/null
scripts/web-deps.sh "$out/deps" >&2

log=$out/module.log
# The module takes the native build's warning gate.
werror=$(sed -n 's/^VOR2_WERROR:BOOL=//p' "$native/CMakeCache.txt")
if ! { emcmake cmake -S web -B "$out/module" -DCMAKE_BUILD_TYPE=Release -DVOR2_WERROR="${werror:-OFF}" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node);--no-experimental-fetch" \
        -DVGA_FONT_INC="$native/generated/vga_font.inc" -DWEB_DEPS="$out/deps/prefix" &&
       cmake --build "$out/module" -j8; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "build-web: the module did not build (its output above, and in $log)" >&2
    exit 1
fi

site=$out/site
rm -rf "$site.new"
mkdir -p "$site.new"
cp web/site/* "$site.new/"
cp "$out/module/pcmachine.js" "$out/module/pcmachine.wasm" "$site.new/"
cp -r "$native/demo" "$site.new/demo"
# The demo folder's file list, for the page to fetch.
(cd "$site.new/demo" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | sed 's/.*/"&"/' |
    paste -sd, | sed 's/.*/[&]/') > "$site.new/demo.json"
# Precompressed copies (.br, .gz) that web/serve.js, or a static host set up
# the same way, sends with their Content-Encoding.
node web/serve.js --precompress "$site.new" >&2
rm -rf "$site"
mv "$site.new" "$site"
echo "$site"
