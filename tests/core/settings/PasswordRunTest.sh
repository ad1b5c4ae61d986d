#!/usr/bin/env bash
# The real program under Xvfb, driven with xdotool like a user: a new user sets a password in
# "系统设置" and confirms with Enter; "set.ini" then holds a hash, not the password. The next start
# asks for it before the main window shows: a wrong letter case ends the program with exit code 0
# before the database is looked at; the right one opens the window. A password stored in the clear
# by an older version opens the program and is stored hashed from then on. A "set.ini" saved as
# UTF-16LE with a byte-order mark still asks, and "确定" keeps its password and its encoding. A
# "set.ini" that cannot be read (a FIFO) ends the program with a message, never opens it. A program
# folder named in characters the program's code page lacks works as any other.
# Usage: PasswordRunTest.sh BUILT_PROGRAM_FOLDER
set -euo pipefail
built="$1"
# A display of our own.
source "$(dirname "${BASH_SOURCE[0]}")/../../support/own-display.sh" 1024x768

program="$work/程序 目录"
home="$work/home"
mkdir -p "$program/data" "$home" "$work/runtime"
chmod 700 "$work/runtime"
cp "$built/corvalt" "$built/ads.html" "$program/"
ini="$program/data/set.ini"
secret='Tr1al-pw'  # typed by xdotool: keep it ASCII

start() {
  env -u WAYLAND_DISPLAY -u XDG_DOCUMENTS_DIR HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$work/runtime" \
    QT_QPA_PLATFORM=xcb "$program/corvalt" >>"$work/program.log" 2>&1 &
  pid=$!
}

# Every wait has a deadline that only a hang misses.
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true; }
# The main window's title carries the version; the program's boxes show its name alone.
main_title='^Corvalt终端服务管理器[0-9.]+$'
wait_visible() {
  for _ in $(seq 300); do
    w="$(visible "$1")"
    [ -n "$w" ] && { echo "$w"; return 0; }
    kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for \"$1\""
    sleep 0.1
  done
  fail "no window \"$1\" after 30 s"
}
focused() { xdotool getwindowfocus 2>/dev/null || true; }
# Waits until the keyboard focus is on a window of the program other than those given (a box has
# opened or closed).
wait_focus_off() {
  for _ in $(seq 300); do
    f="$(focused)"
    if [ -n "$f" ] && xprop -id "$f" WM_CLASS 2>/dev/null | grep -q '"corvalt"'; then
      other=1
      for w in "$@"; do [ "$f" = "$w" ] && other=0; done
      [ "$other" -eq 1 ] && { echo "$f"; return 0; }
    fi
    sleep 0.1
  done
  fail "the focus did not move"
}
answer() {  # types into the box that has the focus and confirms it
  xdotool type --delay 30 "$1"
  xdotool key Return
}
wait_end() {
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end ($1)"
  status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" -eq 0 ] || fail "exit code $status ($1)"
}
close_with_sigterm() {  # the platform's close command
  kill -TERM "$pid"
  wait_end "$1"
}
# Past the gate the start-up goes on and writes the carried database; then the program is closed.
started_up_then_close() {
  for _ in $(seq 100); do [ -e "$program/data/data.mdb" ] && break; sleep 0.1; done
  [ -e "$program/data/data.mdb" ] || fail "no start-up $1"
  close_with_sigterm "$1"
}
stored() { sed -n 's/^Password=\(.*\)\r$/\1/p' "$ini"; }

# 1. A new user sets the password and presses Enter in the settings window.
start
main="$(wait_visible "$main_title")"
xdotool mousemove --window "$main" 340 292 click 1  # "系统设置"
settings="$(wait_visible '系统设置')"
xdotool mousemove --window "$settings" 78 88 click 1  # "启用程序密码"
first="$(wait_focus_off "$main" "$settings")"
answer "$secret"
wait_focus_off "$main" "$settings" "$first" >/dev/null
answer "$secret"
[ "$(wait_focus_off "$main")" = "$settings" ] || fail "the settings window did not get the focus back"
xdotool key Return  # Enter is "确定"
for _ in $(seq 100); do [ -z "$(visible '系统设置')" ] && break; sleep 0.1; done
[ -z "$(visible '系统设置')" ] || fail "Enter did not close the settings window"
case "$(stored)" in
  '$argon2id$'*) ;;
  *) fail "\"Password\" is not an Argon2id hash" ;;
