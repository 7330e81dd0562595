#!/usr/bin/env bash
# The compatibility corpus: save states and movies that earlier versions wrote must load
# and replay exactly as they did. For every version folder (its files, the cartridge zip
# they were made with, cases.txt and expected/), each case runs the runner and every line
# of expected/<case>.txt must appear in what it prints (the statistics, the machine
# hashes, and the hashes of every shown canvas and every sample). A later version may
# print more lines; it may not print any of these differently.
#
# A "verify" case runs the runner's --verify on a movie, as text and as JSON, and compares
# the certificates and the exit status; the lines naming the verifying program are left
# out, since every later version names itself there.
#
# usage: check.sh [--expect] [--core <compat-core> <libretro core>] <zandik-runner> <version folder>...
#   --expect writes the expected/ files of cases that have none (when a version's entry
#            is made, or a case is added to an entry); it never rewrites one
#   --core   also loads the libretro core's states into the core (else they are skipped)
set -uo pipefail
expect=0 tool= core=
[ "${1:-}" = --expect ] && { expect=1; shift; }
[ "${1:-}" = --core ] && { tool=$2 core=$3; shift 3; }
runner=$1
shift
[ -x "$runner" ] || { echo "compat: no runner at $runner" >&2; exit 1; }
w=$(mktemp -d)
trap 'rm -rf "$w"' EXIT
failed=0 ran=0

trim() { local s=$1; s=${s#"${s%%[![:space:]]*}"}; printf '%s' "${s%"${s##*[![:space:]]}"}"; }

# Prints the sha256 of what the runner writes to a pipe at $1 (started before the runner).
hashpipe() { rm -f "$1"; mkfifo "$1"; (timeout 900 sha256sum <"$1" | cut -d' ' -f1 >"$1.sum") & }

# Lets a pipe's reader finish when the runner never opened the pipe (it failed first):
# opening a FIFO for reading and writing does not wait, and closing it gives the reader
# its end of file.
releasepipe() { local fd; exec {fd}<>"$1"; exec {fd}>&-; }

run_case() {  # <version folder> <name> <load> <updates> <options> <script>
  local dir=$1 name=$2 load=$3 updates=$4 opts=$5 script=$6
  local c="$w/$name"
  rm -rf "$c"
  mkdir -p "$c/config/zandik"
  tr ';' '\n' <<<"$script" >"$c/script"
  local -a args=(--updates "$updates" --script "$c/script" --config "$c/config" --frames "$c/frames" --pcm "$c/pcm")
  read -r -a words <<<"$load"
  if [ "${words[0]}" = verify ]; then
    certificates "$runner" "$dir/files/${words[1]}" "$dir/zandik.zip" >"$c/out"
    compare "$dir" "$name" "$c/out"
    return
  fi
  if [ "${words[0]}" = core ]; then
    # A libretro core state: loaded into the core by the host program, in the view named.
    if [ -z "$tool" ]; then
      echo "compat: $(basename "$dir") $name: skipped (no libretro core given)"
      return 77
    fi
    timeout 900 "$tool" check "$core" "$dir/zandik.zip" "${words[*]:2}" "$dir/files/${words[1]}" >"$c/out" 2>"$c/err" || {
      cat "$c/err" >&2
      echo "compat: $dir: case $name: the core did not play the state" >&2
      return 1
    }
    compare "$dir" "$name" "$c/out"
    return
  fi
  case ${words[0]} in
    state)
      mkdir -p "$c/config/zandik/states"
      cp "$dir/files/${words[1]}" "$c/config/zandik/states/state${words[2]}.zst" ;;
    movie) args+=(--play "$dir/files/${words[1]}") ;;
    *) echo "compat: $dir: case $name: unknown load \"$load\"" >&2; return 1 ;;
  esac
  read -r -a extra <<<"$opts"
  [ "$expect" = 1 ] && [ ! -e "$dir/expected/$name.txt" ] && args+=(--png "$dir/expected/$name.png")
  hashpipe "$c/frames"
  hashpipe "$c/pcm"
  timeout 900 "$runner" "${args[@]}" ${extra[@]+"${extra[@]}"} "$dir/zandik.zip" >"$c/out" 2>"$c/err"
  local st=$?
  releasepipe "$c/frames"
  releasepipe "$c/pcm"
  wait
  if [ "$st" -ne 0 ]; then
    cat "$c/err" >&2
    echo "compat: $dir: case $name: the runner ended with status $st" >&2
    return 1
  fi
  echo "frames_sha256 $(cat "$c/frames.sum")" >>"$c/out"
  echo "pcm_sha256 $(cat "$c/pcm.sum")" >>"$c/out"
  compare "$dir" "$name" "$c/out"
}

# A movie's certificates, text then JSON, each with the runner's exit status, without
# what names the verifying program.
certificates() {  # <runner> <movie> <zip>
  local st
  timeout 900 "$1" --verify "$2" "$3" 2>&1 | grep -v '^verified by '
  st=${PIPESTATUS[0]}
  echo "verify_status $st"
  timeout 900 "$1" --verify "$2" --json "$3" 2>/dev/null |
    awk '/^ "verified_by": \{/ { skip = 1; next } skip { if (/^ \},?$/) skip = 0; next } { print }'
  st=${PIPESTATUS[0]}
  echo "verify_json_status $st"
}

# Every expected line must be among what came out (with --expect: what came out is kept,
# for a case without expected lines).
compare() {  # <version folder> <case> <output>
  local dir=$1 name=$2 out=$3
  if [ "$expect" = 1 ]; then
    [ -e "$dir/expected/$name.txt" ] || cp "$out" "$dir/expected/$name.txt"
    return 0
  fi
  local missing
  missing=$(grep -vxF -f "$out" "$dir/expected/$name.txt")
  if [ -n "$missing" ]; then
    echo "compat: $dir: case $name: these lines came out differently:" >&2
    echo "$missing" | sed 's/^/  expected: /' >&2
    awk 'NR == FNR { k[$1] = 1; next } ($1 in k)' <(echo "$missing") "$out" | sed 's/^/  got:      /' >&2
    return 1
  fi
}

for dir in "$@"; do
  dir=${dir%/}
  [ "$expect" = 1 ] && mkdir -p "$dir/expected"
  while IFS= read -r line; do
    line=${line%%#*}
    [ -z "$(trim "$line")" ] && continue
    IFS='|' read -r name load updates opts script <<<"$line"
    name=$(trim "$name")
    ran=$((ran + 1))
    run_case "$dir" "$name" "$(trim "$load")" "$(trim "$updates")" "$(trim "$opts")" "$(trim "$script")"
    case $? in
      0) echo "compat: $(basename "$dir") $name: ok" ;;
      77) ;;
      *) failed=$((failed + 1)) ;;
    esac
  done <"$dir/cases.txt"
done
[ "$ran" -gt 0 ] || { echo "compat: no cases found" >&2; exit 1; }
[ "$failed" -eq 0 ] || { echo "compat: $failed of $ran cases FAILED" >&2; exit 1; }
echo "compat: all $ran cases passed"
