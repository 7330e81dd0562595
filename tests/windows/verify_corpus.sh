#!/usr/bin/env bash
# Movies verify to the same certificates on Windows as on Linux: every movie of the
# compatibility corpus (tests/data/compat/<version>/files/*.zmv, with the cartridge zip
# of its version) is verified by the native runner and by the cross-built one under
# Wine, as text and as JSON; the outputs and the exit statuses must be identical. The
# native ones are held to what each version's entry expects by the compat tests.
#
# usage: verify_corpus.sh <wine-run> <build folder> <zandik-runner.exe> <native zandik-runner>
#                         <corpus folder> <scratch folder>
set -uo pipefail
wine_run=$1 build=$2 win_runner=$3 native_runner=$4 corpus=$5 w=$6
fail() { echo "windows.verify_corpus: FAILED: $*" >&2; exit 1; }
[ -x "$native_runner" ] || { echo "windows.verify_corpus: SKIPPED: no native runner at $native_runner" >&2; exit 77; }

rm -rf "$w"
mkdir -p "$w"
movies=0 verified=0
for dir in "$corpus"/*/; do
  dir=${dir%/}
  for movie in "$dir"/files/*.zmv; do
    [ -e "$movie" ] || continue
    movies=$((movies + 1))
    name="$(basename "$dir")-$(basename "$movie" .zmv)"
    for form in text json; do
      extra=()
      [ "$form" = json ] && extra=(--json)
      timeout 600 "$native_runner" --verify "$movie" "${extra[@]}" "$dir/zandik.zip" >"$w/$name.linux.$form" 2>&1
      echo "status $?" >>"$w/$name.linux.$form"
      timeout 600 "$wine_run" --build "$build" "$win_runner" --verify "$movie" "${extra[@]}" "$dir/zandik.zip" \
        >"$w/$name.windows.$form" 2>&1
      echo "status $?" >>"$w/$name.windows.$form"
      # Console text comes with the system's own line ends.
      if ! diff <(cat "$w/$name.linux.$form") <(tr -d '\r' <"$w/$name.windows.$form") >"$w/$name.$form.diff"; then
        cat "$w/$name.$form.diff" >&2
        fail "$(basename "$dir")/$(basename "$movie"): the $form certificates differ (see $w)"
      fi
    done
    grep -q '^result *VERIFIED$' "$w/$name.linux.text" && verified=$((verified + 1))
  done
done
[ "$movies" -gt 0 ] || fail "no movies in $corpus"
echo "windows.verify_corpus: $movies movies, $verified of them VERIFIED, the same certificates on both"
