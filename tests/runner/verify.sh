#!/usr/bin/env bash
# Runs recorded from power-on and verified: --record with a pause, two frames advanced
# and fast-forward writes a movie that --verify calls VERIFIED (exit 0) as text and as
# JSON, with the start, the frames and the assists, and --play replays it to the
# recording's machine state. A movie cut short, a file that is no movie and an option
# --verify does not take are refused with their reasons (exit 1, 1, 2), a movie without
# a header is UNVERIFIED (exit 1). Then the runner's choice to draw: a script whose
# click reaches the DIP button plays the same without a picture asked for as with one.
#
# usage: verify.sh <zandik-runner> <zandik.zip> <scratch folder> <a movie of version 0.1>
set -uo pipefail
runner=$1 zip=$2 w=$3 old=$4
fail() { echo "runner.verify: FAILED: $*" >&2; exit 1; }

[ -f "$zip" ] || fail "the cartridge $zip has not been built"
rm -rf "$w"
mkdir -p "$w"
cat >"$w/script" <<'SCRIPT'
30  key 5
90  key 1
200 down z
203 up z
300 key pause
310 key f10
320 key f10
330 key pause
400 down rshift
410 up rshift
450 key f3
SCRIPT
(cd "$w" && timeout 240 "$runner" --updates 500 --script script --record run.zmv "$zip") >"$w/record" 2>"$w/err" \
  || { cat "$w/err" >&2; fail "the recording run failed"; }
[ -s "$w/run.zmv" ] || fail "--record wrote no movie"

timeout 240 "$runner" --verify "$w/run.zmv" "$zip" >"$w/text" 2>"$w/err"
st=$?
cat "$w/text"
[ "$st" = 0 ] || { cat "$w/err" >&2; fail "--verify ended with $st, not 0"; }
# 500 updates: 30 paused (two of them advancing a frame), 10 fast-forwarded at 8 frames.
for line in '^movie +run\.zmv$' '^start +power-on$' '^frames +542 \(0:00:08\.943 ' '^recorded by +zandik-runner ' \
    '^assist +pause after frame 300 for 30 updates, until frame 302$' '^assist +frame advance, frames 301 to 302$' \
    '^assist +fast-forward, frames 373 to 452 in 10 updates$' '^hashes +10 of 10 match$' '^result +VERIFIED$'; do
  grep -Eq "$line" "$w/text" || fail "the certificate has no line like $line"
done
timeout 240 "$runner" --verify "$w/run.zmv" --json "$zip" >"$w/json" || fail "--verify --json did not verify"
for line in '"start": "power-on",' '"frames": 542,' '"kind": "fast-forward",' '"result": "VERIFIED",'; do
  grep -qF "$line" "$w/json" || fail "the JSON certificate has no $line"
done

(cd "$w" && timeout 240 "$runner" --updates 560 --play run.zmv "$zip") >"$w/replay" 2>"$w/err" \
  || { cat "$w/err" >&2; fail "the replay failed"; }
value() { awk -v k="$1" '$1 == k {print $2}' "$2"; }
[ "$(value movie_hash_end "$w/replay")" = "$(value state_hash "$w/record")" ] \
  || fail "the replay ends on another machine state than the recording"
[ "$(value movie_departed "$w/replay")" = 0 ] || fail "the replay departed from the recording"

# Refusals and the other verdicts, each with its exit status and its words.
head -c 20000 "$w/run.zmv" >"$w/cut.zmv"
printf 'not a movie' >"$w/text.zmv"
check() {  # <status> <words on standard error or output> <runner arguments...>
  local want=$1 words=$2
  shift 2
  timeout 240 "$runner" "$@" >"$w/out" 2>&1
  local st=$?
  [ "$st" = "$want" ] || { cat "$w/out" >&2; fail "$* ended with $st, not $want"; }
  grep -qF -e "$words" "$w/out" || { cat "$w/out" >&2; fail "$* did not say: $words"; }
}
check 1 "the movie file is shorter than its header says" --verify "$w/cut.zmv" "$zip"
check 1 '"result": "REFUSED"' --verify "$w/cut.zmv" --json "$zip"
check 1 "not a movie file" --verify "$w/text.zmv" "$zip"
check 1 "cannot read it" --verify "$w/absent.zmv" "$zip"
# A movie sent in that is not a file is refused at once, never waited on.
mkdir -p "$w/folder.zmv"
rm -f "$w/pipe.zmv" && mkfifo "$w/pipe.zmv"
check 1 "cannot read it: is a folder, not a file" --verify "$w/folder.zmv" "$zip"
check 1 "cannot read it: is a pipe, not a file" --verify "$w/pipe.zmv" "$zip"
check 2 "--verify takes only zips and --json" --verify "$w/run.zmv" --updates 5 "$zip"
check 2 "--json goes with --verify" --json "$zip"
check 1 "UNVERIFIED" --verify "$old" "$zip"

# A click on the DIP button opens the editor, so the coin after it is not taken: the
# click is placed through the last draw's scale, with or without a picture asked for.
cat >"$w/clicks" <<'SCRIPT'
100 pointer 40 630
101 click
150 key 5
200 key 1
SCRIPT
(cd "$w" && timeout 240 "$runner" --updates 300 --script clicks "$zip") >"$w/plain" || fail "the clicks run failed"
(cd "$w" && timeout 240 "$runner" --updates 300 --script clicks --png end.png "$zip") >"$w/drawn" \
  || fail "the clicks run with a picture failed"
cmp -s "$w/plain" "$w/drawn" || { diff "$w/plain" "$w/drawn" >&2; fail "a picture asked for changed the run"; }
[ "$(value active "$w/plain")" = 0 ] || fail "the click did not open the editor: the game started"
echo "runner.verify: passed"
