#!/usr/bin/env bash
# The real Windows program at 100, 125, 150 and 200 % (the prefix's LogPixels 96, 120, 144, 192):
# at each, the main window, "系统设置", the input box it opens for a password and "关于" show every
# caption whole, keep every control inside its parent and overlap none (the driver's `fits`); the
# main window also larger, maximised and asked to be smaller than designed. A screenshot of each
# window at each scale is left in SCREENSHOT_FOLDER as scale-DPI-WINDOW.png. Last, at 100 %, the same under a high-contrast
# colour scheme (white on black), as scale-contrast-WINDOW.png: every text drawn in the scheme's
# colours, nothing black on black, the change link included (scale-contrast-settings-link.png).
#
# Runs inside a network namespace of its own (it makes one when it is not alone in one yet), with
# its own Xvfb display and its own throwaway Wine prefix.
# Usage: ScaleRunTest.sh PROGRAM_FOLDER DRIVER.exe SCREENSHOT_FOLDER
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ -z "${CORVALT_IN_NAMESPACE:-}" ]; then
  exec env CORVALT_IN_NAMESPACE=1 unshare -n bash "$0" "$@"
fi
built="$1" driver="$2" shots="$3"

source "$here/own-wine.sh"

ip link set lo up
xvfb_start Xvfb 1600x1200 "$work/xvfb.log" || { echo "FAIL: $XVFB_ERROR"; exit 1; }
export DISPLAY="$XVFB_DISPLAY"

