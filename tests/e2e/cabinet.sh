#!/usr/bin/env bash
# The program on the bundled cartridge in a real window: its title and size,
# the landscape view at two window sizes, the DIP editor by key and by mouse,
# the machine reset's toast, a coin and a start, the classic view saved at
# once, and Escape quitting with the settings file in its exact form.
#
# usage: cabinet.sh <program> <scratch folder> <zandik.zip>
source "$(dirname "$0")/lib.sh" || exit 1
e2e_init "$1" "$2"
zip=$(readlink -f "$3")
[ -f "$zip" ] || skip "the bundled cartridge $zip has not been built"

# Colours as RRGGBB; the window shows the 398 x 224 landscape canvas at scale
# 3 from its top-left corner, the 384 x 216 editor at scale 3 from (21, 12)
# and the 224 x 256 classic picture at scale 2 from (373, 80).
readonly BLACK=000000 DIVIDER=1E285A EDITOR=123C22 YELLOW=FFDC3C
readonly BUTTON=324637 BUTTON_OFF=161A16 DIM=788296

# Canvas rectangle x y w h of the landscape view in window pixels.
land() { echo "$(($3 * 3))x$(($4 * 3))+$(($1 * 3))+$(($2 * 3))"; }

landscape() {
  only "$1" "$(land 86 0 1 224)" $DIVIDER && only "$1" "$(land 311 0 1 224)" $DIVIDER &&
    [ "$(count "$1" "$(land 87 0 224 224)")" -ge 2 ]
}
between_games() { landscape "$1" && only "$1" "$(land 5 207 2 2)" $BUTTON && has "$1" "$(land 5 35 44 5)" $DIM; }
in_game() { landscape "$1" && only "$1" "$(land 5 207 2 2)" $BUTTON_OFF && has "$1" "$(land 5 35 36 5)" $YELLOW; }
editor() {
  only "$1" 1194x12+0+0 $BLACK && only "$1" 21x672+0+0 $BLACK && only "$1" 21x672+1173+0 $BLACK &&
    only "$1" 1194x12+0+660 $BLACK && only "$1" 36x18+21+12 $EDITOR && only "$1" 6x6+1167+654 $EDITOR
}
# "MACHINE RESET": 13 characters, 51 pixels wide, centred at x 173, rows 194
# to 198; its black box covers canvas columns 169 to 227 and rows 191 to 201.
toast() {
  only "$1" "$(land 169 191 59 11)" $BLACK $YELLOW && only "$1" "$(land 169 191 59 3)" $BLACK &&
    only "$1" "$(land 169 199 59 3)" $BLACK && only "$1" "$(land 169 191 4 11)" $BLACK &&
    only "$1" "$(land 224 191 4 11)" $BLACK
}
no_toast() { ! toast "$1"; }
classic() {
  only "$1" 373x672+0+0 $BLACK && only "$1" 373x672+821+0 $BLACK && only "$1" 448x80+373+0 $BLACK &&
    only "$1" 448x80+373+592 $BLACK && [ "$(count "$1" 448x512+373+80)" -ge 2 ]
}

start_app "$W" "$zip"
wait_window "Zandik"
read -r ww wh < <(window_size)
[ "$ww $wh" = "1194 672" ] || fail "the window is $ww x $wh, not 1194 x 672"
until_shot 15 landscape between_games || fail "no landscape view with the DIP button between games"
focus

key Tab
until_shot 5 editor editor || fail "Tab did not show the DIP editor"
key Escape
until_shot 5 closed landscape || fail "Escape did not close the DIP editor"
app_running || fail "Escape in the editor quit the program"

# The mouse: the DIP SWITCHES button (canvas 3, 205, 80 x 16) opens the editor
# between games.
timeout 5 xdotool mousemove --window "$WIN" 60 630 >/dev/null 2>&1
sleep 0.3
timeout 5 xdotool click 1 >/dev/null 2>&1
until_shot 5 clicked editor || fail "a click on the DIP SWITCHES button did not open the editor"
key Escape
until_shot 5 closed-again landscape || fail "Escape did not close the editor opened by the mouse"

key F3
until_shot 5 reset toast || fail "F3 did not show the MACHINE RESET toast"
until_shot 15 reset-gone no_toast || fail "the toast did not go away"

# A 1000 x 600 window shows the landscape canvas at scale 2 (796 x 448) from
# (102, 76), on black.
small() {
  only "$1" 102x600+0+0 $BLACK && only "$1" 102x600+898+0 $BLACK && only "$1" 1000x76+0+0 $BLACK &&
    only "$1" 1000x76+0+524 $BLACK && only "$1" 2x448+274+76 $DIVIDER && only "$1" 2x448+724+76 $DIVIDER
}
timeout 5 xdotool windowsize "$WIN" 1000 600 >/dev/null 2>&1
until_shot 5 resized small || fail "a 1000 x 600 window does not show the canvas at scale 2, centred"
timeout 5 xdotool windowsize "$WIN" 1194 672 >/dev/null 2>&1
until_shot 5 restored landscape || fail "the window did not come back to 1194 x 672"
read -r ww wh < <(window_size)
[ "$ww $wh" = "1194 672" ] || fail "the window is $ww x $wh after resizing it back"
focus

until_shot 10 attract between_games || fail "the game did not come back after the reset"
cp "$SHOT" "$W/shots/before-coin.png"
key 5
sleep 0.5
# A loaded machine may take the start in the same update as the coin, before
# the game has counted the credit; a start in a game is ignored, so a few
# more do no harm.
started=""
for _ in 1 2 3 4; do
  hold 1 0.3
  if until_shot 4 playing in_game; then started=1; break; fi
done
[ -n "$started" ] || fail "a coin and a start did not begin a game"
same "$W/shots/before-coin.png" "$SHOT" "$(land 87 0 224 224)" && fail "the picture did not change in the game"

key l
until_shot 5 classic classic || fail "L did not switch to the classic view"
cfg="$W/home/.config/zandik"
for _ in $(seq 50); do grep -qs '"View": 1' "$cfg/settings.json" && break; sleep 0.1; done
grep -qs '"View": 1' "$cfg/settings.json" || fail "switching the view did not write settings.json at once"

key Escape
wait_exit 10
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after Escape, not 0"

expected=$'{\n "View": 1,\n "Plus": true,\n "DSW0": 255,\n "DSW1": 123\n}'
[ -f "$cfg/settings.json" ] || fail "no settings.json in $cfg"
[ "$(cat "$cfg/settings.json"; echo .)" = "$expected." ] || {
  od -c "$cfg/settings.json" | head -n 10 >&2
  fail "settings.json is not in the expected form"
}
[ -s "$cfg/stats.json" ] || fail "the game that was played left no stats.json"
note "passed"
