#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Where the Windows programs look for the game folder, in a fresh Wine
# prefix: with a demo folder in each place, the first in order is taken:
# the program's folder, its game folder, %VOR2_DATA%, %APPDATA%\vor2\game;
# each taken away in turn hands over to the next. With none left, the run
# ends 1 and its message lists every place in that order. Argument: the bin
# folder of the Windows programs.
set -euo pipefail
bin=$(realpath "$1")
wine_run=$(realpath "$(dirname "$0")/../../scripts/wine-run")
work=$(mktemp -d "${TMPDIR:-/tmp}/folders.XXXXXX")
export WINEPREFIX=$work/prefix HOME=$work/home
mkdir -p "$HOME"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "folders: $*" >&2; exit 1; }
win() { "$wine_run" "$@"; }

app=$work/app
mkdir -p "$app" "$work/elsewhere"
cp "$bin"/vor2-*.exe "$app/"
cp -r "$bin/fonts" "$app/"
appdata=$(win winepath -u "$(win cmd /c 'echo %APPDATA%' | tr -d '\r')" | tr -d '\r')
win "$app/vor2-kit.exe" demo "$work/demo" >/dev/null
for d in "$app" "$app/game" "$work/env" "$appdata/vor2/game"; do mkdir -p "$d" && cp -r "$work/demo/." "$d/"; done
export VOR2_DATA='Z:'${work//\//\\}'\env'

# The run's account of the folder it took (where, as the message names it).
taken() {
    (cd "$work/elsewhere" && win "$app/vor2-setup.exe" --headless --limit 1s 2>&1 >/dev/null || true) |
        sed -n 's/^vor2-setup: the game folder: .*(\(.*\))\r*$/\1/p'
}
expect() {  # where, what to take away after
    local got
    got=$(taken)
    [ "$got" = "$1" ] || fail "took '${got:-nothing}', not $1"
    rm -rf "${@:2}"
}
expect "the program's folder" "$app/INSTALL.BIN" "$app/file.com"
expect "the program's game folder" "$app/game"
expect "%VOR2_DATA%" "$work/env"
expect '%APPDATA%\vor2\game' "$appdata/vor2/game"

status=0
(cd "$work/elsewhere" && win "$app/vor2-setup.exe" --headless) >/dev/null 2>"$work/none.err" || status=$?
[ $status = 1 ] || { cat "$work/none.err" >&2; fail "with no game folder the run ended $status, not 1"; }
order=$(sed -n 's/^  \([^:(]*\).*/\1/p' "$work/none.err" | tr -d '\r' | sed 's/ *$//' | paste -sd '|')
[ "$order" = "the current folder|the program's folder|the program's game folder|%VOR2_DATA%|%APPDATA%\\vor2\\game" ] ||
    { cat "$work/none.err" >&2; fail "the places listed: $order"; }
echo "folders: the program's folder, its game folder, %VOR2_DATA%, %APPDATA%, in that order"
