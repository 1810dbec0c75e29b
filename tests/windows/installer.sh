#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The installer as a player meets it, in a fresh Wine prefix: run silently
# (/S) it puts the programs and their fonts into Program Files and the two
# Start-menu entries in place; the installed kit makes the demo folder in
# %APPDATA%\vor2\game and the installed vor2-play.exe finds it there and
# plays it headless; the uninstaller then removes the programs, the fonts
# and the entries, and leaves %APPDATA%\vor2 (the game folder and the
# window's settings) as it was. Argument: the installer.
set -euo pipefail
installer=$(realpath "$1")
wine_run=$(realpath "$(dirname "$0")/../../scripts/wine-run")
work=$(mktemp -d "${TMPDIR:-/tmp}/installer.XXXXXX")
trap 'WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
export WINEPREFIX=$work/prefix
fail() { echo "installer: $*" >&2; exit 1; }
win() { "$wine_run" "$@"; }
unix_path() { win winepath -u "$1" | tr -d '\r'; }

win "$installer" /S || fail "the silent install ended with status $?"
programs="$WINEPREFIX/drive_c/Program Files/vor2"
for f in vor2-setup.exe vor2-opening.exe vor2-play.exe vor2-kit.exe fonts/unifont.hex fonts/uming.ttc \
    fonts/DejaVuSerif-Bold.ttf fonts/DejaVuSans-Bold.ttf COPYING README.txt Uninstall.exe; do
    [ -f "$programs/$f" ] || fail "no $f in Program Files\\vor2 after the install"
done
shortcuts() { find "$WINEPREFIX/drive_c" -path '*Start Menu*' \( -name 'vor2.lnk' -o -name 'vor2 sound set-up.lnk' \); }
[ "$(shortcuts | wc -l)" = 2 ] || { shortcuts >&2; fail "not the two Start-menu entries"; }

appdata_win=$(win cmd /c 'echo %APPDATA%' | tr -d '\r')
appdata=$(unix_path "$appdata_win")
win "$programs/vor2-kit.exe" demo "$appdata_win\\vor2\\game" >/dev/null || fail "the installed kit made no demo folder"
printf 'scale=2\n' >"$appdata/vor2/window.conf"
mkdir -p "$work/elsewhere"
(cd "$work/elsewhere" && win "$programs/vor2-play.exe" --headless --shot 12s=opening.png >../play.out 2>&1) ||
    { cat "$work/play.out" >&2; fail "the installed vor2-play.exe did not play the demo folder"; }
grep -q 'the game folder: .*vor2\\game' "$work/play.out" || { cat "$work/play.out" >&2; fail "the demo folder was not the one found"; }
[ -f "$work/elsewhere/opening.png" ] || fail "the headless run wrote no screenshot"

# The uninstaller runs from a copy of itself, which it does not wait for.
win "$programs/Uninstall.exe" /S || fail "the silent uninstall ended with status $?"
wineserver -w
left=$(cd "$programs" 2>/dev/null && find . -type f | sort || true)
[ -z "$left" ] || fail "the uninstaller left: $left"
[ "$(shortcuts | wc -l)" = 0 ] || fail "the uninstaller left the Start-menu entries"
[ -f "$appdata/vor2/game/GAME.INI" ] && [ -f "$appdata/vor2/game/INSTALL.BIN" ] || fail "the uninstaller took the game folder"
[ "$(cat "$appdata/vor2/window.conf")" = scale=2 ] || fail "the uninstaller took or changed window.conf"
echo "installer: installed, played, uninstalled; %APPDATA%\\vor2 kept"
