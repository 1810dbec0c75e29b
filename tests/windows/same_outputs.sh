#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Linux and the Windows programs, headless on the same demo folder, write
# the same bytes: the kit's demo folder, the set-up's screenshots, report,
# GAME.INI and PLAY.BAT, the opening's screenshots, GIF recording, report and
# sound. Each side runs in a folder of its own under the same relative
# names, so that no path differs. Arguments: the Linux build's bin folder and
# the Windows build's; the Windows programs run through scripts/wine-run.
set -euo pipefail
linux_bin=$(realpath "$1")
windows_bin=$(realpath "$2")
wine_run=$(realpath "$(dirname "$0")/../../scripts/wine-run")
work=$(mktemp -d "${TMPDIR:-/tmp}/same_outputs.XXXXXX")
trap 'rm -rf "$work"' EXIT

for p in vor2-kit vor2-setup vor2-play; do
    [ -x "$linux_bin/$p" ] || { echo "same_outputs: no $linux_bin/$p (build the Linux programs)" >&2; exit 1; }
    [ -f "$windows_bin/$p.exe" ] || { echo "same_outputs: no $windows_bin/$p.exe" >&2; exit 1; }
done

linux() { "$linux_bin/$1" "${@:2}"; }
windows() { "$wine_run" "$windows_bin/$1.exe" "${@:2}"; }

# The set-up's walk through the Sound Blaster menus, a screenshot of each.
cat >"$work/keys.txt" <<'KEYS'
1s shot out/setup-1.png
1.5s key Up
2s shot out/setup-2.png
2.5s key Enter
3s shot out/setup-3.png
3.5s key Enter
4s shot out/setup-4.png
4.5s key Enter
5s shot out/setup-5.png
5.5s key Enter
KEYS

run_side() {  # linux|windows
    local side=$1
    mkdir -p "$work/$side/out"
    cd "$work/$side"
    $side vor2-kit demo data >/dev/null
    cp -r data demo-made
    $side vor2-setup --headless --data data --input ../keys.txt --report out/setup-report.json >/dev/null
    $side vor2-kit game-ini data --device 4 >/dev/null
    $side vor2-play --headless --data data --cd data/cd/disc.cue --audio out/opening.wav \
        --record out/opening.gif --report out/opening-report.json --shot 3s=out/opening-1.png \
        --shot 12s=out/opening-2.png --shot 19.5s=out/opening-3.png --shot 30s=out/opening-4.png >/dev/null
}
(run_side linux)
(run_side windows)

# Every file of each side, compared with the other side's.
status=0
cd "$work"
files=$(cd linux && find . -type f | sort)
[ "$files" = "$(cd windows && find . -type f | sort)" ] || {
    echo "same_outputs: the two sides wrote different files:" >&2
    diff <(echo "$files") <(cd windows && find . -type f | sort) >&2 || true
    status=1
}
# The sound's samples may differ by one step where the CD tracks are
# resampled: the filter is designed with the C library's own sin and exp,
# which round differently in glibc and in Windows' runtime. Its header
# and every other sample are the same bytes.
same_sound() {  # linux, windows: 16-bit WAV files
    cmp -s <(head -c 44 "$1") <(head -c 44 "$2") || return 1
    paste <(tail -c +45 "$1" | od -An -v -td2 -w2) <(tail -c +45 "$2" | od -An -v -td2 -w2) |
        awk '{ d = $1 - $2; if (d > 1 || d < -1 || NF != 2) bad = 1; else if (d) steps++ }
             END { if (steps) printf "same_outputs: %d samples one step apart in the sound\n", steps > "/dev/stderr"; exit bad }'
}
for f in $files; do
    cmp -s "linux/$f" "windows/$f" && continue
    [[ $f == *.wav ]] && same_sound "linux/$f" "windows/$f" && continue
    echo "same_outputs: $f differs" >&2
    status=1
done
for f in data/GAME.INI data/PLAY.BAT out/setup-5.png out/opening-4.png out/opening.wav out/opening.gif; do
    [ -s "linux/$f" ] || { echo "same_outputs: the run wrote no $f" >&2; status=1; }
done
[ $status = 0 ] && echo "same_outputs: $(echo "$files" | wc -l) files, the same bytes on both sides"
exit $status
