#!/usr/bin/env bash
# The same ROM set and input give the same bytes on Linux and on Windows: the headless
# runner, built natively and cross-built, plays the bundled cartridge with one input
# script, and the two runs' pictures and sound must be identical, byte for byte.
#
# usage: runner_golden.sh <wine-run> <build folder> <zandik-runner.exe> <native zandik-runner>
#                         <zandik.zip> <scratch folder>
set -uo pipefail
wine_run=$1 build=$2 win_runner=$3 native_runner=$4 zip=$5 w=$6
fail() { echo "windows.runner_golden: FAILED: $*" >&2; exit 1; }
[ -x "$native_runner" ] || { echo "windows.runner_golden: SKIPPED: no native runner at $native_runner" >&2; exit 77; }
[ -f "$zip" ] || fail "the cartridge $zip has not been built"

rm -rf "$w"
mkdir -p "$w/linux" "$w/windows"
# A coin, a start, walking and sparks: the picture, the sprites and both sound chips
# all take part (tests/runner/golden.script).
cp "$(dirname "$0")/../runner/golden.script" "$w/script"
cp "$w/script" "$w/linux/script"
cp "$w/script" "$w/windows/script"

run() {
  (cd "$w/$1" && timeout 300 "${@:2}" "$zip" --updates 600 --script script --plus --png end.png --wav out.wav) \
    >"$w/$1/stats" 2>"$w/$1/err"
}
run linux "$native_runner" || { cat "$w/linux/err" >&2; fail "the native runner failed"; }
run windows "$wine_run" --build "$build" "$win_runner" || { cat "$w/windows/err" >&2; fail "the runner under Wine failed"; }

for f in mid.png end.png out.wav; do
  [ -s "$w/linux/$f" ] || fail "the native run wrote no $f"
  cmp -s "$w/linux/$f" "$w/windows/$f" || fail "$f differs between Linux and Windows (see $w)"
done
# The statistics are console text, with the system's own line ends.
[ "$(cat "$w/linux/stats")" = "$(tr -d '\r' <"$w/windows/stats")" ] || fail "the statistics differ (see $w)"
[ "$(tail -c +45 "$w/linux/out.wav" | tr -d '\0' | wc -c)" -gt 0 ] || fail "the sound is all silence"
echo "windows.runner_golden: identical: $(cd "$w/linux" && sha256sum mid.png end.png out.wav | tr '\n' ' ')"
