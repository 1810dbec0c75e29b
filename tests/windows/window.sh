#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The set-up program in its window, as a player meets it: its first screen
# (the device menu) on the X server, then Up pressed in the window reaching
# the menu, each compared pixel for pixel with the headless run's
# screenshot of the same moment. Run on a display of its own
# (scripts/with-display). Arguments: the bin folder (Windows programs, run
# under scripts/wine-run, or Linux ones) and the grab_window tool.
set -euo pipefail
bin=$(realpath "$1")
grab=$(realpath "$2")
wine_run=$(realpath "$(dirname "$0")/../../scripts/wine-run")
[ -n "${DISPLAY:-}" ] || { echo "window: no display: run through scripts/with-display" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/window.XXXXXX")
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# A Windows program draws through SDL's own Windows driver, which Wine shows on X.
program() {
    if [ -f "$bin/$1.exe" ]; then env -u SDL_VIDEODRIVER "$wine_run" "$bin/$1.exe" "${@:2}"; else "$bin/$1" "${@:2}"; fi
}

cd "$work"
program vor2-kit demo data >/dev/null
printf '1s shot menu.png\n1.5s key Up\n2s shot up.png\n' >keys.txt
program vor2-setup --headless --data data --input keys.txt --limit 3s >/dev/null 2>&1 || [ $? = 124 ]

# Until the window shows `reference` (within 30 s): the differing pixels of the last grab otherwise.
shows() {
    local differ=none
    for _ in $(seq 300); do
        differ=$("$grab" "$id" "$1" "shown-$1")
        [ "$differ" = 0 ] && return 0
        sleep 0.1
    done
    echo "window: the window never showed $1 (the last grab: $differ pixels differ; kept as shown-$1)" >&2
    cp "shown-$1" "${TMPDIR:-/tmp}/window-shown-$1" 2>/dev/null || true
    return 1
}

SDL_AUDIODRIVER=dummy program vor2-setup --data data --scale 1 --aspect square --windowed >setup.out 2>&1 &
pid=$!
id=$(timeout 60 xdotool search --sync --limit 1 --name '^vor2-setup$') ||
    { echo "window: no window named vor2-setup within 60 s:" >&2; cat setup.out >&2; exit 1; }
shows menu.png
xdotool windowfocus --sync "$id" key Up
shows up.png
echo "window: the device menu on screen, and Up reached it"
