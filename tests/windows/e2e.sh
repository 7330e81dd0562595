#!/usr/bin/env bash
# The player's zip under Wine on a private virtual X server: zandik.exe unpacked and
# started from its own folder plays the bundled cartridge in the window "Zandik" with
# the landscape view, a coin and a start begin a game, Escape exits with 0 and leaves
# settings.json and stats.json under the prefix's AppData\Roaming\zandik. Started from
# an empty folder it shows the ROM problem window and Escape exits with 1. A ROM zip
# in a folder with letters outside every ANSI code page, named on the command line,
# plays. With portable.txt beside zandik.exe the files go to data\zandik beside it
# and none to AppData; --version and --help answer on standard output.
#
# usage: e2e.sh <zandik-windows.zip> <scratch folder> <wine-run> <build folder>
source "$(dirname "$0")/../e2e/lib.sh" || exit 1
pkg_zip=$(readlink -f "$1")
wine_run=$(readlink -f "$3")
build=$(readlink -f "$4")
[ -f "$pkg_zip" ] || skip "no $pkg_zip: build it with make windows"
command -v unzip >/dev/null 2>&1 || skip "unzip is not installed"
mkdir -p "$2"
unzip -q -o "$pkg_zip" zandik.exe -d "$2/.probe" || fail "cannot unpack $pkg_zip"
chmod +x "$2/.probe/zandik.exe"
e2e_init "$2/.probe/zandik.exe" "$2"

export LC_ALL=C.UTF-8
export WINEPREFIX="$build/deps/wine"
"$wine_run" --init "$build" || fail "cannot set up the Wine prefix"
roaming=$(find "$WINEPREFIX/drive_c/users" -mindepth 3 -maxdepth 3 -path '*/AppData/Roaming' ! -path '*/Public/*' |
  head -n 1)
[ -n "$roaming" ] || fail "the Wine prefix has no AppData\\Roaming folder"
cfg="$roaming/zandik"
rm -rf "$cfg"

# The program under Wine: SDL picks its Windows video driver; no sound device here.
start_app() {
  local cwd=$1
  shift
  (
    cd "$cwd" || exit 126
    export SDL_AUDIODRIVER=dummy
    unset SDL_VIDEODRIVER
    exec "$wine_run" "$E2E_BIN" "$@"
  ) >"$W/app.out" 2>"$W/app.err" &
  E2E_APID=$!
}

readonly DIVIDER=1E285A YELLOW=FFDC3C BUTTON=324637 BUTTON_OFF=161A16 DIM=788296
land() { echo "$(($3 * 3))x$(($4 * 3))+$(($1 * 3))+$(($2 * 3))"; }
landscape() {
  only "$1" "$(land 86 0 1 224)" $DIVIDER && only "$1" "$(land 311 0 1 224)" $DIVIDER &&
    [ "$(count "$1" "$(land 87 0 224 224)")" -ge 2 ]
}
between_games() { landscape "$1" && only "$1" "$(land 5 207 2 2)" $BUTTON && has "$1" "$(land 5 35 44 5)" $DIM; }
in_game() { landscape "$1" && only "$1" "$(land 5 207 2 2)" $BUTTON_OFF && has "$1" "$(land 5 35 36 5)" $YELLOW; }

# play <name>: the open window "Zandik" at 1194 x 672 in the landscape view; a coin
# and a start make the game run; Escape ends the program with 0.
play() {
  wait_window "Zandik"
  # Without a window manager Wine may leave part of the window off the virtual screen,
  # where screenshots cannot see it.
  timeout 5 xdotool windowmove "$WIN" 0 0 >/dev/null 2>&1
  sleep 0.5
  read -r ww wh < <(window_size)
  [ "$ww $wh" = "1194 672" ] || fail "$1: the window is $ww x $wh, not 1194 x 672"
  until_shot 30 "$1-attract" between_games || fail "$1: no landscape view between games"
  focus
  key 5
  sleep 0.5
  local started="" _
  for _ in 1 2 3 4; do
    hold 1 0.3
    if until_shot 5 "$1-playing" in_game; then started=1; break; fi
  done
  [ -n "$started" ] || fail "$1: a coin and a start did not begin a game"
  sleep 1
  key Escape
  wait_exit 20
  [ "$STATUS" -eq 0 ] || fail "$1: exit status $STATUS after Escape, not 0"
}

