#!/usr/bin/env bash
# Portable mode: with portable.txt beside the program its files go to data/zandik
# beside it, not to the configuration folder; with that folder blocked the program
# says so once on standard error and in a toast, and keeps its files in the
# configuration folder.
#
# usage: portable.sh <program> <scratch folder> <zandik.zip>
source "$(dirname "$0")/lib.sh" || exit 1
e2e_init "$1" "$2"
zip=$(readlink -f "$3")
[ -f "$zip" ] || skip "the bundled cartridge $zip has not been built"

# The program with the cartridge and portable.txt beside it, started from an empty
# folder without naming a zip, as from a file manager.
mkdir -p "$W/game" "$W/cwd"
cp "$E2E_BIN" "$W/game/zandik" || fail "cannot copy the program"
cp "$zip" "$W/game/zandik.zip"
: >"$W/game/portable.txt"
E2E_BIN="$W/game/zandik"
cfg="$W/home/.config/zandik"
data="$W/game/data/zandik"

start_app "$W/cwd"
wait_window "Zandik"
landscape() { [ "$(count "$1" 672x672+261+0)" -ge 2 ]; }
until_shot 15 portable landscape || fail "no picture in portable mode"
focus
key l
for _ in $(seq 50); do grep -qs '"View": 1' "$data/settings.json" && break; sleep 0.1; done
grep -qs '"View": 1' "$data/settings.json" || fail "switching the view wrote no $data/settings.json"
key F12
for _ in $(seq 50); do ls "$data/screenshots/"*.png >/dev/null 2>&1 && break; sleep 0.1; done
ls "$data/screenshots/"*.png >/dev/null 2>&1 || fail "F12 put no screenshot into $data/screenshots"
key Escape
wait_exit 10
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after Escape, not 0"
[ ! -e "$cfg" ] || fail "portable mode wrote into the configuration folder: $(ls -A "$cfg")"
[ ! -s "$W/app.err" ] || fail "portable mode wrote to standard error: $(head -c 300 "$W/app.err")"

# A file where the data folder belongs: nothing of it is touched, the files go to
# the configuration folder, and the player is told once.
rm -rf "$W/game/data"
echo "not a folder" >"$W/game/data"
start_app "$W/cwd"
wait_window "Zandik"
# "PORTABLE FOLDER NOT WRITABLE": 28 characters, shown for two seconds from the start.
# The window is captured as fast as it can be for a while and the pictures are looked
# at afterwards, so that a slow machine's checks cannot outlast the toast.
shots=()
for i in $(seq 40); do
  shot "fallback-$i" && shots+=("$SHOT")
  [ ${#shots[@]} -ge 12 ] && break
  sleep 0.1
done
seen=""
for f in "${shots[@]}"; do toast_box "$f" 28 && { seen=1; break; }; done
[ -n "$seen" ] || fail "no toast says that the portable folder cannot be written"
focus
key Escape
wait_exit 10
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after Escape in the fallback, not 0"
[ "$(grep -c "portable mode is off" "$W/app.err")" -eq 1 ] ||
  fail "standard error does not say once that portable mode is off: $(head -c 300 "$W/app.err")"
grep -qs '"View": 0' "$cfg/settings.json" || fail "the fallback saved no settings in $cfg"
[ "$(cat "$W/game/data")" = "not a folder" ] || fail "the file in the way was changed"
note "passed"
