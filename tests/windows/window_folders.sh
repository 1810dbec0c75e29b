#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A window run's files land in Windows' own folders, in a fresh Wine prefix
# whose Pictures folder was moved elsewhere (as a player may move it): the
# screenshot taken with Ctrl+F5 in the Pictures known folder's vor2 folder,
# the window's settings (fullscreen after Alt+Enter) in
# %APPDATA%\vor2\window.conf; closing the window ends the run with status
# 0. Run on a display of its own (scripts/with-display). Argument: the bin
# folder of the Windows programs.
set -euo pipefail
bin=$(realpath "$1")
wine_run=$(realpath "$(dirname "$0")/../../scripts/wine-run")
[ -n "${DISPLAY:-}" ] || { echo "window_folders: no display: run through scripts/with-display" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/window_folders.XXXXXX")
export WINEPREFIX=$work/prefix HOME=$work/home
# scripts/with-display names SDL's X11 driver, which the Windows SDL has not.
unset SDL_VIDEODRIVER
mkdir -p "$HOME"
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "window_folders: $*" >&2; exit 1; }
win() { "$wine_run" "$@"; }
unix_path() { win winepath -u "$1" | tr -d '\r'; }

shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
win reg add "$shell_folders" /v "My Pictures" /t REG_EXPAND_SZ /d 'C:\Bilder' /f >/dev/null
mkdir -p "$WINEPREFIX/drive_c/Bilder"
appdata=$(unix_path "$(win cmd /c 'echo %APPDATA%' | tr -d '\r')")
[ ! -e "$appdata/vor2" ] || fail "a fresh prefix already has %APPDATA%\\vor2"

cd "$work"
win "$bin/vor2-kit.exe" demo data >/dev/null
SDL_AUDIODRIVER=dummy win "$bin/vor2-setup.exe" --data data --scale 1 --windowed >setup.out 2>&1 &
pid=$!
id=$(timeout 60 xdotool search --sync --limit 1 --name '^vor2-setup$') ||
    { cat setup.out >&2; fail "no window named vor2-setup within 60 s"; }
sleep 1
xdotool windowfocus --sync "$id" key ctrl+F5
for _ in $(seq 150); do
    shots=$(find "$WINEPREFIX/drive_c/Bilder/vor2" -name '*.png' 2>/dev/null || true)
    [ -n "$shots" ] && break
    sleep 0.2
done
[ -n "$shots" ] || { cat setup.out >&2; find "$WINEPREFIX/drive_c" -name '*.png' -newer data >&2; fail "no screenshot in C:\\Bilder\\vor2"; }
xdotool key alt+Return
sleep 1
xdotool key alt+F4
status=0
wait "$pid" || status=$?
pid=
[ $status = 0 ] || { cat setup.out >&2; fail "closing the window ended the run with $status"; }
grep -qx 'fullscreen = yes' "$appdata/vor2/window.conf" 2>/dev/null ||
    { cat setup.out >&2; cat "$appdata/vor2/window.conf" >&2 2>/dev/null; fail "no fullscreen in %APPDATA%\\vor2\\window.conf"; }
echo "window_folders: the screenshot in Pictures\\vor2, the settings in %APPDATA%\\vor2"
