# The environment Debian's emscripten needs, for the scripts that build and test the
# WebAssembly version. Sourced, not run.
#
# emscripten's own tools run under node and load Debian's node modules (acorn), which
# live outside node's default search path.
case ":${NODE_PATH:-}:" in
  *:/usr/share/nodejs:*) ;;
  *) export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH} ;;
esac
