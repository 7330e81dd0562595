#!/usr/bin/env bash
# The Debian packages as a player gets them: both installed with dpkg; the program
# started exactly as its menu entry's Exec line says, on a private virtual X server
# with a scratch home (its window, the landscape view of the installed cartridge,
# Escape exiting with 0, its files under the home's .config/zandik); RetroArch started
# headless with the installed core named only by its name, finding it and its
# information file in Debian's folders, with run-ahead on (its screenshot must be the
# runner's picture one frame ahead, and RetroArch must not call run-ahead unavailable);
# then both packages removed with dpkg, and the player's files still there.
#
# usage: installed.sh <folder with the .deb files> <zandik-runner>
# Needs root (dpkg). Exit status 0 passed, 1 failed.
set -uo pipefail
here=$(dirname "$(readlink -f "$0")")
source "$here/../e2e/lib.sh" || exit 1

DEBS=$(readlink -f "$1")
RUNNER=$(readlink -f "$2")
FRAMES=300
PATH_OF_A_SESSION=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games
packages=(zandik libretro-zandik)

[ "$(id -u)" -eq 0 ] || { echo "deb-test: dpkg needs root" >&2; exit 1; }
[ -x "$RUNNER" ] || { echo "deb-test: no runner at $RUNNER" >&2; exit 1; }
arch=$(dpkg --print-architecture)
debs=()
for p in "${packages[@]}"; do
  f=$(ls "$DEBS/${p}_"*"_$arch.deb" 2>/dev/null | head -n 1)
  [ -n "$f" ] || { echo "deb-test: no ${p}_*_$arch.deb in $DEBS (make deb)" >&2; exit 1; }
  debs+=("$f")
done
for t in dbus-run-session retroarch compare; do
  command -v "$t" >/dev/null 2>&1 || { echo "deb-test: $t is not installed (scripts/setup deb)" >&2; exit 1; }
done

# dpkg with a bounded wait for its lock, which an apt run elsewhere may hold.
dpkg_() {
  local i out
  for i in $(seq 60); do
    out=$(dpkg "$@" 2>&1) && { printf '%s\n' "$out" | tail -n 3 >&2; return 0; }
    grep -qi 'lock' <<<"$out" || { printf '%s\n' "$out" >&2; return 1; }
    sleep 2
  done
  printf '%s\n' "$out" >&2
  return 1
}
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q '^install ok installed$'; }
remove_packages() {
  local p
  for p in "${packages[@]}"; do installed "$p" && dpkg_ -r "$p"; done
}

W="$DEBS/installed-test"
e2e_init /bin/true "$W"
trap 'e2e_cleanup; remove_packages' EXIT
home="$W/home"

# Packages left from an interrupted run go first.
remove_packages
dpkg_ -i "${debs[@]}" || fail "dpkg could not install ${debs[*]}"
for f in /usr/games/zandik /usr/share/games/zandik/zandik.zip /usr/share/applications/org.zandik.zandik.desktop \
  "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/libretro/zandik_libretro.so" \
  /usr/share/libretro/info/zandik_libretro.info /usr/share/man/man6/zandik.6.gz; do
  [ -e "$f" ] || fail "the packages did not install $f"
done

# The menu entry's command: its Exec line without the field codes the menu fills in
# with files (none here), run from the home folder with a session's PATH.
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/org.zandik.zandik.desktop | head -n 1)
read -r -a command <<<"$(sed -E 's/ *%[fFuUdDnNickvm]//g' <<<"$exec_line")"
note "menu entry: Exec=$exec_line"
(
  cd "$home" || exit 126
  exec env -i HOME="$home" PATH="$PATH_OF_A_SESSION" DISPLAY="$DISPLAY" SDL_VIDEODRIVER=x11 \
    SDL_AUDIODRIVER=dummy "${command[@]}"
) >"$W/app.out" 2>"$W/app.err" &
E2E_APID=$!
wait_window "Zandik"
read -r ww wh < <(window_size)
[ "$ww $wh" = "1194 672" ] || fail "the window is $ww x $wh, not 1194 x 672"
# The landscape canvas at scale 3: its two dark blue dividers and a picture between.
land() { echo "$(($3 * 3))x$(($4 * 3))+$(($1 * 3))+$(($2 * 3))"; }
landscape() {
  only "$1" "$(land 86 0 1 224)" 1E285A && only "$1" "$(land 311 0 1 224)" 1E285A &&
    [ "$(count "$1" "$(land 87 0 224 224)")" -ge 2 ]
}
until_shot 15 installed landscape || fail "the installed program shows no landscape view"
focus
key Escape
wait_exit 10
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after Escape, not 0"
[ -s "$home/.config/zandik/settings.json" ] || fail "no settings.json under $home/.config/zandik"
cp "$home/.config/zandik/settings.json" "$W/settings.kept"
note "the menu entry's command played the installed cartridge and saved under ~/.config/zandik"

