#!/usr/bin/env bash
# Run-ahead and input latency on the bundled cartridge, through the headless runner:
#  - the latency probe's table in both views: every control shows in the picture of
#    the update it is pressed in (start one update later, as the board itself does),
#    the sound two updates later, each equal to the board's own floor; with run-ahead
#    2 the start shows at once. A change that adds an update of lag fails here.
#  - with run-ahead 2 and no input, the picture of every update is the one run-ahead 0
#    shows two updates later, and the sound is the same, sample for sample;
#  - a movie recorded with run-ahead 2 replays without it to the same machine, and the
#    statistics of the recording run are those of the same run without run-ahead;
#  - --config keeps the choice in runahead.json; bad values end with status 2.
#
# usage: runahead.sh <zandik-runner> <zandik.zip> <scratch folder>
set -uo pipefail
runner=$1 zip=$2 w=$3
fail() { echo "runner.runahead: FAILED: $*" >&2; exit 1; }

[ -f "$zip" ] || fail "the cartridge $zip has not been built"
rm -rf "$w"
mkdir -p "$w"

# row <table> <control>: "picture sound board-picture board-sound"
row() { awk -v k="$2" '$1 == k {print $3, $4, $5, $6}' "$1"; }

for view in landscape classic; do
  flag=""
  [ "$view" = classic ] && flag=--classic
  for ra in 0 2; do
    t="$w/latency-$view-$ra"
    timeout 240 "$runner" --latency --run-ahead "$ra" $flag "$zip" >"$t" 2>"$t.err" ||
      { cat "$t.err" >&2; fail "the latency probe failed ($view, run-ahead $ra)"; }
    cat "$t"
    for k in fire up down coin; do
      want="0 - 0 -"
      [ "$k" = fire ] || [ "$k" = coin ] && want="0 2 0 2"
      [ "$(row "$t" "$k")" = "$want" ] || fail "$view, run-ahead $ra, $k: $(row "$t" "$k"), not $want"
    done
    if [ "$ra" = 0 ]; then want="1 2 1 2"; else want="0 2 1 2"; fi
    [ "$(row "$t" start)" = "$want" ] || fail "$view, run-ahead $ra, start: $(row "$t" start), not $want"
  done
done

# Attract mode without input: run-ahead 2 shows each picture two updates early.
n=150
frame=$((224 * 256 * 4))
for ra in 0 2; do
  timeout 240 "$runner" --classic --run-ahead "$ra" --updates "$n" --frames "$w/frames-$ra" --pcm "$w/pcm-$ra" \
    "$zip" >/dev/null 2>"$w/frames-$ra.err" || { cat "$w/frames-$ra.err" >&2; fail "the run-ahead $ra run failed"; }
done
[ "$(stat -c %s "$w/frames-2")" = $((n * frame)) ] || fail "the frames file is not $n frames"
cmp -s <(head -c $(((n - 2) * frame)) "$w/frames-2") <(tail -c +$((2 * frame + 1)) "$w/frames-0") ||
  fail "with run-ahead 2 the pictures are not those of run-ahead 0 two updates later"
cmp -s "$w/frames-0" "$w/frames-2" && fail "the pictures are all alike: the check proves nothing"
cmp -s "$w/pcm-0" "$w/pcm-2" || fail "the sound differs with run-ahead"

# A game recorded with run-ahead 2, replayed without it.
cat >"$w/script" <<'SCRIPT'
20  key f9
40  key 5
100 key 1
200 down up
212 up up
220 down z
232 up z
250 down down
262 up down
270 key z
SCRIPT
for ra in 0 2; do
  mkdir -p "$w/config-$ra"
  (cd "$w" && timeout 240 "$runner" --run-ahead "$ra" --updates 400 --script script --config "config-$ra" "$zip") \
    >"$w/record-$ra" 2>"$w/record-$ra.err" || { cat "$w/record-$ra.err" >&2; fail "the recording run failed"; }
done
grep -v '^audio_peak ' "$w/record-0" >"$w/stats-0"
grep -v '^audio_peak ' "$w/record-2" >"$w/stats-2"
cmp -s "$w/stats-0" "$w/stats-2" || { diff "$w/stats-0" "$w/stats-2" >&2; fail "run-ahead changed the statistics"; }
value() { awk -v k="$1" '$1 == k {print $2}' "$2"; }
[ "$(value game_arrows "$w/record-2")" -gt 0 ] || fail "no sparks were counted"
movie=$(ls "$w"/config-2/zandik/movies/*.zmv 2>/dev/null | head -1)
[ -n "$movie" ] || fail "no movie was saved"
timeout 240 "$runner" --updates 390 --play "$movie" "$zip" >"$w/replay" 2>"$w/replay.err" ||
  { cat "$w/replay.err" >&2; fail "the replay failed"; }
[ "$(value movie_hash_end "$w/replay")" = "$(value state_hash "$w/record-2")" ] ||
  fail "the movie recorded with run-ahead does not replay to the recording's machine"

# The choice is kept beside the settings, which do not change.
[ "$(cat "$w/config-2/zandik/runahead.json")" = $'{\n "RunAhead": 2\n}' ] || fail "runahead.json does not hold 2"
[ ! -e "$w/config-0/zandik/runahead.json" ] || fail "run-ahead 0, never changed, wrote runahead.json"
cmp -s "$w/config-0/zandik/settings.json" "$w/config-2/zandik/settings.json" || fail "settings.json differs"

# Bad values: a message naming the value and status 2.
for bad in 5 -1 x 2.0 ""; do
  timeout 60 "$runner" --run-ahead "$bad" --updates 1 "$zip" >/dev/null 2>"$w/bad.err"
  st=$?
  [ "$st" = 2 ] || fail "--run-ahead '$bad' ended with $st, not 2"
  grep -q -- "--run-ahead takes a number of frames from 0 to 4" "$w/bad.err" || fail "--run-ahead '$bad': no message"
done
timeout 60 "$runner" --updates 1 --run-ahead >/dev/null 2>"$w/bad.err"
[ $? = 2 ] || fail "--run-ahead without a value did not end with 2"
echo "runner.runahead: passed"
