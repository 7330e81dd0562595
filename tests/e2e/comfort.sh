#!/usr/bin/env bash
# The player's comforts in a real window on the bundled cartridge: Pause holds the
# picture under a PAUSED toast, F12 writes the canvas as a PNG that matches the
# window at scale 1, F1 shows the help overlay and takes it away again, Pause goes on
# and Escape still quits.
#
# usage: comfort.sh <program> <scratch folder> <zandik.zip>
source "$(dirname "$0")/lib.sh" || exit 1
e2e_init "$1" "$2"
zip=$(readlink -f "$3")
[ -f "$zip" ] || skip "the bundled cartridge $zip has not been built"

# The 398 x 224 landscape canvas fills the 1194 x 672 window at scale 3.
readonly DIVIDER=1E285A YELLOW=FFDC3C LABEL=78C8FF BLACK=000000
land() { echo "$(($3 * 3))x$(($4 * 3))+$(($1 * 3))+$(($2 * 3))"; }
landscape() { only "$1" "$(land 86 0 1 224)" $DIVIDER && only "$1" "$(land 311 0 1 224)" $DIVIDER; }
# Any toast: its text rows 194 to 198 hold the yellow of toasts.
toasted() { has "$1" "$(land 0 194 398 5)" $YELLOW; }
paused() { landscape "$1" && toasted "$1"; }
# The overlay: its heading row in yellow at the top and label-blue rows below, and the
# divider lines dimmed out of their colour.
helped() { has "$1" "$(land 0 4 398 5)" $YELLOW && has "$1" "$(land 0 20 398 150)" $LABEL && ! landscape "$1"; }

start_app "$W" "$zip"
wait_window "Zandik"
until_shot 15 landscape landscape || fail "no landscape view"
focus

key Pause
until_shot 5 paused paused || fail "Pause did not show the PAUSED toast"
sleep 1
shot still-1 || fail "no screenshot"
sleep 0.5
shot still-2 || fail "no screenshot"
same "$W/shots/still-1.png" "$W/shots/still-2.png" 1194x672+0+0 || fail "the picture moved while paused"

cfg="$W/home/.config/zandik"
key F12
for _ in $(seq 50); do compgen -G "$cfg/screenshots/zandik-*.png" >/dev/null && break; sleep 0.1; done
png=$(compgen -G "$cfg/screenshots/zandik-*.png" | head -n 1)
[ -n "$png" ] || fail "F12 wrote no PNG into $cfg/screenshots"
[ "$(identify -format '%wx%h' "$png")" = "398x224" ] || fail "the screenshot is not the canvas's 398 x 224"
compgen -G "$cfg/screenshots/*.tmp*" >/dev/null && fail "a temporary file was left beside the screenshot"
# The window at scale 1 of the canvas is the PNG, except for the toast's rows, which the
# file leaves out.
shot after-f12 || fail "no screenshot"
timeout 20 convert "$W/shots/after-f12.png" -alpha off -sample 398x224 "$W/shots/window-at-1.png" ||
  fail "could not scale the screenshot"
same "$png" "$W/shots/window-at-1.png" 398x191+0+0 || fail "the PNG differs from the window above the toast"
same "$png" "$W/shots/window-at-1.png" 398x22+0+202 || fail "the PNG differs from the window below the toast"

key F1
until_shot 5 help helped || fail "F1 did not show the help overlay"
key F1
until_shot 5 help-gone paused || fail "F1 again did not take the overlay away"
key F1
until_shot 5 help-again helped || fail "F1 did not show the help overlay again"
key Escape
until_shot 5 help-escaped paused || fail "Escape did not close the help overlay"
app_running || fail "the Escape that closed the help also quit"

key Pause
sleep 1
shot going-1 || fail "no screenshot"
sleep 1
shot going-2 || fail "no screenshot"
same "$W/shots/going-1.png" "$W/shots/going-2.png" "$(land 87 0 224 224)" && fail "the game did not go on after Pause"

key Escape
wait_exit 10
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after Escape, not 0"
note "passed"
