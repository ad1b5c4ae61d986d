#!/usr/bin/env bash
# Builds the program and starts it from the build's program folder. On a machine without a
# display it runs the program under Xvfb instead, saves a screenshot of the main window, prints
# the screenshot's path and closes the program again.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVALT_BUILD_DIR:-$root/build}"
# The Windows program instead: cross-built, run under Wine.
if [ "${1:-}" = "--windows" ]; then exec bash "$root/scripts/build-windows.sh" x86_64 --run; fi

headless=1
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then headless=0; fi
# Only what the program needs (and Xvfb without a display); nothing when it is all there.
groups=(program)
[ "$headless" -eq 0 ] || groups+=(display)
bash "$root/scripts/install-deps.sh" "${groups[@]}"

# The tests where GoogleTest is installed: the test command shares this build folder.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALT_TESTS=AUTO >/dev/null
cmake --build "$build" --target corvalt corvalt-rdp-bridge corvalt-mdb -j"${CORVALT_JOBS:-2}"

program="$build/program"
data="$program/data"
tool="$build/tools/mdb/corvalt-mdb"
mkdir -p "$data"

# A first run gets a sample database made by our own tool; it lists loopback hosts only, since
# the program pings every host it lists.
if [ -z "$(ls -A "$data")" ]; then
  echo "Empty data folder: writing a sample $data/data.mdb"
  "$tool" create "$data/data.mdb"
  rdp() { printf 'screen mode id:i:1\r\nfull address:s:%s\r\nusername:s:%s\r\n' "$1" "$2"; }
  "$tool" insert "$data/data.mdb" RD Host=127.0.0.1 Port=3389 Account=admin Abstract=本机测试 \
    "Remarks=$(rdp 127.0.0.1 admin)" >/dev/null
  "$tool" insert "$data/data.mdb" RD Host=::1 Port=3389 Account=operator Abstract=本机IPv6 \
    "Remarks=$(rdp ::1 operator)" >/dev/null
  "$tool" insert "$data/data.mdb" RD Host=localhost Port=3390 Account=测试用户 Abstract=第二个端口 \
    "Remarks=$(rdp localhost:3390 测试用户)" >/dev/null
fi

if [ "$headless" -eq 0 ]; then
  exec "$program/corvalt"
fi

echo "No display on this machine: running the program under Xvfb and taking a screenshot."

source "$root/scripts/lib/xvfb.sh"
work="$(mktemp -d)"
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT

if ! xvfb_start Xvfb 640x480 "$work/xvfb.log"; then
  echo "$XVFB_ERROR" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
display="$XVFB_DISPLAY"
echo "Xvfb on display $display"

DISPLAY="$display" QT_QPA_PLATFORM=xcb "$program/corvalt" &
program_pid=$!

# The main window is the program's 462 x 348 top-level window.
window=""
for _ in $(seq 200); do
  window="$(DISPLAY="$display" xwininfo -root -tree 2>/dev/null |
            awk '/\("corvalt" / && / 462x348\+/ { print $1; exit }')"
  [ -n "$window" ] && break
  kill -0 "$program_pid" 2>/dev/null || { echo "the program ended before its window appeared" >&2; exit 1; }
  sleep 0.1
done
[ -n "$window" ] || { echo "no main window after 20 s" >&2; exit 1; }
sleep 3  # let the first paint, the banner's page and the first ping sweep land

mkdir -p "$build/screenshots"
shot="$build/screenshots/main-window.png"
DISPLAY="$display" import -window "$window" "$shot"
echo "Screenshot of the main window: $shot"

# SIGTERM closes the program the way the window's close box does.
kill -TERM "$program_pid"
status=0
wait "$program_pid" || status=$?
program_pid=""
echo "The program closed with exit code $status"
exit "$status"
