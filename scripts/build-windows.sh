#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Windows programs, their tests and benchmarks in build/windows/
# (or $1) with MinGW-w64, on any Debian machine: installs what it needs
# (scripts/setup.sh --windows), builds the libraries once from Debian's
# source packages (scripts/windows-deps.sh, in build/windows/deps), then
# configures with the preset windows, whose toolchain file is
# cmake/mingw-w64-x86_64.cmake (the CMake options that follow $1 go to it),
# and builds; then CPack makes the two downloads beside the programs:
# vor2-VERSION-win64.zip and the installer vor2-VERSION-win64-setup.exe.
# The tests run under Wine:
# `cd build/windows && ctest`.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/windows}")
shift || true
scripts/setup.sh --windows
scripts/windows-deps.sh "$out/deps"
if [ ! -f "$out/CMakeCache.txt" ] || [ $# -gt 0 ]; then
    # The preset windows (CMakePresets.json), in $out.
    cmake --preset windows -B "$out" -DVOR2_WINDOWS_PREFIX="$out/deps/prefix" "$@" >/dev/null
fi
cmake --build "$out" -j"$(nproc)"
cmake --build "$out" -j"$(nproc)" --target benchmarks
(cd "$out" && cpack -C RelWithDebInfo >"$out/cpack.log" 2>&1) ||
    { echo "build-windows: cpack failed; see $out/cpack.log" >&2; exit 1; }
for f in "$out"/vor2-*-win64.zip "$out"/vor2-*-win64-setup.exe; do echo "build-windows: made $f"; done
