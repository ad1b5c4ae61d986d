# Sourced by the tests that run the real program on X: a work folder and an Xvfb display of the
# test's own (a local socket only), both gone when the test's shell exits, with the program whose
# pid the test keeps in `pid`. Sets `work`, `pid` (empty) and `fail`, and exports DISPLAY.
# Usage: source own-display.sh WIDTHxHEIGHT
# In a sanitizer build: the one leak of the xcb platform's D-Bus library is not the program's.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")/../settings" && pwd)/xcb.lsan-suppressions"

work="$(mktemp -d)"
pid=""
own_display_xvfb=""
own_display_cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  [ -n "$own_display_xvfb" ] && kill "$own_display_xvfb" 2>/dev/null
  rm -rf "$work"
}
trap own_display_cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
own_display_xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$work/display")"
exec 3>&-
