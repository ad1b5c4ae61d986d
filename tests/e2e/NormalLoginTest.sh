#!/usr/bin/env bash
# The whole way from the program's list to a Remote Desktop session, for real, on loopback: a host
# whose stored settings name a shadow server on 127.0.0.1, "普通登陆" clicked in the real program on
# a display of its own, the client stand-in's password box answered, and the server's picture seen
# in FreeRDP's window. Then the same host with a wrong password: no session, and the stand-in says
# so in a message box instead of hanging.
# Usage: NormalLoginTest.sh BUILT_PROGRAM_FOLDER CORVALT_MDB
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/harness.sh"

built="$1"
mdb="$2"
user=tester
password='Loop-back 9'

# Where the program's window puts things (no window manager: the client area is the window). The
# host group is at 8,96; in it the list at 8,24 with its first row under the header, and
# "普通登陆" at 8,184, 72 x 24.
readonly FIRST_ROW_X=60 FIRST_ROW_Y=146
readonly NORMAL_LOGIN_X=52 NORMAL_LOGIN_Y=292

e2e_init
start_server_side "$user" "$password"
start_xvfb CLIENT_DISPLAY 1024x768

# A program folder of its own whose name is Chinese with a space, holding copies (the program
# folder is where the executable really is) and a database with the one host.
program="$e2e_work/程序 目录"
mkdir -p "$program/data"
cp "$built/corvalt" "$built/mstsc.exe" "$built/ads.html" "$program/"
remarks=$'screen mode id:i:1\r\ndesktopwidth:i:640\r\ndesktopheight:i:480\r\nsession bpp:i:24\r\n'
remarks+="full address:s:127.0.0.1:$SHADOW_PORT"$'\r\n'"username:s:$user"$'\r\n'
"$mdb" create "$program/data/data.mdb" >/dev/null
"$mdb" insert "$program/data/data.mdb" RD Host=127.0.0.1 "Port=$SHADOW_PORT" "Account=$user" \
    "Abstract=回环" "Remarks=$remarks" >/dev/null

home="$(make_home program-home)"
# Its own session, so that the stand-in and FreeRDP it starts are ended with it.
home_env "$home"
env -u WAYLAND_DISPLAY "${HOME_ENV[@]}" DISPLAY="$CLIENT_DISPLAY" QT_QPA_PLATFORM=xcb \
    setsid "$program/corvalt" >"$e2e_work/logs/program.log" 2>&1 &
e2e_groups+=("$!")
program_pid=$!

# Each X tool call gets a deadline of its own (windowfocus --sync waits for the focus forever).
on_client() { env DISPLAY="$CLIENT_DISPLAY" timeout 10 "$@"; }

wait_for 60 "the program's window" has_window "$CLIENT_DISPLAY" corvalt
main_window="$(find_window "$CLIENT_DISPLAY" corvalt)"

# A visible window of the client stand-in whose title is exactly `title`; with a pid, of that
# process only.
bridge_window() {
    local title="$1" pid="${2:-}" id
    local -a search=(--onlyvisible --class mstsc)
    [ -z "$pid" ] || search=(--onlyvisible --pid "$pid")
    for id in $(on_client xdotool search "${search[@]}" 2>/dev/null); do
        [ "$(on_client xdotool getwindowname "$id" 2>/dev/null)" = "$title" ] && { echo "$id"; return 0; }
    done
    return 1
}
has_bridge_window() { bridge_window "$@" >/dev/null; }
no_bridge_window() { ! bridge_window "$@" >/dev/null; }

readonly PASSWORD_BOX="输入密码 - 远程桌面连接"
readonly BRIDGE_MESSAGE="远程桌面连接"

# Presses Return in window `id` (the stand-in's boxes take it as their default button).
press_return_in() {
    on_client xdotool windowfocus --sync "$1"
    on_client xdotool key Return
}

# Selects the host, clicks "普通登陆" and answers the password box with `answer`; sets BRIDGE_PID.
login_with() {
    local answer="$1"
    kill -0 "$program_pid" 2>/dev/null || fail "the program is no longer running"
    on_client xdotool mousemove --window "$main_window" "$FIRST_ROW_X" "$FIRST_ROW_Y" click 1
    on_client xdotool mousemove --window "$main_window" "$NORMAL_LOGIN_X" "$NORMAL_LOGIN_Y" click 1
    wait_for 30 "the password box" has_bridge_window "$PASSWORD_BOX"
    local box
    box="$(bridge_window "$PASSWORD_BOX")"
    BRIDGE_PID="$(on_client xdotool getwindowpid "$box")"
    on_client xdotool windowfocus --sync "$box"
    on_client xdotool type --delay 20 -- "$answer"
    press_return_in "$box"
    wait_for 20 "the password box closing" no_bridge_window "$PASSWORD_BOX" "$BRIDGE_PID"
}

# True once the stand-in has ended; a message it shows on the way is answered.
bridge_ended() {
    kill -0 "$BRIDGE_PID" 2>/dev/null || return 0
    local message
    if message="$(bridge_window "$BRIDGE_MESSAGE" "$BRIDGE_PID")"; then
        press_return_in "$message" 2>/dev/null || true
    fi
    return 1
}

# 1. The right password: FreeRDP's window shows the server's screen.
login_with "$password"
wait_for 30 "FreeRDP's window" has_window "$CLIENT_DISPLAY" xfreerdp
session_window="$(find_window "$CLIENT_DISPLAY" xfreerdp)"
wait_for 30 "the server's picture in FreeRDP's window" \
    window_shows_known_picture "$CLIENT_DISPLAY" "$session_window"
# The per-host file holds the stored settings, byte for byte.
cmp -s "$program/data/127.0.0.1.rdp" <(printf '%s' "$remarks") ||
    fail "data/127.0.0.1.rdp is not the host's stored settings"
note "session up: the server's picture in FreeRDP's window"
# The password went over a pipe: it is in no argument or environment of the program, the stand-in
# or FreeRDP, and in no file of the program folder or the user's HOME.
for pid in $(pgrep -g "$program_pid"); do
    for what in cmdline environ; do
        ! grep -qsF -- "$password" "/proc/$pid/$what" || fail "the password is in the $what of $(cat "/proc/$pid/comm" 2>/dev/null)"
    done
done
! grep -rqsF -- "$password" "$program" "$home" || fail "the password was written to a file"

# The session's end (its window's connection cut) ends the stand-in too.
on_client xdotool windowkill "$session_window"
wait_for 30 "the stand-in ending with its session" bridge_ended

# 2. A wrong password: no session, and a message from the stand-in, which ends once it is closed.
login_with 'not the password'
wait_for 30 "a message after the wrong password" has_bridge_window "$BRIDGE_MESSAGE" "$BRIDGE_PID"
if has_window "$CLIENT_DISPLAY" xfreerdp &&
    window_shows_known_picture "$CLIENT_DISPLAY" "$(find_window "$CLIENT_DISPLAY" xfreerdp)"; then
    fail "a wrong password gave a session"
fi
press_return_in "$(bridge_window "$BRIDGE_MESSAGE" "$BRIDGE_PID")"
wait_for 30 "the stand-in ending after its message" bridge_ended
kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
note "wrong password: no session, a message, the stand-in ended"

echo "PASS"