# 1. The unpacked zip, double-clicked: no argument, its own folder.
mkdir -p "$W/pkg"
unzip -q "$pkg_zip" -d "$W/pkg" || fail "cannot unpack $pkg_zip"
[ -f "$W/pkg/zandik.zip" ] && [ -f "$W/pkg/README.txt" ] || fail "the zip lacks zandik.zip or README.txt"
E2E_BIN="$W/pkg/zandik.exe"
start_app "$W/pkg"
play package
[ -s "$cfg/settings.json" ] || fail "no settings.json in $cfg"
grep -q '"View": 0' "$cfg/settings.json" || fail "settings.json does not hold the landscape view"
[ -s "$cfg/stats.json" ] || fail "no stats.json in $cfg after a game"
note "the package plays; settings and statistics are in AppData\\Roaming\\zandik"

# 2. From an empty folder, with no ROM set anywhere near.
mkdir -p "$W/lonely/a/b/c" "$W/empty"
cp "$W/pkg/zandik.exe" "$W/lonely/a/b/c/zandik.exe"
E2E_BIN="$W/lonely/a/b/c/zandik.exe"
start_app "$W/empty"
wait_window "Zandik - ROM problem"
timeout 5 xdotool windowmove "$WIN" 0 0 >/dev/null 2>&1
has_text() { only "$1" 960x18+0+0 000000 && [ "$(count "$1" 480x100+18+18)" -ge 2 ]; }
until_shot 15 problem has_text || fail "the problem window shows no text"
focus
key Escape
wait_exit 20
[ "$STATUS" -eq 1 ] || fail "exit status $STATUS after the problem window, not 1"
grep -q "ROM set not found." "$W/app.err" || fail "the log does not carry the problem text"
note "the problem window ends with 1"

# 3. A ROM zip in a folder with Cyrillic, CJK and Greek letters, named on the command
# line as Windows names it.
odd="$W/игры 遊戲 παιχνίδια"
mkdir -p "$odd"
cp "$W/pkg/zandik.zip" "$odd/zandik.zip"
rm -rf "$cfg"
winpath="Z:${odd//\//\\}\\zandik.zip"
start_app "$W/empty" "$winpath"
play odd-folder
[ -s "$cfg/settings.json" ] || fail "no settings.json after playing the zip in $odd"

# 4. Portable mode: portable.txt beside the exe keeps every file in data\zandik
# beside it; nothing goes to AppData.
mkdir -p "$W/stick"
unzip -q "$pkg_zip" -d "$W/stick" || fail "cannot unpack $pkg_zip"
: >"$W/stick/portable.txt"
rm -rf "$cfg"
E2E_BIN="$W/stick/zandik.exe"
start_app "$W/empty"
wait_window "Zandik"
timeout 5 xdotool windowmove "$WIN" 0 0 >/dev/null 2>&1
until_shot 30 portable landscape || fail "portable: no landscape view"
focus
key Escape
wait_exit 20
[ "$STATUS" -eq 0 ] || fail "portable: exit status $STATUS after Escape, not 0"
[ -s "$W/stick/data/zandik/settings.json" ] || fail "portable: no settings.json in data\\zandik beside the exe"
[ ! -e "$cfg" ] || fail "portable: files were written to AppData\\Roaming\\zandik"
note "portable mode keeps its files beside the exe"

# 5. --version and --help print and exit with 0 without opening a window.
"$wine_run" "$W/stick/zandik.exe" --version >"$W/version.out" 2>"$W/version.err" ||
  fail "--version did not exit with 0"
grep -q '^zandik [0-9.]* (revision ' "$W/version.out" || fail "--version printed: $(head -c 200 "$W/version.out")"
"$wine_run" "$W/stick/zandik.exe" --help --bogus >"$W/help.out" 2>"$W/help.err" || fail "--help did not exit with 0"
grep -q '^usage: zandik' "$W/help.out" || fail "--help printed: $(head -c 200 "$W/help.out")"
note "passed"
