#!/usr/bin/env bash
# A new user's way, for real, on loopback: an empty host database, "添加主机" clicked in the real
# program, the client stand-in's window answered with a shadow server on 127.0.0.1, the session
# seen and ended, the summary box accepted, the host found in the database and in the list, and
# then "强制登陆" on it: the password box answered and FreeRDP's window showing the server's
# picture again, this time with the admin-session option on its command line.
# Usage: ImportAndForcedLoginTest.sh BUILT_PROGRAM_FOLDER CORVALT_MDB
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/harness.sh"

built="$1"
mdb="$2"
user=importer
password='Import 7-loop'

e2e_init
start_server_side "$user" "$password"
start_xvfb CLIENT_DISPLAY 1024x768

# The program folder with an empty database.
make_program_folder "$built"
program="$PROGRAM"
database="$program/data/data.mdb"
"$mdb" create "$database" >/dev/null
[ -z "$("$mdb" export "$database" RD)" ] || fail "the new database is not empty"
start_program
program_pid="$PROGRAM_PID"
home="$PROGRAM_HOME"

readonly SUMMARY_BOX="请输入摘要"

# True once the stand-in `BRIDGE_PID` has ended; a message it shows on the way fails the test.
bridge_ended() {
    kill -0 "$BRIDGE_PID" 2>/dev/null || return 0
    ! has_titled_window mstsc "$CONNECT_WINDOW" "$BRIDGE_PID" || fail "the stand-in showed a message"
    return 1
}

# The session's end (its window's connection cut) ends the stand-in too.
end_session() {
    on_client xdotool windowkill "$SESSION_WINDOW"
    wait_for 30 "the stand-in ending with its session" bridge_ended
}

# 1. "添加主机": the stand-in's own window, answered; a real session.
click_in_main "$ADD_HOST_X" "$ADD_HOST_Y"
wait_for 30 "the stand-in's window" has_titled_window mstsc "$CONNECT_WINDOW"
connect_window="$(titled_window mstsc "$CONNECT_WINDOW")"
BRIDGE_PID="$(on_client xdotool getwindowpid "$connect_window")"
focus "$connect_window"
# The computer field has the focus; Tab goes to the user name, then to the password.
on_client xdotool type --delay 20 -- "127.0.0.1:$SHADOW_PORT"
on_client xdotool key Tab
on_client xdotool type --delay 20 -- "$user"
on_client xdotool key Tab
on_client xdotool type --delay 20 -- "$password"
on_client xdotool key Return
wait_for 20 "the stand-in's window closing" no_titled_window mstsc "$CONNECT_WINDOW" "$BRIDGE_PID"
expect_session
note "import: session up"
# The summary box waits for the client to end.
! has_titled_window corvalt "$SUMMARY_BOX" || fail "the summary box came while the client still ran"
end_session

# 2. The summary box, accepted as it is offered.
wait_for 30 "the summary box" has_titled_window corvalt "$SUMMARY_BOX"
summary_box="$(titled_window corvalt "$SUMMARY_BOX")"
focus "$summary_box"
on_client xdotool key Return
wait_for 20 "the summary box closing" no_titled_window corvalt "$SUMMARY_BOX"

rows="$("$mdb" export "$database" RD)"
note "stored: $rows"
[ "$(grep -c . <<<"$rows")" -eq 1 ] || fail "not exactly one host stored: $rows"
for field in '"Host":"127.0.0.1"' "\"Port\":\"$SHADOW_PORT\"" "\"Account\":\"$user\"" '"Abstract":"XXX服务器"'; do
    grep -qF -- "$field" <<<"$rows" || fail "the stored host lacks $field"
done
! grep -qF -- "$password" <<<"$rows" || fail "the password was stored"
! grep -rqsF -- "$password" "$program" "$home" || fail "the password was written to a file"

# 3. "强制登陆" on the new host: the password box, then a session on the admin session.
click_in_main "$FIRST_ROW_X" "$FIRST_ROW_Y"
click_in_main "$FORCED_LOGIN_X" "$FORCED_LOGIN_Y"
answer_password_box "$password"
expect_session
freerdp_pid="$(on_client xdotool getwindowpid "$SESSION_WINDOW")"
freerdp_args="$(tr '\0' '\n' <"/proc/$freerdp_pid/cmdline")" || fail "FreeRDP's command line"
note "FreeRDP: $(tr '\n' ' ' <<<"$freerdp_args")"
grep -qx -- /admin <<<"$freerdp_args" || fail "FreeRDP runs without /admin"
note "forced login: session up with /admin"
end_session
kill -0 "$program_pid" 2>/dev/null || fail "the program ended"

echo "PASS"
