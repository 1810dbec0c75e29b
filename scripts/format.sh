#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Formats every C++ file git lists with the tree's .clang-format.
# --check: changes nothing; lists the files that are not formatted, or that
# lack the licence line at their top, and exits 1 if there are any.
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac
command -v clang-format >/dev/null || { echo "format: clang-format is not installed" >&2; exit 2; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "$check" = 0 ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
status=0
for f in "${files[@]}"; do
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "$f"
    status=1
  elif ! head -n 3 "$f" | grep -q 'SPDX-License-Identifier: GPL-2.0-or-later'; then
    echo "$f: no licence line (// SPDX-License-Identifier: GPL-2.0-or-later) at its top"
    status=1
  fi
done
exit "$status"
