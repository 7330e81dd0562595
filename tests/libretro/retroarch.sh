#!/usr/bin/env bash
# The core in the real RetroArch: headless on a private virtual X server, with a
# configuration written here (null audio, no vsync, nothing saved), RetroArch runs the
# bundled cartridge for a number of frames and takes its own screenshot of the core's
# last picture. The screenshot must be the picture the headless runner shows after the
# same number of board frames (checked in known rectangles and then whole). A second
# run with the view option set to the landscape view with ZANDIK+ must show that view
# (the runner's, but for the DIP button the core does not have). A third runs ahead by
# two frames, with the core and its information file in the cores and information
# folders of the configuration, where RetroArch must find them to offer run-ahead: its
# screenshot must be the runner's picture two updates later.
#
# usage: retroarch.sh <core.so> <runner> <cartridge.zip> <scratch folder>
# Exit status 0 passed, 1 failed, 77 skipped (no RetroArch, virtual X server or D-Bus).
set -uo pipefail

CORE=$(readlink -f "$1")
RUNNER=$(readlink -f "$2")
ZIP=$(readlink -f "$3")
W=$4
FRAMES=300
XPID=""

note() { echo "retroarch: $*" >&2; }
skip() { echo "retroarch: SKIPPED: $*" >&2; exit 77; }
fail() {
  echo "retroarch: FAILED: $*" >&2
  echo "retroarch: screenshots and logs are in $W" >&2
  exit 1
}
cleanup() {
  if [ -n "$XPID" ] && kill -0 "$XPID" 2>/dev/null; then
    kill "$XPID" 2>/dev/null
    wait "$XPID" 2>/dev/null
  fi
}

for t in retroarch dbus-run-session Xvfb compare convert identify timeout; do
  command -v "$t" >/dev/null 2>&1 || skip "$t is not installed (scripts/setup installs it)"
done
rm -rf "$W"
mkdir -p "$W/home" "$W/xdg" "$W/saves"
chmod 700 "$W/xdg"
trap cleanup EXIT
trap 'exit 1' INT TERM

Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp -noreset 9>"$W/display" >"$W/xvfb.log" 2>&1 &
XPID=$!
n=""
for _ in $(seq 100); do
  if [ -s "$W/display" ] && read -r n <"$W/display" && [ -n "$n" ]; then break; fi
  kill -0 "$XPID" 2>/dev/null || break
  n=""
  sleep 0.1
done
[ -n "$n" ] || skip "the virtual X server did not start"

# run <name> <view option value> [core]: RetroArch for $FRAMES frames, its screenshot
# in $W/<name>.png and its log in $W/<name>.log; the core's information file is read
# from beside it; $W/<name>.extra.cfg, when there is one, is added to the
# configuration.
run() {
  local name=$1 view=$2 core=${3:-$CORE}
  cat >"$W/$name.cfg" <<EOF
audio_driver = "null"
audio_sync = "false"
video_driver = "gl"
video_vsync = "false"
video_threaded = "false"
video_fullscreen = "false"
video_font_enable = "false"
video_gpu_screenshot = "false"
input_driver = "x"
input_joypad_driver = "null"
pause_nonactive = "false"
config_save_on_exit = "false"
suspend_screensaver_enable = "false"
menu_driver = "rgui"
libretro_info_path = "$(dirname "$core")"
global_core_options = "true"
core_options_path = "$W/$name.opt"
screenshot_directory = "$W/saves"
savestate_directory = "$W/saves"
savefile_directory = "$W/saves"
system_directory = "$W/saves"
EOF
  [ -f "$W/$name.extra.cfg" ] && cat "$W/$name.extra.cfg" >>"$W/$name.cfg"
  printf 'zandik_view = "%s"\n' "$view" >"$W/$name.opt"
  HOME="$W/home" XDG_RUNTIME_DIR="$W/xdg" XDG_CONFIG_HOME="$W/home/.config" DISPLAY=":$n" \
    timeout 120 dbus-run-session -- retroarch --verbose -c "$W/$name.cfg" -L "$core" \
    --max-frames="$FRAMES" --max-frames-ss --max-frames-ss-path="$W/$name.png" "$ZIP" \
    >"$W/$name.log" 2>&1
  local st=$?
  [ "$st" -eq 0 ] || { tail -n 20 "$W/$name.log" >&2; fail "RetroArch ended with status $st ($name)"; }
  [ -s "$W/$name.png" ] || { tail -n 20 "$W/$name.log" >&2; fail "RetroArch took no screenshot ($name)"; }
}

