#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The portable zip as a player meets it: unpacked into a folder whose name
# has a space and Japanese letters, its kit makes the demo folder and its
# vor2-play.exe plays the opening there, headless, under Wine. No program in
# it names a Linux path, and each has its icon, version and manifest.
# Unpacked without its fonts, the kit says which font is missing and where
# it looked, ends 1 and makes no folder.
# Argument: the zip.
set -euo pipefail
zip=$(realpath "$1")
wine_run=$(realpath "$(dirname "$0")/../../scripts/wine-run")
work=$(mktemp -d "${TMPDIR:-/tmp}/zip.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "zip: $*" >&2; exit 1; }
win() { "$wine_run" "$@"; }

place="$work/遊び場 ゲーム"
mkdir -p "$place"
(cd "$place" && unzip -q "$zip")
top=$(find "$place" -mindepth 1 -maxdepth 1 -type d)
[ "$(echo "$top" | wc -l)" = 1 ] || fail "the zip holds no single top folder"
cd "$top"
for f in vor2-setup.exe vor2-opening.exe vor2-play.exe vor2-kit.exe fonts/unifont.hex COPYING README.txt; do
    [ -f "$f" ] || fail "no $f in the zip"
done
if grep -l -a -E '/usr/(share|local|lib)/' ./*.exe >&2; then fail "a program names a Linux path"; fi
# Each program carries the icon, its version and the manifest that runs it as its user.
for p in ./*.exe; do
    res=$(x86_64-w64-mingw32-windres -i "$p" -O rc)
    for want in RT_GROUP_ICON '"FileVersion", "' 'level=""asInvoker""'; do
        grep -qF "$want" <<<"$res" || fail "$p has no $want in its resources"
    done
done

win ./vor2-kit.exe demo data >kit.out 2>&1 || { cat kit.out >&2; fail "the kit made no demo folder"; }
win ./vor2-play.exe --headless --data data --shot 12s=opening.png --report report.json >play.out 2>&1 ||
    { cat play.out >&2; fail "vor2-play.exe did not play the opening"; }
[ -f opening.png ] || fail "the opening's screenshot is missing"
grep -q '"exit_status": 0' report.json || { cat report.json >&2; fail "the opening did not end with status 0"; }

mv fonts fonts-elsewhere
status=0
win ./vor2-kit.exe demo data2 >nofonts.out 2>&1 || status=$?
[ $status = 1 ] || { cat nofonts.out >&2; fail "without its fonts the kit ended $status, not 1"; }
grep -q 'fonts.unifont\.hex' nofonts.out || { cat nofonts.out >&2; fail "the message does not name the missing font"; }
[ ! -e data2 ] || fail "without its fonts the kit still made data2"
echo "zip: unpacked under a Japanese name, the demo made and played; no fonts, a clear refusal"
