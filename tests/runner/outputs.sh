#!/usr/bin/env bash
# What the runner writes is written whole or not at all, and what it reads is only ever
# a regular file:
# - each output (--png, shot, --wav, --frames, --pcm) that fails part way, here under a
#   file size limit, ends the run with status 1 and leaves the file that was there;
# - an output that is a pipe, a device or /dev/stdout is written where it leads and
#   stays what it is; a device that refuses the bytes is reported and kept;
# - a movie that is a FIFO, a device, a folder or too large is refused at once.
#
# usage: outputs.sh <zandik-runner> <zandik.zip> <scratch folder>
set -uo pipefail
runner=$1 zip=$2 w=$3
fail() { echo "runner.outputs: FAILED: $*" >&2; exit 1; }

[ -f "$zip" ] || fail "the cartridge $zip has not been built"
rm -rf "$w"
mkdir -p "$w"
cd "$w" || fail "no scratch folder"
run() { timeout 120 "$runner" --updates 30 "$@" "$zip"; }
temporaries() { find . -name '*.tmp*' | head -1; }

echo "20 shot ref-shot.png" >script
run --script script --png ref.png --wav ref.wav --frames ref.rgba --pcm ref.pcm >ref.out 2>ref.err \
  || { cat ref.err >&2; fail "the reference run failed"; }
for f in ref.png ref-shot.png ref.wav ref.rgba ref.pcm; do [ -s "$f" ] || fail "$f is empty"; done
[ -z "$(temporaries)" ] || fail "a temporary was left: $(temporaries)"

# A file size limit far below every output: each fails, and the old file stays.
echo "20 shot old-shot.png" >shot-script
for opt in png wav frames pcm shot; do
  echo "old $opt" >"old-$opt"
  if [ $opt = shot ]; then args=(--script shot-script); echo "old shot" >old-shot.png; target=old-shot.png
  else args=(--$opt "old-$opt"); target="old-$opt"; fi
  (ulimit -f 2; run "${args[@]}") >/dev/null 2>"err-$opt"
  st=$?
  [ $st = 1 ] || fail "--$opt under a file size limit ended with status $st"
  [ "$(cat "$target")" = "old $opt" ] || fail "--$opt under a file size limit changed the old file"
  grep -q "File too large" "err-$opt" || { cat "err-$opt" >&2; fail "--$opt did not say what failed"; }
done
[ -z "$(temporaries)" ] || fail "a failed write left a temporary: $(temporaries)"

# A pipe and /dev/stdout: written in place, the same bytes as a file gets.
mkfifo pipe.png
cat pipe.png >got.png &
reader=$!
run --png pipe.png >/dev/null 2>pipe.err || { cat pipe.err >&2; fail "--png into a pipe failed"; }
wait $reader
cmp -s got.png ref.png || fail "the picture through a pipe differs"
[ -p pipe.png ] || fail "the pipe is gone"
run --pcm /dev/stdout 2>stdout.err | cat >stdout.bin
[ "${PIPESTATUS[0]}" = 0 ] || { cat stdout.err >&2; fail "--pcm /dev/stdout failed"; }
head -c "$(stat -c %s ref.pcm)" stdout.bin | cmp -s - ref.pcm || fail "the samples on standard output differ"

# A device that takes nothing, bound onto a scratch name in a mount namespace of the
# run's own, so that a mistake could never remove the real /dev/full.
touch full
if unshare -m true 2>/dev/null || unshare -rm true 2>/dev/null; then
  flag=-m; unshare -m true 2>/dev/null || flag=-rm
  unshare $flag bash -c 'mount --bind /dev/full full || exit 3
    timeout 120 "$1" --updates 5 --png full "$2" >/dev/null 2>full.err; st=$?
    [ -c full ] || exit 4
    exit $st' _ "$runner" "$zip"
  st=$?
  case $st in
    1) grep -q "No space left on device" full.err || fail "--png into a full device did not say so" ;;
    3) echo "runner.outputs: no bind mounts here; the full device is not tried" ;;
    4) fail "--png into a full device removed the device" ;;
    *) fail "--png into a full device ended with status $st" ;;
  esac
else
  echo "runner.outputs: no mount namespace here; the full device is not tried"
fi

# Movies that are not files, or too large, are refused at once.
mkfifo movie.zmv
mkdir folder.zmv
truncate -s 65M huge.zmv
check_play() {
  timeout 20 "$runner" --updates 1 --play "$1" "$zip" >/dev/null 2>play.err
  local st=$?
  [ $st = 1 ] || fail "--play $1 ended with status $st (124: it waited)"
  grep -qF "$1: $2" play.err || { cat play.err >&2; fail "--play $1 did not say: $2"; }
}
check_play movie.zmv "is a pipe, not a file"
check_play /dev/zero "is a device, not a file"
check_play folder.zmv "is a folder, not a file"
check_play huge.zmv "is larger than 64 MB, the most a state or movie file may hold"
echo "runner.outputs: passed"
