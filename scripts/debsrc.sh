# Helpers shared by the scripts that build libraries for another target from Debian's
# own source packages (scripts/setup-windows, scripts/setup-web). Sourced, not run.
#
# The caller sets: deps (the dependency folder: sources in deps/src, logs in
# deps/build), prefix (where the libraries are installed, with one stamp per
# library), sudo (an array: empty as root), and a function say that prints a line
# to standard error.

# The source package and its version of an installed binary package.
source_of() {  # binary package -> "source version"
  dpkg-query -W -f='${source:Package} ${source:Version}\n' "$1"
}

# apt needs deb-src entries to fetch source packages. When the machine has none, they
# are derived from its own deb entries for this release (same servers, same suites).
debsrc_ready=0
ensure_deb_src() {  # a source package that must then be known
  [ "$debsrc_ready" -eq 0 ] || return 0
  debsrc_ready=1
  if apt-cache showsrc "$1" 2>/dev/null | grep -q '^Package:'; then
    return
  fi
  local codename list=/etc/apt/sources.list.d/zandik-deb-src.sources
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  local out
  out=$(
    {
      # deb822 stanzas: every stanza of Types deb whose suites belong to this release.
      for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        [ "$f" = "$list" ] && continue
        awk -v rel="$codename" '
          function flush() {
            if (n && deb && suites ~ ("(^| )" rel "([- ]|$)")) {
              for (i = 1; i <= n; i++) print lines[i]
              print ""
            }
            n = 0; deb = 0; suites = ""
          }
          /^[[:space:]]*$/ { flush(); next }
          /^#/ { next }
          /^Types:/ { deb = ($0 ~ /(^Types:| )deb( |$)/); lines[++n] = "Types: deb-src"; next }
          /^Suites:/ { suites = substr($0, 8) }
          { lines[++n] = $0 }
          END { flush() }' "$f"
      done
      # One-line entries.
      for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        awk -v rel="$codename" '$1 == "deb" && $0 ~ (" " rel "([- ]|$)") {
          sub(/^deb /, "");
          split($0, w, " ");
          opts = ""; i = 1
          if (w[1] ~ /^\[/) { while (w[i] !~ /\]$/) i++; i++ }
          uri = w[i]; suite = w[i+1]; comps = ""
          for (j = i + 2; w[j] != ""; j++) comps = comps (comps ? " " : "") w[j]
          printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n\n", uri, suite, comps
        }' "$f"
      done
    }
  )
  if [ -z "$out" ]; then
    say "no deb entry for release '$codename' found in the apt configuration to derive deb-src from"
    exit 1
  fi
  say "adding deb-src entries derived from the apt configuration ($list)"
  printf '%s\n' "$out" | "${sudo[@]}" tee "$list" >/dev/null
  "${sudo[@]}" apt-get update -qq >/dev/null
}

fetch_source() {  # source package, version -> prints the unpacked folder, or fails
  local pkg=$1 ver=$2 dir=$deps/src/$1_$2
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && apt-get source -qq --download-only "$pkg=$ver" >/dev/null 2>&1) || {
      rm -rf "$dir"
      return 1
    }
    (cd "$dir" && dpkg-source -q -x ./*.dsc src >/dev/null 2>&1) || {
      say "cannot unpack the source package $pkg $ver"
      exit 1
    }
    touch "$dir/.unpacked"
  fi
  echo "$dir/src"
}

# Each library's stamp, <prefix>/.built-<name>, holds the version built (or "wanted ->
# used" where the package server no longer had the one wanted) and the build options:
# a library stays as long as both are unchanged.
stamp_ok() {  # name, wanted version, options
  local f=$prefix/.built-$1 first
  [ -f "$f" ] || return 1
  first=$(head -n 1 "$f")
  { [ "$first" = "$2" ] || [[ "$first" == "$2 -> "* ]]; } && [ "$(tail -n +2 "$f")" = "$3" ]
}

built_version() { head -n 1 "$prefix/.built-$1" | sed 's/.* -> //'; }

write_stamp() {  # name, wanted version, version used, options...
  local name=$1 want=$2 version=$3
  shift 3
  { if [ "$version" = "$want" ]; then echo "$want"; else echo "$want -> $version"; fi
    echo "$*"; } >"$prefix/.built-$name"
}

# The libraries whose stamp does not match are fetched, one after the other; fetch
# notes each in `wanted` and its source folder, version and wanted version in src_of,
# version_of and want_of (associative arrays the caller declares).
fetch() {  # name, source package (or a folder), wanted version, options...
  local name=$1 pkg=$2 want=$3
  shift 3
  stamp_ok "$name" "$want" "$*" && return
  want_of[$name]=$want
  wanted+=("$name")
  if [ -d "$pkg" ]; then
    src_of[$name]=$pkg
    version_of[$name]=$want
    return
  fi
  # The version wanted first, then the others the package server lists, newest first:
  # it does not hold every version it lists.
  local t0=$SECONDS have cand src=""
  ensure_deb_src "$pkg"
  have=$(apt-cache showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | sort -Vru)
  for cand in $(grep -xF "$want" <<<"$have"; grep -vxF "$want" <<<"$have"); do
    if src=$(fetch_source "$pkg" "$cand"); then
      version_of[$name]=$cand
      break
    fi
    src=""
  done
  [ -n "$src" ] || { say "cannot fetch the source package $pkg from the package server"; exit 1; }
  src_of[$name]=$src
  [ "${version_of[$name]}" = "$want" ] || say "source $pkg $want is not on the package server; using ${version_of[$name]}"
  say "fetched $pkg ${version_of[$name]} in $((SECONDS - t0)) s"
}

# Installs the Debian packages of the list that are missing.
install_missing() {  # package...
  local missing=() p log
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  say "installing ${missing[*]}"
  log=$(mktemp)
  if ! { "${sudo[@]}" apt-get update -qq && \
         DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    say "apt-get install failed for: ${missing[*]}"
    exit 1
  fi
  rm -f "$log"
}
