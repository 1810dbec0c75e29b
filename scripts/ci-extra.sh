#!/usr/bin/env bash
# The test suite under address and undefined-behaviour sanitizers, and a short
# run of every fuzz harness.
set -euo pipefail
cd "$(dirname "$0")/.."
# libdbus's own state outlives every window run; see the file for why.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
scripts/setup.sh build-asan -DVOR2_SANITIZE=ON
cmake --build build-asan -j"$(nproc)"
(cd build-asan && ../scripts/with-display ctest --output-on-failure -j"$(nproc)")

scripts/setup.sh build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DVOR2_FUZZ=ON -DBUILD_TESTING=OFF
cmake --build build-fuzz -j"$(nproc)"
shopt -s nullglob
for f in build-fuzz/fuzz/fuzz_*; do
  name=$(basename "$f")
  corpus=tests/fuzz/corpus/${name#fuzz_}
  mkdir -p "build-fuzz/corpus/$name"
  args=("build-fuzz/corpus/$name")
  [ -d "$corpus" ] && args+=("$corpus")
  echo "fuzz: $name"
  "$f" -max_total_time=20 -timeout=10 -rss_limit_mb=4096 "${args[@]}" 2>&1 | tail -n 2
done
