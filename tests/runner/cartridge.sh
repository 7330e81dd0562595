#!/usr/bin/env bash
# The headless runner on the bundled cartridge: a coin, a start and some fire.
# It must end well, write the picture, the sound (not all silence) and the
# settings into the folder it was given, and count the shots.
#
# usage: cartridge.sh <zandik-runner> <zandik.zip> <scratch folder>
set -uo pipefail
runner=$1 zip=$2 w=$3
fail() { echo "runner.cartridge: FAILED: $*" >&2; exit 1; }

[ -f "$zip" ] || fail "the cartridge $zip has not been built"
rm -rf "$w"
mkdir -p "$w/config"
cat >"$w/script" <<'SCRIPT'
# coin, then start, then a few sparks
60 key 5
120 down 1
126 up 1
200 down z
204 up z
260 down z
264 up z
299 shot mid.png
SCRIPT

(cd "$w" && timeout 240 "$runner" --updates 400 --script script --config config --png end.png --wav out.wav) \
  >"$w/stats" 2>"$w/err"
st=$?
cat "$w/stats"
[ "$st" -eq 0 ] || { cat "$w/err" >&2; fail "exit status $st"; }
[ -s "$w/err" ] && { cat "$w/err" >&2; fail "the runner complained"; }

for png in end.png mid.png; do
  [ "$(head -c 8 "$w/$png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "$png is not a PNG"
done
[ "$(head -c 4 "$w/out.wav")" = "RIFF" ] || fail "out.wav is not a WAV file"
# 400 updates of 800 stereo frames at 48,000 Hz, after the 44-byte header.
[ "$(stat -c %s "$w/out.wav")" -eq $((44 + 400 * 800 * 4)) ] || fail "out.wav does not hold 400 updates of sound"
[ "$(tail -c +45 "$w/out.wav" | tr -d '\0' | wc -c)" -gt 0 ] || fail "the sound is all silence"

value() { awk -v k="$1" '$1 == k {print $2}' "$w/stats"; }
[ "$(value updates)" = 400 ] || fail "did not run 400 updates"
[ "$(value audio_peak)" -gt 0 ] || fail "the audio peak is 0"
[ "$(value active)" = 1 ] || fail "no game is in progress after a coin and a start"
[ "$(value game_arrows)" -gt 0 ] || fail "the sparks were not counted"

[ -f "$w/config/zandik/settings.json" ] || fail "no settings.json in the configuration folder given"
echo "runner.cartridge: passed"
