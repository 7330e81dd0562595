#!/usr/bin/env bash
# An input movie recorded by the runner through the cabinet's keys, after a state was
# saved and loaded and play was rewound, and replayed by a second runner: the replay
# ends on the recording's machine state, and prints a hash every 60th frame.
#
# usage: movie.sh <zandik-runner> <zandik.zip> <scratch folder>
set -uo pipefail
runner=$1 zip=$2 w=$3
fail() { echo "runner.movie: FAILED: $*" >&2; exit 1; }

[ -f "$zip" ] || fail "the cartridge $zip has not been built"
rm -rf "$w"
mkdir -p "$w/config"
cat >"$w/script" <<'SCRIPT'
30  key f7
40  key f2
50  key 5
60  key f4
70  down backspace
80  up backspace
100 key f9
130 key 5
190 key 1
250 down up
262 up up
270 down z
274 up z
SCRIPT

(cd "$w" && timeout 240 "$runner" --updates 400 --script script --config config "$zip") >"$w/record" 2>"$w/err1" \
  || { cat "$w/err1" >&2; fail "the recording run failed"; }
[ -f "$w/config/zandik/states/state1.zst" ] || fail "f7 then f2 did not save state 1"
[ -f "$w/config/zandik/states/state1.png" ] || fail "state 1 has no picture"
movie=$(ls "$w"/config/zandik/movies/*.zmv 2>/dev/null | head -1)
[ -n "$movie" ] || fail "no movie was saved"

(cd "$w" && timeout 240 "$runner" --updates 320 --play "$movie" "$zip") >"$w/replay" 2>"$w/err2" \
  || { cat "$w/err2" >&2; fail "the replay failed"; }
cat "$w/replay"

value() { awk -v k="$1" '$1 == k {print $2}' "$2"; }
# Recorded from update 100 to the end of the run: 300 frames.
[ "$(value movie_frames "$w/replay")" = 300 ] || fail "the movie does not hold 300 frames"
[ -n "$(value movie_hash_60 "$w/replay")" ] || fail "no hash after the 60th frame"
[ -n "$(value movie_hash_300 "$w/replay")" ] || fail "no hash after the 300th frame"
[ "$(value movie_hash_end "$w/replay")" = "$(value state_hash "$w/record")" ] \
  || fail "the replay ends on another machine state than the recording"
echo "runner.movie: passed"