# RetroArch as installed: its configuration made from Debian's /etc/retroarch.cfg in
# the scratch home, with the headless settings appended (no core information cache
# written into the system's folder).
ra_home="$W/ra-home"
mkdir -p "$ra_home" "$W/xdg" "$W/ra-saves"
chmod 700 "$W/xdg"
cat >"$W/headless.cfg" <<CFG
audio_driver = "null"
audio_sync = "false"
video_driver = "gl"
video_vsync = "false"
video_threaded = "false"
video_font_enable = "false"
video_gpu_screenshot = "false"
input_joypad_driver = "null"
pause_nonactive = "false"
config_save_on_exit = "false"
core_info_cache_enable = "false"
run_ahead_enabled = "true"
run_ahead_frames = "1"
run_ahead_secondary_instance = "false"
screenshot_directory = "$W/ra-saves"
savestate_directory = "$W/ra-saves"
savefile_directory = "$W/ra-saves"
system_directory = "$W/ra-saves"
CFG
HOME="$ra_home" XDG_CONFIG_HOME="$ra_home/.config" XDG_RUNTIME_DIR="$W/xdg" \
  timeout 120 dbus-run-session -- retroarch --verbose --appendconfig "$W/headless.cfg" -L zandik \
  --max-frames="$FRAMES" --max-frames-ss --max-frames-ss-path="$W/retroarch.png" \
  /usr/share/games/zandik/zandik.zip >"$W/retroarch.log" 2>&1
st=$?
[ "$st" -eq 0 ] || { tail -n 20 "$W/retroarch.log" >&2; fail "RetroArch ended with status $st"; }
grep -q 'matches core file "/usr/lib/.*/libretro/zandik_libretro.so"' "$W/retroarch.log" ||
  fail "RetroArch did not find the core by its name in Debian's folder"
if grep -i 'run-ahead' "$W/retroarch.log" | grep -qi 'unavailable\|disabled'; then
  grep -i 'run-ahead' "$W/retroarch.log" >&2
  fail "RetroArch does not offer run-ahead with the installed core"
fi
[ -s "$W/retroarch.png" ] || fail "RetroArch took no screenshot"
# Run-ahead by one frame shows each frame one frame early: after 300 frames, the
# runner's picture after 301 (which differs from its picture after 300).
"$RUNNER" --classic --updates $((FRAMES + 1)) --png "$W/runner-ahead.png" /usr/share/games/zandik/zandik.zip \
  >/dev/null 2>&1 || fail "the runner failed"
"$RUNNER" --classic --updates "$FRAMES" --png "$W/runner.png" /usr/share/games/zandik/zandik.zip \
  >/dev/null 2>&1 || fail "the runner failed"
[ "$(compare -metric AE "$W/retroarch.png" "$W/runner-ahead.png" null: 2>&1)" = "0" ] ||
  fail "RetroArch's screenshot is not the runner's picture one frame ahead"
[ "$(compare -metric AE "$W/runner.png" "$W/runner-ahead.png" null: 2>&1)" != "0" ] ||
  fail "frames $FRAMES and $((FRAMES + 1)) look alike: the check proves nothing"
note "RetroArch found the core by its name and ran it one frame ahead"

remove_packages || fail "dpkg could not remove the packages"
for f in /usr/games/zandik /usr/share/games/zandik /usr/share/libretro/info/zandik_libretro.info; do
  [ ! -e "$f" ] || fail "$f is still there after dpkg -r"
done
cmp -s "$home/.config/zandik/settings.json" "$W/settings.kept" ||
  fail "removing the packages touched the player's settings"
[ -d "$ra_home/.config/retroarch" ] || fail "removing the packages touched RetroArch's folder"
note "passed"
