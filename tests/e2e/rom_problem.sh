#!/usr/bin/env bash
# Without a ROM set the program shows its ROM problem window, names the
# problem in its log, writes no settings, and Escape ends it with status 1.
#
# usage: rom_problem.sh <program> <scratch folder>
source "$(dirname "$0")/lib.sh" || exit 1
e2e_init "$1" "$2"

# The search looks in the working folder, beside the program, in its roms/
# folder, two folders further up and in the home folder. A copy of the program
# deep inside the scratch folder, started from an empty folder with an empty
# home, can find nothing anywhere.
mkdir -p "$W/bin/a/b/c" "$W/cwd"
cp "$E2E_BIN" "$W/bin/a/b/c/zandik" || fail "cannot copy the program"
E2E_BIN="$W/bin/a/b/c/zandik"
start_app "$W/cwd"

wait_window "Zandik - ROM problem"
read -r ww wh < <(window_size)
[ "$ww $wh" = "960 720" ] || fail "the problem window is $ww x $wh, not 960 x 720"

# Text on the cleared background at the top left (6, 6 of a 320 x 240 screen
# shown at three times its size); nothing at the bottom right.
has_text() {
  only "$1" 960x18+0+0 000000 && only "$1" 18x720+0+0 000000 &&
    [ "$(count "$1" 480x100+18+18)" -ge 2 ] && only "$1" 300x200+660+520 000000
}
until_shot 10 problem has_text || fail "the problem window shows no text at its top left"

focus
# Keys other than Escape do nothing.
key Tab
key 5
sleep 0.5
app_running || fail "a key other than Escape ended the problem window"
key Escape
wait_exit 10
[ "$STATUS" -eq 1 ] || fail "exit status $STATUS after the problem window, not 1"

grep -q "ROM set not found." "$W/app.err" || fail "the log does not carry the problem text"
[ -z "$(ls -A "$W/home/.config")" ] || fail "the problem window wrote into the configuration folder"
note "passed"
