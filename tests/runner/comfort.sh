#!/usr/bin/env bash
# The runner's comfort keys on the bundled cartridge: a game fast-forwarded with rshift
# is still counted, pause holds the picture, f12 writes a screenshot into the
# configuration folder, and two runs of the same script give the same bytes.
#
# usage: comfort.sh <zandik-runner> <zandik.zip> <scratch folder>
set -uo pipefail
runner=$1 zip=$2 w=$3
fail() { echo "runner.comfort: FAILED: $*" >&2; exit 1; }

[ -f "$zip" ] || fail "the cartridge $zip has not been built"
rm -rf "$w"
mkdir -p "$w"
cat >"$w/script" <<'SCRIPT'
60 key 5
120 down 1
126 up 1
130 down rshift
# fire through the fast-forwarded stretch
140 down z
144 up z
200 down z
204 up z
230 up rshift
240 key pause
250 shot paused-a.png
290 shot paused-b.png
295 key f12
300 key f10
301 shot advanced.png
310 key pause
SCRIPT

run() {
  mkdir -p "$w/$1/config"
  (cd "$w/$1" && timeout 240 "$runner" --updates 330 --script ../script --config config --png end.png \
    --wav out.wav) >"$w/$1/stats" 2>"$w/$1/err" || { cat "$w/$1/err" >&2; fail "run $1 failed"; }
  [ -s "$w/$1/err" ] && { cat "$w/$1/err" >&2; fail "the runner complained"; }
  return 0
}
run one
run two
cat "$w/one/stats"

value() { awk -v k="$1" '$1 == k {print $2}' "$w/one/stats"; }
[ "$(value active)" = 1 ] || fail "no game in progress"
[ "$(value game_arrows)" -gt 0 ] || fail "the sparks fired while fast-forwarding were not counted"
cmp -s "$w/one/paused-a.png" "$w/one/paused-b.png" || fail "the picture moved while paused"
cmp -s "$w/one/paused-b.png" "$w/one/advanced.png" && fail "f10 did not advance the picture"
n=$(find "$w/one/config/zandik/screenshots" -name 'zandik-*.png' 2>/dev/null | wc -l)
[ "$n" -eq 1 ] || fail "f12 wrote $n screenshots, not 1"
for f in end.png out.wav paused-a.png advanced.png; do
  cmp -s "$w/one/$f" "$w/two/$f" || fail "$f differs between two runs of the same script"
done
echo "runner.comfort: passed"
