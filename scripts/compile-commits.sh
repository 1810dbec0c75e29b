#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds and tests every commit of a range on its own, oldest first, in a
# scratch worktree (the current one is left alone): each commit must build
# with warnings as errors and pass the suite. A merge commit in the range
# fails it too: history stays linear.
#
#   scripts/compile-commits.sh BASE [TIP]   the commits of BASE..TIP (TIP: main)
#   scripts/compile-commits.sh main HEAD    a topic branch before it lands
#
# The browser tests are left out (they build the web page, minutes a
# commit); CTEST_ARGS replaces the arguments given to ctest (default
# "-E ^web_"), and KEEP=1 keeps the scratch worktree and its build.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ] || [ $# -gt 2 ] || [ "${1:0:1}" = "-" ]; then
  echo "usage: scripts/compile-commits.sh BASE [TIP]" >&2
  exit 2
fi
base=$1
tip=${2:-main}
for rev in "$base" "$tip"; do
  git rev-parse --verify -q "$rev^{commit}" >/dev/null || { echo "compile-commits: no commit '$rev'" >&2; exit 2; }
done
mapfile -t commits < <(git rev-list --reverse "$base..$tip")
if [ ${#commits[@]} -eq 0 ]; then
  echo "compile-commits: no commits in $base..$tip"
  exit 0
fi
mapfile -t merges < <(git rev-list --merges "$base..$tip")
if [ ${#merges[@]} -gt 0 ]; then
  echo "compile-commits: $base..$tip holds merge commits; rebase instead:" >&2
  git log --oneline --no-walk "${merges[@]}" >&2
  exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vor2-commits.XXXXXX")
cleanup() {
  if [ "${KEEP:-0}" = 1 ]; then
    echo "compile-commits: kept $scratch" >&2
  else
    git worktree remove --force "$scratch/tree" >/dev/null 2>&1 || true
    rm -rf "$scratch"
  fi
}
trap cleanup EXIT
git worktree add -q --detach "$scratch/tree" "${commits[0]}"
read -r -a ctest_args <<<"${CTEST_ARGS:--E ^web_}"

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
failed=()
for c in "${commits[@]}"; do
  title=$(git log -1 --format='%h %s' "$c")
  echo "compile-commits: $title"
  log=$scratch/$(git rev-parse --short "$c").log
  git -C "$scratch/tree" checkout -q --detach "$c"
  # One build folder for the whole range: each commit builds on the last.
  if (cd "$scratch/tree" && scripts/setup.sh build -DVOR2_WERROR=ON && cmake --build build -j"$jobs" &&
      cd build && ../scripts/with-display ctest -j"$jobs" --output-on-failure "${ctest_args[@]}") >"$log" 2>&1; then
    echo "  ok"
  else
    echo "  FAILED: the last lines of its log ($log):"
    tail -n 20 "$log" | sed 's/^/    /'
    failed+=("$title")
    KEEP=1
  fi
done
echo "compile-commits: $((${#commits[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
