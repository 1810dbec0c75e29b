#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A soak of the "nothing lost" promises: the set-up saves GAME.INI (in
# place) and PLAY.BAT (created) while a report, a shot, a WAV and a GIF or
# WebM recording are written, and each run is ended at a random moment by
# SIGINT, SIGTERM, SIGHUP or SIGKILL. After every run GAME.INI and PLAY.BAT
# are each the old file or the new one, byte for byte, and every output is
# whole or not there; at the end quiet runs leave no temporary file.
#
#   scripts/signal-soak.sh [RUNS] [BUILD]     (300 runs, build/ by default)
#
# Prints one line per problem and a summary; exits 1 when there was any.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-300}
build=${2:-build}
setup=$build/bin/vor2-setup
[ -x "$setup" ] || { echo "soak: build $setup first" >&2; exit 2; }
work=$(mktemp -d /tmp/vor2-soak.XXXXXX)
cp -r "$build/demo" "$work/game"
out=$work/out
mkdir "$out"

# Two saves that differ in both files: the Sound Blaster, and AdLib.
printf '1s key Up\n+100ms key Enter\n+100ms key Enter\n+100ms key Enter\n+100ms key Enter\n' >"$work/sb.txt"
printf '1s key Down\n+100ms key Down\n+100ms key Enter\n' >"$work/adlib.txt"
for s in sb adlib; do
  "$setup" --headless --data "$work/game" --input "$work/$s.txt" >/dev/null 2>&1
  cp "$work/game/GAME.INI" "$work/$s.ini"
  cp "$work/game/PLAY.BAT" "$work/$s.bat"
done
cmp -s "$work/sb.ini" "$work/adlib.ini" && { echo "soak: the two saves are the same" >&2; exit 2; }

problems=0
problem() {
  echo "soak: run $1: $2"
  problems=$((problems + 1))
}

# Whole or not there, by what each kind of file ends with or says of its size.
check_outputs() {
  local run=$1 f size riff
  f=$out/r.json
  if [ -e "$f" ] && [ "$(tail -c 2 "$f" | od -An -c | tr -d ' ')" != '}\n' ]; then problem "$run" "r.json cut short"; fi
  f=$out/r.gif
  if [ -e "$f" ] && [ "$(tail -c 1 "$f" | od -An -tx1 | tr -d ' ')" != 3b ]; then problem "$run" "r.gif has no trailer"; fi
  f=$out/s.png
  if [ -e "$f" ] && [ "$(tail -c 8 "$f" | head -c 4)" != IEND ]; then problem "$run" "s.png has no IEND"; fi
  f=$out/r.wav
  if [ -e "$f" ]; then
    size=$(stat -c %s "$f")
    riff=$(od -An -tu4 -j4 -N4 "$f" | tr -d ' ')
    [ "$riff" = $((size - 8)) ] || problem "$run" "r.wav says $riff bytes of RIFF, holds $((size - 8))"
  fi
  f=$out/r.webm
  if [ -e "$f" ] && [ "$(head -c 4 "$f" | od -An -tx1 | tr -d ' ')" != 1a45dfa3 ]; then problem "$run" "r.webm is not a WebM file"; fi
  return 0
}

temporaries() {
  find "$work/game" "$out" -maxdepth 1 \( -name '*.tmp.??????' -o -regex '.*/\.[^/]*\.[0-9a-f]\{8\}' \) | wc -l
}
declare -A ended
stray=0  # temporary files seen after a run, each left by a killed one
killed=0
for ((i = 1; i <= runs; i++)); do
  if ((i % 2)); then save=sb; else save=adlib; fi
  if ((i % 3)); then video=r.gif; most_ms=40; else video=r.webm; most_ms=300; fi
  signal=$(shuf -n1 -e INT TERM HUP KILL)
  delay_ms=$(shuf -i 0-"$most_ms" -n1)
  cp "$work/game/GAME.INI" "$work/old.ini"
  cp "$work/game/PLAY.BAT" "$work/old.bat"
  rm -f "$out"/r.* "$out"/s.png
  "$setup" --headless --data "$work/game" --input "$work/$save.txt" --report "$out/r.json" --shot "1.05s=$out/s.png" \
    --audio "$out/r.wav" --record "$out/$video" >/dev/null 2>&1 &
  pid=$!
  sleep "$(printf '0.%03d' "$delay_ms")"
  kill -s "$signal" "$pid" 2>/dev/null && killed=$((killed + 1)) || true
  status=0
  { wait "$pid"; } 2>/dev/null || status=$?
  ended[$status]=$((${ended[$status]:-0} + 1))
  for kind in ini bat; do
    name=GAME.INI
    [ "$kind" = bat ] && name=PLAY.BAT
    cmp -s "$work/game/$name" "$work/old.$kind" || cmp -s "$work/game/$name" "$work/$save.$kind" ||
      problem "$i" "$name is neither the old file nor the new one (SIG$signal after ${delay_ms} ms)"
  done
  check_outputs "$i"
  stray=$((stray + $(temporaries)))
done

# The temporary files a killed run left go with the next run that writes there.
before=$(temporaries)
# A leftover goes with the next write of its own output: a quiet run with each recording.
for video in r.gif r.webm; do
  "$setup" --headless --data "$work/game" --input "$work/sb.txt" --report "$out/r.json" --shot "1.05s=$out/s.png" \
    --audio "$out/r.wav" --record "$out/$video" >/dev/null 2>&1 || problem last "the quiet run with $video failed"
done
left=$(temporaries)
[ "$left" = 0 ] || problem last "left after the quiet runs: $(find "$work/game" "$out" -maxdepth 1 \( -name '*.tmp.??????' -o -regex '.*/\.[^/]*\.[0-9a-f]\{8\}' \) -printf '%f ')"

summary="soak: $runs runs, $killed signalled;"
for s in $(printf '%s\n' "${!ended[@]}" | sort -n); do summary+=" status $s: ${ended[$s]};"; done
# Removed here, not by a trap: a run signalled before it has started is
# still a copy of this shell, and would run the trap.
rm -rf "$work"
echo "$summary $stray temporary file(s) seen after runs, $before before the quiet runs, $left after them; $problems problem(s)"
[ "$problems" = 0 ]