# mean <image> <geometry>: the rectangle's mean colour as "R G B", 0-255.
mean() {
  convert "$1" -crop "$2" +repage -scale 1x1\! -depth 8 -format '%[fx:int(255*r+.5)] %[fx:int(255*g+.5)] %[fx:int(255*b+.5)]' info:
}

# same <a> <b> [mask geometry]: the two pictures are equal, but for the masked rectangle.
same() {
  local a=$1 b=$2
  if [ $# -ge 3 ]; then
    convert "$a" -fill black -draw "rectangle $3" "$a.masked.png"
    convert "$b" -fill black -draw "rectangle $3" "$b.masked.png"
    a=$a.masked.png
    b=$b.masked.png
  fi
  [ "$(compare -metric AE "$a" "$b" null: 2>&1)" = "0" ]
}

# check <name> <runner flag> <size> <mask or ""> <rectangle[=colour]>...: the screenshot
# has the view's size; each known rectangle has the given mean colour or, without one,
# the mean colour of the same rectangle in the runner's picture after the same number
# of frames (AHEAD more, when set); and then the whole picture equals the runner's (but
# for the mask).
check() {
  local name=$1 flag=$2 size=$3 mask=$4
  shift 4
  local got
  got=$(identify -format '%wx%h' "$W/$name.png")
  [ "$got" = "$size" ] || fail "$name: the screenshot is $got, not $size"
  "$RUNNER" "$flag" --updates $((FRAMES + ${AHEAD:-0})) --png "$W/$name-runner.png" "$ZIP" \
    >"$W/$name-runner.log" 2>&1 || fail "$name: the runner failed"
  local spec rect want m
  for spec in "$@"; do
    rect=${spec%%=*}
    if [ "$rect" = "$spec" ]; then want=$(mean "$W/$name-runner.png" "$rect"); else want=${spec#*=}; fi
    m=$(mean "$W/$name.png" "$rect")
    [ "$m" = "$want" ] || fail "$name: the rectangle $rect is $m, not $want"
  done
  if [ -n "$mask" ]; then
    same "$W/$name.png" "$W/$name-runner.png" "$mask" || fail "$name: not the runner's picture"
  else
    same "$W/$name.png" "$W/$name-runner.png" || fail "$name: not the runner's picture"
  fi
  note "$name: $size, the runner's picture after $((FRAMES + ${AHEAD:-0})) frames"
}

run classic classic
grep -q 'SET_PIXEL_FORMAT: XRGB8888' "$W/classic.log" || fail "the core did not ask for XRGB8888"
# The attract screen's title and its score table heading (both stand still while the
# moths fly), the top score line, and a black stretch of the field.
check classic --classic 224x256 "" \
  "100x20+62+30" "130x8+48+74" "224x8+0+0" "30x8+10+110=0 0 0"

run plus "landscape with ZANDIK+"
# The two divider lines, dark blue; the title, now 87 columns right and 16 rows up;
# the left column's statistics panel.
check plus --plus 398x224 "3,205 82,220" \
  "1x224+86+0=30 40 90" "1x224+311+0=30 40 90" "100x20+149+14" "80x150+3+40"

# Run-ahead 2: the core and its information file where RetroArch looks for cores.
mkdir -p "$W/cores"
cp "$CORE" "$(dirname "$CORE")/zandik_libretro.info" "$W/cores/"
cat >"$W/ahead.extra.cfg" <<CFG
libretro_directory = "$W/cores"
core_info_cache_enable = "false"
run_ahead_enabled = "true"
run_ahead_frames = "2"
run_ahead_secondary_instance = "false"
CFG
run ahead classic "$W/cores/$(basename "$CORE")"
AHEAD=2 check ahead --classic 224x256 "" "224x8+0+0"
# Frames two apart must differ, or the check proves nothing.
same "$W/classic.png" "$W/ahead.png" && fail "the pictures of frames $FRAMES and $((FRAMES + 2)) look alike"
exit 0
