# Sourced by the tests that run the real program on X: a work folder and an Xvfb display of the
# test's own (a local socket only), both gone when the test's shell exits, with the program whose
# pid the test keeps in `pid`. Sets `work`, `pid` (empty) and `fail`, and exports DISPLAY.
# Usage: source own-display.sh WIDTHxHEIGHT
# In a sanitizer build: the one leak of the xcb platform's D-Bus library is not the program's.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/xcb.lsan-suppressions"
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/xvfb.sh"

work="$(mktemp -d)"
pid=""
own_display_cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  xvfb_stop
  rm -rf "$work"
}
trap own_display_cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

xvfb_start Xvfb "$1" "$work/xvfb.log" -noreset || fail "$XVFB_ERROR"
export DISPLAY="$XVFB_DISPLAY"
