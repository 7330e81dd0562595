# Helpers shared by the end-to-end scripts: a private virtual X server, the
# program started in it with a scratch home and configuration folder, real key
# events, screenshots and colour checks on them.
#
# Every wait is bounded. A script ends with 0 (passed), 1 (failed) or 77
# (skipped: no virtual X server or its tools here). Source it, then call
# e2e_init with the program and a scratch folder.

set -uo pipefail

readonly E2E_SKIP=77
E2E_XPID=""
E2E_APID=""
E2E_BIN=""
W=""
WIN=""

note() { echo "e2e: $*" >&2; }
skip() { echo "e2e: SKIPPED: $*" >&2; exit "$E2E_SKIP"; }
fail() {
  echo "e2e: FAILED: $*" >&2
  [ -n "$W" ] && echo "e2e: screenshots and logs are in $W" >&2
  if [ -n "$W" ] && [ -s "$W/app.err" ]; then
    echo "e2e: the program's error log:" >&2
    tail -n 20 "$W/app.err" >&2
  fi
  exit 1
}

e2e_cleanup() {
  # Only the two processes this script started.
  local pid
  for pid in "$E2E_APID" "$E2E_XPID"; do
    [ -n "$pid" ] || continue
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null
      for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null
  done
  E2E_APID=""
  E2E_XPID=""
}

# e2e_init <program> <scratch folder>: checks the tools, empties the folder
# (home, configuration and screenshots live there) and starts the X server.
e2e_init() {
  E2E_BIN=$(readlink -f "$1")
  W=$2
  [ -x "$E2E_BIN" ] || skip "the program $E2E_BIN has not been built"
  local t
  for t in Xvfb xdotool import convert identify timeout; do
    command -v "$t" >/dev/null 2>&1 || skip "$t is not installed (scripts/setup installs it)"
  done
  rm -rf "$W"
  mkdir -p "$W/home/.config" "$W/shots"
  trap e2e_cleanup EXIT
  trap 'exit 1' INT TERM

  # A display number nobody uses: the server picks it and writes it to fd 9.
  Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp -noreset 9>"$W/display" >"$W/xvfb.log" 2>&1 &
  E2E_XPID=$!
  local n=""
  for _ in $(seq 100); do
    if [ -s "$W/display" ] && read -r n <"$W/display" && [ -n "$n" ]; then break; fi
    kill -0 "$E2E_XPID" 2>/dev/null || break
    n=""
    sleep 0.1
  done
  if [ -z "$n" ]; then
    sed 's/^/e2e: Xvfb: /' "$W/xvfb.log" | tail -n 5 >&2
    skip "the virtual X server did not start"
  fi
  export DISPLAY=":$n"
  unset WAYLAND_DISPLAY XAUTHORITY
  note "virtual X server on $DISPLAY"
}

# start_app <working folder> [arguments...]: the program with a scratch home
# and configuration folder, no sound device (SDL's dummy audio driver, or the
# driver E2E_AUDIO names).
start_app() {
  local cwd=$1
  shift
  (
    cd "$cwd" || exit 126
    export HOME="$W/home" XDG_CONFIG_HOME="$W/home/.config"
    export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=${E2E_AUDIO:-dummy}
    # Under the sanitizers the system's libraries keep buffers to the end;
    # any other finding still ends the program with a status no check expects.
    export ASAN_OPTIONS=detect_leaks=0:exitcode=86
    exec "$E2E_BIN" "$@"
  ) >"$W/app.out" 2>"$W/app.err" &
  E2E_APID=$!
}

app_running() { [ -n "$E2E_APID" ] && kill -0 "$E2E_APID" 2>/dev/null; }

# wait_exit <seconds>: the program's exit status in $STATUS; fails when it
# still runs after the time.
wait_exit() {
  local i
  for ((i = 0; i < $1 * 10; i++)); do
    app_running || break
    sleep 0.1
  done
  app_running && fail "the program still runs $1 s later"
  wait "$E2E_APID"
  STATUS=$?
  E2E_APID=""
}

