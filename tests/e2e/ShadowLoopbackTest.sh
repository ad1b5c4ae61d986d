#!/usr/bin/env bash
# The end-to-end harness on its own, with FreeRDP's client run directly: the right password shows
# the server's picture in the client window; a wrong one is refused (so the server really checks,
# and the program's test of a wrong password means something).
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/harness.sh"

user=tester
password='Loop-back 9'

e2e_init
start_server_side "$user" "$password"
start_xvfb CLIENT_DISPLAY 800x600
home_env "$(make_home client-home)"

# Runs xfreerdp on the client display with `password` on standard input, as the bridge hands it over.
run_client() {
    printf '%s\n' "$2" |
        env -i PATH="$PATH" "${HOME_ENV[@]}" DISPLAY="$CLIENT_DISPLAY" \
            timeout 30 xfreerdp "/v:127.0.0.1:$SHADOW_PORT" "/u:$user" /from-stdin /cert:tofu \
            >>"$e2e_work/logs/xfreerdp-$1.log" 2>&1
}

# 1. Wrong password: the client ends by itself, non-zero, and never shows the picture.
run_client wrong 'not the password' &
client=$!
e2e_pids+=("$client")
status=0
wait "$client" || status=$?
[ "$status" -ne 0 ] || fail "a wrong password was accepted"
[ "$status" -ne 124 ] || fail "the client hung on a wrong password"
note "wrong password: xfreerdp exit code $status"

# 2. Right password: the client window shows the server's display.
run_client right "$password" &
client=$!
e2e_pids+=("$client")
wait_for 30 "the client window" has_window "$CLIENT_DISPLAY" xfreerdp
window="$(find_window "$CLIENT_DISPLAY" xfreerdp)"
wait_for 30 "the server's picture in the client window" window_shows_known_picture "$CLIENT_DISPLAY" "$window"
kill -0 "$client" 2>/dev/null || fail "the client ended while connected"

echo "PASS"
