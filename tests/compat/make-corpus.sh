#!/usr/bin/env bash
# Makes one version's entry of the compatibility corpus: save states and input movies
# written by this build through the player's own keys, the cartridge zip they were made
# with, and what each produces when loaded or replayed (expected/<case>.txt, made by
# check.sh --expect). Run once per released version; the entries of earlier versions
# are never remade.
#
# usage: make-corpus.sh [--core <compat-core> <libretro core>] <zandik-runner> <zandik.zip> <corpus folder>/<version>
set -euo pipefail
core_args=()
[ "${1:-}" = --core ] && { core_args=("$1" "$2" "$3"); shift 3; }
runner=$1 zip=$2 out=$3
mkdir -p "$(dirname "$out")"
out="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"
here=$(cd "$(dirname "$0")" && pwd)
[ -e "$out" ] && { echo "make-corpus: $out exists; entries are never remade" >&2; exit 1; }
w=$(mktemp -d)
trap 'rm -rf "$w"' EXIT
mkdir -p "$out/files"
cp "$zip" "$out/zandik.zip"

run() {  # <config> <updates> <script text> [runner options]
  local cfg=$1 n=$2 text=$3
  shift 3
  printf '%s\n' "$text" >"$w/script"
  (cd "$w" && "$runner" --updates "$n" --script script --config "$cfg" "$@" "$out/zandik.zip") >/dev/null
}

# A one-player game in the landscape view, saved in slot 1 halfway through a round.
run "$w/a" 700 '
20  key 5
60  key 1
120 down up
150 up up
160 down z
166 up z
200 down down
260 up down
300 key z
340 key z
380 down up
420 up up
450 key z
520 key z
600 key f7
640 key f2'
cp "$w/a/zandik/states/state1.zst" "$out/files/slot1-midgame.zst"
cp "$w/a/zandik/states/state1.png" "$out/files/slot1-midgame.png"

# An F9 movie from power-on: two coins, a two-player start, play, a machine reset.
run "$w/b" 1300 '
0    key f9
30   key 5
50   key 6
90   key 2
200  down z
203  up z
260  down down
330  up down
400  key z
470  down up
540  up up
600  key z
700  key z
800  key f3
860  key 5
900  key 1
1000 key z
1100 down up
1150 up up
1200 key z
1290 key f9'
cp "$w/b"/zandik/movies/*.zmv "$out/files/movie-poweron.zmv"

# The slot 1 state loaded, then a movie recorded from the middle of that game, with a
# DIP switch flipped in the editor and a machine reset inside the recording.
mkdir -p "$w/c/zandik/states"
cp "$out/files/slot1-midgame.zst" "$w/c/zandik/states/state1.zst"
run "$w/c" 1000 '
0   key f7
2   key f4
10  key f9
40  key z
80  down down
120 up down
160 key z
300 key tab
304 key right
306 key right
308 key enter
312 key tab
320 key f3
380 key 5
420 key 1
500 key z
560 down up
600 up up
700 key z
990 key f9'
cp "$w/c"/zandik/movies/*.zmv "$out/files/movie-midgame.zmv"

# A recording from power-on (--record), with a pause in which two frames are advanced,
# fast-forward, and a machine reset: every assist the runner can make.
run "$w/e" 1500 '
30   key 5
90   key 1
200  down z
203  up z
260  down down
330  up down
400  key pause
430  key f10
440  key f10
470  key pause
600  down rshift
640  up rshift
700  key z
800  down up
860  up up
900  key f3
960  key 5
1000 key 1
1100 key z
1200 down z
1260 up z' --record "$w/e/record.zmv"
cp "$w/e/record.zmv" "$out/files/movie-record.zmv"

# The classic view with other DIP settings (changed in the editor, reset), saved in
# slot 0 during a game.
run "$w/d" 900 '
10  key tab
12  key right
14  key enter
16  key right
18  key right
20  key right
22  key enter
24  key tab
30  key f3
100 key 5
140 key 1
220 key z
300 down down
360 up down
420 key z
500 key z
600 key z
700 key f2' --classic
cp "$w/d/zandik/states/state0.zst" "$out/files/slot0-classic-dips.zst"
cp "$w/d/zandik/states/state0.png" "$out/files/slot0-classic-dips.png"

# The libretro core's states, as RetroArch saves them: frame 300 of a game played on the
# RetroPad, in the landscape view with the statistics panels and in the classic view.
if [ ${#core_args[@]} -gt 0 ]; then
  "${core_args[1]}" make "${core_args[2]}" "$out/zandik.zip" "landscape with ZANDIK+" "$out/files/core-plus.state"
  "${core_args[1]}" make "${core_args[2]}" "$out/zandik.zip" classic "$out/files/core-classic.state"
fi

cp "$here/cases.txt" "$out/cases.txt"
bash "$here/check.sh" --expect ${core_args[@]+"${core_args[@]}"} "$runner" "$out"
