#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs clang-tidy with the tree's .clang-tidy on every source file of a
# configured build (default build-san, the Clang build), from its compile
# database; any finding fails it. The build's generated files must exist
# (build it first).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-san}
[ -f "$build/compile_commands.json" ] ||
  { echo "tidy: no $build/compile_commands.json: configure and build $build first" >&2; exit 2; }
command -v run-clang-tidy >/dev/null || { echo "tidy: run-clang-tidy is not installed (package clang-tidy)" >&2; exit 2; }
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
log=$build/tidy.log
if run-clang-tidy -p "$build" -j "$jobs" -quiet "$PWD/(pc|host|opening|setup|play|tools|tests)/" >"$log" 2>&1; then
  echo "tidy: no findings"
else
  grep -E '(warning|error):' "$log" | sed 's/\x1b\[[0-9;]*m//g' | sort -u >&2 || true
  echo "tidy: the findings above (all of clang-tidy's output in $log)" >&2
  exit 1
fi
