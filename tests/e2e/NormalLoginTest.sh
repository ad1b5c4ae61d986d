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

e2e_init
start_server_side "$user" "$password"
start_xvfb CLIENT_DISPLAY 1024x768

# The program folder with a database holding the one host.
make_program_folder "$built"
program="$PROGRAM"
remarks=$'screen mode id:i:1\r\ndesktopwidth:i:640\r\ndesktopheight:i:480\r\nsession bpp:i:24\r\n'
remarks+="full address:s:127.0.0.1:$SHADOW_PORT"$'\r\n'"username:s:$user"$'\r\n'
"$mdb" create "$program/data/data.mdb" >/dev/null
"$mdb" insert "$program/data/data.mdb" RD Host=127.0.0.1 "Port=$SHADOW_PORT" "Account=$user" \
    "Abstract=回环" "Remarks=$remarks" >/dev/null
start_program
program_pid="$PROGRAM_PID"
home="$PROGRAM_HOME"

# Presses Return in window `id` (the stand-in's boxes take it as their default button).
press_return_in() {
    focus "$1"
    on_client xdotool key Return
}

# Selects the host, clicks "普通登陆" and answers the password box with `answer`; sets BRIDGE_PID.
login_with() {
    click_in_main "$FIRST_ROW_X" "$FIRST_ROW_Y"
    click_in_main "$NORMAL_LOGIN_X" "$NORMAL_LOGIN_Y"
    answer_password_box "$1"
}

# True once the stand-in has ended; a message it shows on the way is answered.
bridge_ended() {
    kill -0 "$BRIDGE_PID" 2>/dev/null || return 0
    local message
    if message="$(titled_window mstsc "$CONNECT_WINDOW" "$BRIDGE_PID")"; then
        press_return_in "$message" 2>/dev/null || true
    fi
    return 1
}

# 1. The right password: FreeRDP's window shows the server's screen.
login_with "$password"
expect_session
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
on_client xdotool windowkill "$SESSION_WINDOW"
wait_for 30 "the stand-in ending with its session" bridge_ended

# 2. A wrong password: no session, and a message from the stand-in, which ends once it is closed.
login_with 'not the password'
wait_for 30 "a message after the wrong password" has_titled_window mstsc "$CONNECT_WINDOW" "$BRIDGE_PID"
if has_window "$CLIENT_DISPLAY" xfreerdp &&
    window_shows_known_picture "$CLIENT_DISPLAY" "$(find_window "$CLIENT_DISPLAY" xfreerdp)"; then
    fail "a wrong password gave a session"
fi
press_return_in "$(titled_window mstsc "$CONNECT_WINDOW" "$BRIDGE_PID")"
wait_for 30 "the stand-in ending after its message" bridge_ended
kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
note "wrong password: no session, a message, the stand-in ended"

echo "PASS"