"$here/../../../scripts/wine-run.sh" "$WINEPREFIX" cmd /c exit
program="$work/program"
mkdir -p "$program/data" "$shots"
cp "$built/corvalt.exe" "$built/corvalt-mdb.exe" "$built"/*.dll "$built/ads.html" "$program/"
title="Corvalt终端服务管理器1.00"

drive() { wine "$driver" "$@" || fail "driver $* (at $dpi DPI, exit code $?)"; }
shot() { import -display "$DISPLAY" -window root "$shots/scale-$shot_name-$1.png"; }
# The whole layout check's findings go to the log, the faults with them.
fits() {
  echo "== $1 at $dpi DPI"
  wine "$driver" fits "$1" | tr -d '\r' || fail "the layout of $1 at $dpi DPI"
}

# The colours of the high-contrast black scheme, as the system keeps them, and no visual style, as
# Windows draws under such a scheme (Wine's own style would paint over the colours).
high_contrast() {
  local key='HKCU\Control Panel\Colors' name value
  wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' /v ThemeActive /t REG_SZ /d 0 /f \
    >/dev/null
  while read -r name value; do
    wine reg add "$key" /v "$name" /t REG_SZ /d "$value" /f >/dev/null
  done <<'COLOURS'
Window 0 0 0
WindowText 255 255 255
ButtonFace 0 0 0
ButtonText 255 255 255
ButtonShadow 128 128 128
ButtonHilight 255 255 255
Background 0 0 0
Menu 0 0 0
MenuText 255 255 255
Hilight 26 235 255
HilightText 0 0 0
GrayText 63 242 63
HotTrackingColor 255 255 0
COLOURS
}

# Pixels of exactly `colour` in a screenshot.
pixels() { convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:round(mean*w*h)]' info:; }

# The change link under the high-contrast scheme: in the scheme's link colour (its hot-tracking
# yellow), not the red of a standard scheme. A password shows the link; this is the last start, so
# no later one meets its gate.
link_in_scheme() {
  drive click "$title" 系统设置
  drive wait 系统设置
  drive click 系统设置 启用程序密码
  drive input 请输入该软件使用密码 芝麻开门
  drive input 请再次输入该软件使用密码 芝麻开门
  drive gone 请再次输入该软件使用密码
  drive click 系统设置 确定
  drive gone 系统设置
  drive click "$title" 系统设置
  drive wait 系统设置
  fits 系统设置
  shot settings-link
  local shown="$shots/scale-$shot_name-settings-link.png"
  [ "$(pixels "$shown" 'rgb(255,255,0)')" -gt 0 ] || fail "the change link is not in the scheme's link colour"
  [ "$(pixels "$shown" 'rgb(255,0,0)')" -eq 0 ] || fail "the change link is red under the high-contrast scheme"
  drive click 系统设置 取消
  drive gone 系统设置
}

# The main window larger and maximised: the list takes what the client area gains, nothing is cut
# or overlaps; asked to be smaller than designed, it stays at its designed size.
sizes() { wine "$driver" sizes "$title" | tr -d '\r'; }
grows() {
  local designed now client list gained
  designed="$(sizes)"
  read -r client list <<<"$designed"
  drive resize "$title" $((dpi * 8)) $((dpi * 6))
  for _ in $(seq 100); do [ "$(sizes)" != "$designed" ] && break; sleep 0.1; done
  now="$(sizes)"
  # What the client area gained less what the list gained, across and down.
  slack() {
    local grown_client grown_list
    read -r grown_client grown_list <<<"$1"
    echo $(( (${grown_client%x*} - ${client%x*}) - (${grown_list%x*} - ${list%x*}) )) \
      $(( (${grown_client#*x} - ${client#*x}) - (${grown_list#*x} - ${list#*x}) ))
  }
  [ "${now%%x*}" -gt "${client%x*}" ] || fail "the main window did not grow at $dpi DPI: $now"
  for gained in $(slack "$now"); do
    [ "${gained#-}" -le 2 ] || fail "the list did not take the room at $dpi DPI: $designed, then $now"
  done
  fits "$title"
  shot main-larger
  drive maximize "$title"
  for _ in $(seq 100); do [ "$(sizes)" != "$now" ] && break; sleep 0.1; done
  fits "$title"
  shot main-maximised
  drive restore "$title"
  drive resize "$title" 100 100
  for _ in $(seq 100); do [ "$(sizes)" = "$designed" ] && break; sleep 0.1; done
  [ "$(sizes)" = "$designed" ] || fail "smaller than designed at $dpi DPI: $(sizes), designed $designed"
  fits "$title"
}

for dpi in 96 120 144 192 contrast; do
  if [ "$dpi" = contrast ]; then
    high_contrast
    dpi=96 shot_name=contrast
  else
    shot_name="$dpi"
  fi
  # Both places the system's DPI is kept; a program reads it when it starts, so nothing of the
  # previous scale is left running.
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
  wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels \
    /t REG_DWORD /d "$dpi" /f >/dev/null
  wineserver -k 2>/dev/null || true
  wineserver --wait 2>/dev/null || true

  wine "$program/corvalt.exe" &
  program_pid=$!
  drive wait "$title"
  shown="$(wine "$driver" dpi "$title" | tr -d '\r')"
  [ "$shown" = "$dpi" ] || fail "the main window is at $shown DPI, not $dpi"
  fits "$title"
  shot main
  grows


  drive click "$title" 系统设置
  drive wait 系统设置
  fits 系统设置
  shot settings
  # Enabling a password asks in an input box without a title of its own: it shows the program's name.
  drive click 系统设置 启用程序密码
  drive wait Corvalt终端服务管理器
  fits Corvalt终端服务管理器
  shot input
  drive cancel 请输入该软件使用密码
  drive gone 请输入该软件使用密码
  drive click 系统设置 取消
  drive gone 系统设置
  if [ "$shot_name" = contrast ]; then link_in_scheme; fi

  drive click "$title" 关于软件
  drive wait 关于
  fits 关于
  shot about
  drive click 关于 关闭
  drive gone 关于

  drive close "$title"
  status=0
  wait "$program_pid" || status=$?
  program_pid=""
  [ "$status" -eq 0 ] || fail "exit code $status at $dpi DPI"
done
echo "PASS"
