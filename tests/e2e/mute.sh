#!/usr/bin/env bash
# Without a usable sound device the program shows the problem window, says on
# standard error that --mute plays without one, and exits with 1; with --mute
# the same machine plays, quits with 0 and saves as usual.
#
# usage: mute.sh <program> <scratch folder> <zandik.zip>
source "$(dirname "$0")/lib.sh" || exit 1
e2e_init "$1" "$2"
zip=$(readlink -f "$3")
[ -f "$zip" ] || skip "the bundled cartridge $zip has not been built"

# An audio driver that does not exist: SDL cannot start its audio at all.
export E2E_AUDIO=no-such-driver

start_app "$W" "$zip"
wait_window "Zandik - ROM problem"
focus
key Escape
wait_exit 10
[ "$STATUS" -eq 1 ] || fail "exit status $STATUS without a sound device, not 1"
grep -q "cannot start audio" "$W/app.err" || fail "standard error does not name the audio failure"
grep -q -- "--mute" "$W/app.err" || fail "standard error does not mention --mute"
[ -z "$(ls -A "$W/home/.config")" ] || fail "the failed start wrote into the configuration folder"

start_app "$W" --mute "$zip"
wait_window "Zandik"
landscape() { [ "$(count "$1" 672x672+261+0)" -ge 2 ]; }
until_shot 15 muted landscape || fail "no picture with --mute"
focus
key l
sleep 1
key Escape
wait_exit 10
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after Escape with --mute, not 0"
grep -qs '"View": 1' "$W/home/.config/zandik/settings.json" || fail "--mute kept the settings from being saved"
[ ! -s "$W/app.err" ] || fail "the muted run wrote to standard error: $(head -c 300 "$W/app.err")"
note "passed"