# wait_window <exact title>: sets WIN to the id of the visible window with
# that title.
wait_window() {
  local i
  WIN=""
  for ((i = 0; i < 150; i++)); do
    WIN=$(timeout 5 xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$WIN" ] && return 0
    app_running || fail "the program ended before its window \"$1\" appeared"
    sleep 0.1
  done
  fail "no window titled \"$1\" within 15 s"
}

# focus: gives WIN the keyboard focus and checks that it has it; without it
# the program would never see the keys.
focus() {
  local i got
  for ((i = 0; i < 50; i++)); do
    timeout 5 xdotool windowfocus "$WIN" >/dev/null 2>&1
    got=$(timeout 5 xdotool getwindowfocus 2>/dev/null)
    [ "$got" = "$WIN" ] && { sleep 0.2; return 0; }
    sleep 0.1
  done
  fail "the window did not take the keyboard focus"
}

# key <keysym>: one press and release. hold <keysym> <seconds>: a longer one.
key() { timeout 5 xdotool key "$1" >/dev/null 2>&1; }
hold() {
  timeout 5 xdotool keydown "$1" >/dev/null 2>&1
  sleep "$2"
  timeout 5 xdotool keyup "$1" >/dev/null 2>&1
}

# window_size: "W H" of WIN.
window_size() {
  timeout 5 xwininfo -id "$WIN" 2>/dev/null | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w, h}'
}

# shot <name>: the window's pixels in $W/shots/<name>.png, path in SHOT.
shot() {
  SHOT="$W/shots/$1.png"
  rm -f "$SHOT"
  timeout 10 import -silent -window "$WIN" "$SHOT" >/dev/null 2>&1 && [ -s "$SHOT" ]
}

# colours <png> <WxH+X+Y>: the distinct colours of that rectangle as
# upper-case RRGGBB, one a line.
colours() {
  timeout 20 convert "$1" -alpha off -crop "$2" +repage -depth 8 -format %c histogram:info:- 2>/dev/null |
    grep -o '#[0-9A-Fa-f]\{6\}' | tr -d '#' | tr a-f A-F | sort -u
}

# only <png> <rect> <RRGGBB...>: every pixel of the rectangle has one of these
# colours, and each of them appears.
only() {
  local img=$1 rect=$2
  shift 2
  [ "$(colours "$img" "$rect" | tr '\n' ' ')" = "$(printf '%s\n' "$@" | sort -u | tr '\n' ' ')" ]
}

# has <png> <rect> <RRGGBB>: the colour appears in the rectangle.
has() { colours "$1" "$2" | grep -qx "$3"; }

# count <png> <rect>: how many distinct colours the rectangle holds.
count() { colours "$1" "$2" | wc -l; }

# same <png> <png> <rect>: the two pictures agree in that rectangle.
same() {
  local d
  d=$(timeout 20 convert "$1" "$2" -alpha off -crop "$3" +repage -compose difference -composite \
    -format '%[fx:maxima.r+maxima.g+maxima.b]' info: 2>/dev/null)
  [ "$d" = "0" ]
}

# until_shot <seconds> <name> <check...>: takes screenshots until the check
# (a command given the screenshot's path as its last word) holds.
until_shot() {
  local name=$2 end=$((SECONDS + $1))
  shift 2
  while :; do
    app_running || fail "the program ended while waiting for: $name"
    if shot "$name" && "$@" "$SHOT"; then return 0; fi
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}

# toast_box <png> <characters>: a toast of that many characters over the
# landscape canvas shown at scale 3: its black box (the text's width plus four
# pixels each side, canvas rows 191 to 201, centred) with yellow text inside.
toast_box() {
  local w=$((4 * $2 - 1))
  local x=$(((398 - w) / 2 - 4))
  local bw=$((w + 8))
  only "$1" "$((bw * 3))x33+$((x * 3))+573" 000000 FFDC3C &&
    only "$1" "$((bw * 3))x9+$((x * 3))+573" 000000 && only "$1" "$((bw * 3))x9+$((x * 3))+597" 000000 &&
    only "$1" "12x33+$((x * 3))+573" 000000 && only "$1" "12x33+$(((x + bw - 4) * 3))+573" 000000
}