esac
grep -q "$secret" "$ini" && fail "set.ini holds the password in readable form"
# No set.ini before: both boxes opened off, as the program acts on them.
grep -q $'^Console=0\r$' "$ini" || fail "Enter did not write the flags"
close_with_sigterm "first run"

# 2. A wrong letter case: "密码错误", exit code 0, the main window never shown, no database written.
rm -f "$program/data/data.mdb"
start
gate="$(wait_visible '请输入密码')"
[ -z "$(visible "$main_title")" ] || fail "the main window shows before the gate"
answer "tR1AL-PW"
wait_focus_off "$gate" >/dev/null  # the message box
xdotool key Return
wait_end "wrong password"
[ ! -e "$program/data/data.mdb" ] || fail "the start-up went past a refused gate"

# 3. The right password opens the program.
start
wait_visible '请输入密码' >/dev/null
answer "$secret"
wait_visible "$main_title" >/dev/null
started_up_then_close "after the right password"

# 4. A password stored in the clear by an older version: accepted, then stored hashed.
printf '[config]\r\nPassword=%s\r\nConsole=0\r\n' "$secret" >"$ini"
start
wait_visible '请输入密码' >/dev/null
answer "$secret"
wait_visible "$main_title" >/dev/null
case "$(stored)" in
  '$argon2id$'*) ;;
  *) fail "the older password was not replaced by its hash" ;;
esac
grep -q "$secret" "$ini" && fail "set.ini still holds the password in readable form"
grep -q $'^Console=0\r$' "$ini" || fail "the rest of set.ini changed"
close_with_sigterm "older file"

# 5. The same password in a UTF-16LE file with a byte-order mark, as a Windows editor saves it: the
# gate asks, and "确定" in "系统设置" keeps the password and the file's encoding.
hash="$(stored)"
{ printf '\xff\xfe'; printf '[config]\r\nPassword=%s\r\nConsole=1\r\n' "$hash" | iconv -f ASCII -t UTF-16LE; } >"$ini"
start
wait_visible '请输入密码' >/dev/null
answer "$secret"
main="$(wait_visible "$main_title")"
xdotool mousemove --window "$main" 340 292 click 1  # "系统设置"
settings="$(wait_visible '系统设置')"
[ "$(wait_focus_off "$main")" = "$settings" ] || fail "the settings window did not get the focus"
xdotool key Return  # "确定"
for _ in $(seq 100); do [ -z "$(visible '系统设置')" ] && break; sleep 0.1; done
[ -z "$(visible '系统设置')" ] || fail "Enter did not close the settings window"
[ "$(head -c 2 "$ini" | od -An -tx1 | tr -d ' ')" = "fffe" ] || fail "set.ini lost its byte-order mark"
iconv -f UTF-16 -t ASCII "$ini" | grep -qF "Password=$hash" || fail "\"确定\" removed the password of a UTF-16LE file"
close_with_sigterm "UTF-16LE file"

# 6. A FIFO as set.ini: no gate, no main window, a message and exit code 0; never a hang.
rm -f "$ini" "$program/data/data.mdb"
mkfifo "$ini"
start
wait_focus_off >/dev/null  # the message box
[ -z "$(visible "$main_title")" ] || fail "the main window shows with an unreadable set.ini"
[ -z "$(visible '请输入密码')" ] || fail "the gate asked against an unreadable set.ini"
xdotool key Return
wait_end "unreadable set.ini"
[ ! -e "$program/data/data.mdb" ] || fail "the start-up went past an unreadable set.ini"
[ -p "$ini" ] || fail "set.ini was replaced"

# 7. A program folder named in characters the program's code page lacks (letters, an emoji): its
# set.ini is found there, so the gate asks, and the right password opens the program.
rm -f "$ini"
program="$work/程序 Björn😀"
mkdir -p "$program/data"
cp "$built/corvalt" "$built/ads.html" "$program/"
printf '[config]\r\nPassword=%s\r\n' "$hash" >"$program/data/set.ini"
start
wait_visible '请输入密码' >/dev/null
answer "$secret"
wait_visible "$main_title" >/dev/null
started_up_then_close "from a folder of any name"

echo "PASS"
