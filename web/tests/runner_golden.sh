#!/usr/bin/env bash
# The same ROM set and input give the same bytes on Linux and in WebAssembly: the
# headless runner, built natively and for WebAssembly (run under Node), plays the
# bundled cartridge with the input of tests/runner/golden.script, in the landscape view
# with ZANDIK+ and in the classic view, and the runs' pictures, sound and statistics
# must be identical, byte for byte.
#
# usage: runner_golden.sh <node command> <zandik-runner.js> <native zandik-runner> <zandik.zip>
#                         <scratch folder>
set -uo pipefail
node=$1 web_runner=$2 native_runner=$3 zip=$4 w=$5
fail() { echo "web.runner_golden: FAILED: $*" >&2; exit 1; }
[ -x "$native_runner" ] || { echo "web.runner_golden: SKIPPED: no native runner at $native_runner" >&2; exit 77; }
[ -f "$zip" ] || fail "the cartridge $zip has not been built"
[ -f "$web_runner" ] || fail "the WebAssembly runner $web_runner has not been built"

rm -rf "$w"
for view in plus classic; do
  mkdir -p "$w/$view/linux" "$w/$view/web"
  cp "$(dirname "$0")/../../tests/runner/golden.script" "$w/$view/linux/script"
  cp "$w/$view/linux/script" "$w/$view/web/script"
done

run() {  # view, folder, command...
  (cd "$w/$1/$2" && timeout 300 "${@:3}" "$zip" --updates 600 --script script "--$1" --png end.png --wav out.wav) \
    >"$w/$1/$2/stats" 2>"$w/$1/$2/err"
}
# shellcheck disable=SC2086
for view in plus classic; do
  run "$view" linux "$native_runner" || { cat "$w/$view/linux/err" >&2; fail "the native runner failed ($view)"; }
  run "$view" web $node "$web_runner" || { cat "$w/$view/web/err" >&2; fail "the runner under Node failed ($view)"; }
  for f in mid.png end.png out.wav stats; do
    [ -s "$w/$view/linux/$f" ] || fail "the native run wrote no $f ($view)"
    cmp -s "$w/$view/linux/$f" "$w/$view/web/$f" || fail "$f differs between Linux and WebAssembly ($view; see $w)"
  done
  [ "$(tail -c +45 "$w/$view/linux/out.wav" | tr -d '\0' | wc -c)" -gt 0 ] || fail "the sound is all silence ($view)"
  echo "web.runner_golden: $view identical: $(cd "$w/$view/linux" && sha256sum mid.png end.png out.wav | tr '\n' ' ')"
done
