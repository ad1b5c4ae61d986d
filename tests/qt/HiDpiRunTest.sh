#!/usr/bin/env bash
# The real program on an X display of its own at QT_SCALE_FACTOR 1.5 and 2: the main window, then
# "系统设置" and "关于软件" opened and closed with their buttons, clicked where the user sees them.
# Each window is as many screen pixels as its logical size times the factor; a screenshot of each
# is left in SCREENSHOT_FOLDER (hidpi-2x-main.png, hidpi-1.5x-settings.png and so on).
# Usage: HiDpiRunTest.sh BUILT_PROGRAM_FOLDER SCREENSHOT_FOLDER
set -euo pipefail
built="$1"
shots="$2"
# A display of our own, large enough for the main window at 2.
source "$(dirname "${BASH_SOURCE[0]}")/../support/own-display.sh" 1600x1200
mkdir -p "$shots"

# Every wait has a deadline that only a hang misses.
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true; }
wait_visible() {
  for _ in $(seq 300); do
    w="$(visible "$1")"
    [ -n "$w" ] && { echo "$w"; return 0; }
    kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for \"$1\""
    sleep 0.1
  done
  fail "no window \"$1\" after 30 s"
}
wait_gone() {
  for _ in $(seq 300); do [ -z "$(visible "$1")" ] && return 0; sleep 0.1; done
  fail "the window \"$1\" is still open"
}
# A point given in the window's logical pixels, in screen pixels.
device() { awk -v f="$factor" -v v="$1" 'BEGIN { printf "%d", v * f + 0.5 }'; }
click() { xdotool mousemove --window "$1" "$(device "$2")" "$(device "$3")" click 1; }
# The window's size on the screen is its logical one times the factor; its picture is saved.
check_window() {
  local window="$1" name="$2" width="$3" height="$4"
  local want
  want="$(device "$width")x$(device "$height")"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [ "${WIDTH}x${HEIGHT}" = "$want" ] || fail "$name at $factor: ${WIDTH}x${HEIGHT} screen pixels, not $want"
  sleep 0.5  # the picture only: let the window finish painting
  import -window "$window" "$shots/hidpi-${factor}x-$name.png"
}

for factor in 1.5 2; do
  program="$work/$factor/程序 目录"
  home="$work/$factor/home"
  mkdir -p "$program/data" "$home" "$work/$factor/runtime"
  chmod 700 "$work/$factor/runtime"
  cp "$built/corvalt" "$built/ads.html" "$program/"
  env -u WAYLAND_DISPLAY -u XDG_DOCUMENTS_DIR -u QT_SCREEN_SCALE_FACTORS -u QT_AUTO_SCREEN_SCALE_FACTOR \
    -u QT_ENABLE_HIGHDPI_SCALING -u QT_FONT_DPI HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$work/$factor/runtime" \
    QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$factor" "$program/corvalt" >>"$work/program.log" 2>&1 &
  pid=$!

  main="$(wait_visible '^Corvalt')"
  check_window "$main" main 462 348

  click "$main" 340 292  # "系统设置"
  settings="$(wait_visible '^系统设置$')"
  check_window "$settings" settings 361 177
  click "$settings" 296 140  # "取消"
  wait_gone '^系统设置$'

  click "$main" 412 292  # "关于软件"
  about="$(wait_visible '^关于$')"
  check_window "$about" about 374 151
  click "$about" 320 112  # "关闭"
  wait_gone '^关于$'

  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" -eq 0 ] || fail "exit code $status after SIGTERM at $factor"
done

echo "PASS"
