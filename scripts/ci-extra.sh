#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The layout check first; then one Clang build (build-san) for clang-tidy, for the test suite under
# the address and undefined-behaviour sanitizers and for the libFuzzer harnesses, warnings as
# errors; then a short run of every fuzz harness.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/format.sh --check || { echo "ci: the files above are not formatted: run scripts/format.sh" >&2; exit 1; }
# libdbus's own state outlives every window run; see the file for why.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# The preset sanitize: Clang, the sanitizers and the fuzz harnesses, warnings as errors.
scripts/setup.sh sanitize -DVOR2_WERROR=ON
cmake --build --preset sanitize -j"$(nproc)"
# Static analysis on the Clang build's compile database (.clang-tidy).
scripts/tidy.sh build-san
# AddressSanitizer reserves terabytes of address space for its shadow
# memory, so a program cannot start under an address-space limit at all:
# the test of the encoders under such a limit runs in the plain suite only.
# (The preset's tests leave it out.)
scripts/with-display ctest --preset sanitize -j"$(nproc)"

shopt -s nullglob
for f in build-san/fuzz/fuzz_*; do
  name=$(basename "$f")
  corpus=tests/fuzz/corpus/${name#fuzz_}
  mkdir -p "build-san/corpus/$name"
  args=("build-san/corpus/$name")
  [ -d "$corpus" ] && args+=("$corpus")
  echo "fuzz: $name"
  "$f" -max_total_time=20 -timeout=10 -rss_limit_mb=4096 "${args[@]}" 2>&1 | tail -n 2
done
