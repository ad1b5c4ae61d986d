# Sourced by the end-to-end tests: a Remote Desktop shadow server on 127.0.0.1 sharing one Xvfb
# display that shows a known colour, a second Xvfb display for the client, and the tools to find
# windows and read pixels there. Everything started here is ended, and every file removed, when the
# test's shell exits for any reason. Every wait has a deadline that only a hang misses.
#
# Needs: Xvfb (xvfb), xdpyinfo (x11-utils), display/import (imagemagick), freerdp-shadow-cli
# (freerdp2-shadow-x11), xfreerdp (freerdp2-x11), winpr-hash (winpr-utils), xdotool, ss (iproute2),
# pgrep (procps). The project's dependency script installs them; a missing one fails the test.

set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/xvfb.sh"

# A colour nothing else on the client's screen shows (Xvfb is black, FreeRDP's blank window too).
readonly KNOWN_RGB=(51 102 204)
readonly KNOWN_COLOUR="#3366cc"
# The codec on the wire is lossy: measured 49,102,200 for 51,102,204.
readonly PIXEL_TOLERANCE=24

e2e_work=""
e2e_pids=()    # killed at exit
e2e_groups=()  # process groups killed at exit (a program and whatever it started)

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "-- $*" >&2; }

e2e_cleanup() {
    local status=$?
    local p
    if [ "$status" -ne 0 ] && [ -n "${E2E_KEEP:-}" ]; then
        local d
        for d in "${SERVER_DISPLAY:-}" "${CLIENT_DISPLAY:-}"; do
            if [ -n "$d" ]; then
                DISPLAY="$d" timeout 10 import -window root "$e2e_work/logs/screen${d/:/-}.png" 2>/dev/null || true
            fi
        done
    fi
    for p in "${e2e_groups[@]}"; do kill -TERM -- "-$p" 2>/dev/null || true; done
    for p in "${e2e_pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
    # Give them a moment to go, then make sure.
    for _ in $(seq 30); do
        local alive=0
        for p in "${e2e_groups[@]}"; do kill -0 -- "-$p" 2>/dev/null && alive=1; done
        for p in "${e2e_pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
        [ "$alive" -eq 0 ] && break
        sleep 0.1
    done
    for p in "${e2e_groups[@]}"; do kill -KILL -- "-$p" 2>/dev/null || true; done
    for p in "${e2e_pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
    xvfb_stop
    wait 2>/dev/null || true
    if [ "$status" -ne 0 ] && [ -n "$e2e_work" ] && [ -d "$e2e_work/logs" ]; then
        # By hand: E2E_KEEP=DIR keeps the logs and a picture of each display of a failed run.
        if [ -n "${E2E_KEEP:-}" ]; then
            { mkdir -p "$E2E_KEEP" && cp -r "$e2e_work/logs/." "$E2E_KEEP/"; } || true
        fi
        local log
        for log in "$e2e_work"/logs/*.log; do
            [ -f "$log" ] || continue
            echo "==== ${log##*/} (last lines)" >&2
            tail -n 25 "$log" >&2 || true
        done
    fi
    [ -n "$e2e_work" ] && rm -rf "$e2e_work"
    exit "$status"
}

# Makes the test's temporary folder and arms the cleanup. No display of the caller's leaks in.
e2e_init() {
    local tool
    for tool in Xvfb xdpyinfo display import freerdp-shadow-cli xfreerdp winpr-hash xdotool ss pgrep setsid; do
        command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
    done
    e2e_work="$(mktemp -d "${TMPDIR:-/tmp}/corvalt-e2e.XXXXXX")"
    mkdir -p "$e2e_work/logs"
    trap e2e_cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    unset DISPLAY WAYLAND_DISPLAY XAUTHORITY
}

# Runs `command...` every 0.1 s until it succeeds; fails the test once `seconds` have passed.
wait_for() {
    local seconds="$1" what="$2"; shift 2
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$what: not within ${seconds} s"
        sleep 0.1
    done
}

# A fresh HOME with its XDG folders, for one process under test.
make_home() {
    local home="$e2e_work/$1"
    mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/Documents"
    chmod 700 "$home"
    echo "$home"
}

# Sets HOME_ENV to the environment assignments that give a process `home` and nothing of the
# caller's.
home_env() {
    local home="$1"
    HOME_ENV=("HOME=$home" "XDG_CONFIG_HOME=$home/.config" "XDG_DATA_HOME=$home/.local/share"
        "XDG_CACHE_HOME=$home/.cache" "XDG_DOCUMENTS_DIR=$home/Documents" "XDG_RUNTIME_DIR=$home")
}

# Starts an Xvfb of WxH and sets the variable named $1 to its display (":N"). Xvfb picks the first
# free number itself and holds its lock, so parallel tests never share a display.
start_xvfb() {
    local var="$1" size="$2"
    xvfb_start "Xvfb $var" "$size" "$e2e_work/logs/xvfb-$var.log" -noreset || fail "$XVFB_ERROR"
    printf -v "$var" '%s' "$XVFB_DISPLAY"
}

# The screen of `display` becomes the known colour.
paint_known_picture() {
    local display="$1"
    # display(1) sets the root background and exits non-zero in this mode; the pixel tells.
    DISPLAY="$display" timeout 10 display -size 64x64 -window root "xc:$KNOWN_COLOUR" >/dev/null 2>&1 || true
    pixel_matches "$display" root 10 10 || fail "the server's display does not show the known colour"
}

# Prints "R G B" (0-255) of pixel x,y of window `win` ("root" or an id) on `display`.
pixel_of() {
    local display="$1" win="$2" x="$3" y="$4"
    DISPLAY="$display" timeout 10 import -window "$win" -crop "1x1+$x+$y" -depth 8 txt:- 2>/dev/null |
        sed -n 's/^0,0: *(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' | tr -d . | head -n1
}

# True when pixel x,y of `win` is the known colour, within the codec's tolerance.
pixel_matches() {
    local got
    got="$(pixel_of "$@")" || return 1
    [ -n "$got" ] || return 1
    local -a rgb
    read -r -a rgb <<<"$got"
    local i d
    for i in 0 1 2; do
        d=$((rgb[i] - KNOWN_RGB[i]))
        [ "${d#-}" -le "$PIXEL_TOLERANCE" ] || return 1
    done
}

# True when window `win` on `display` shows the known colour at its centre and near its corners.
window_shows_known_picture() {
    local display="$1" win="$2"
    local geometry w h
    geometry="$(DISPLAY="$display" timeout 10 xdotool getwindowgeometry --shell "$win" 2>/dev/null)" || return 1
    w="$(sed -n 's/^WIDTH=//p' <<<"$geometry")"
    h="$(sed -n 's/^HEIGHT=//p' <<<"$geometry")"
    [ -n "$w" ] && [ "$w" -gt 40 ] && [ "$h" -gt 40 ] || return 1
    pixel_matches "$display" "$win" $((w / 2)) $((h / 2)) &&
        pixel_matches "$display" "$win" 20 20 &&
        pixel_matches "$display" "$win" $((w - 20)) $((h - 20))
}

# Prints the id of the first visible window of class `class` on `display`; false when none.
find_window() {
    local display="$1" class="$2"
    local id
    id="$(DISPLAY="$display" timeout 10 xdotool search --onlyvisible --class "$class" 2>/dev/null | head -n1)" || true
    [ -n "$id" ] && echo "$id"
}

has_window() { find_window "$@" >/dev/null; }

# A SAM file for user `user` with password `password` (NLA on the server side).
make_sam() {
    local user="$1" password="$2" file="$e2e_work/server.sam"
    winpr-hash -u "$user" -p "$password" -f sam >"$file" || fail "winpr-hash"
    grep -q "^$user:" "$file" || fail "winpr-hash wrote no entry for $user"
    echo "$file"
}

# Starts the shadow server for `display` on 127.0.0.1 at a free port, NLA against `sam`, and sets
# SHADOW_PORT. The port is ours once our server's own pid listens on it: a taken port makes the
# server exit, and another is tried.
start_shadow_server() {
    local display="$1" sam="$2"
    local home
    home="$(make_home server-home)"
    home_env "$home"
    local attempt port pid
    for attempt in $(seq 20); do
        port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
        ss -Hltn "sport = :$port" | grep -q . && continue
        env -i PATH="$PATH" "${HOME_ENV[@]}" DISPLAY="$display" \
            freerdp-shadow-cli "/port:$port" /bind-address:127.0.0.1 -auth /sec:nla "/sam-file:$sam" \
            >"$e2e_work/logs/shadow-server.log" 2>&1 &
        pid=$!
        e2e_pids+=("$pid")
        for _ in $(seq 200); do
            if ss -Hltnp "sport = :$port" 2>/dev/null | grep -q "pid=$pid,"; then
                SHADOW_PORT="$port"
                note "shadow server on 127.0.0.1:$port sharing $display (attempt $attempt)"
                return 0
            fi
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    fail "no shadow server came up on a free port"
}

# The whole server side: display A with the known picture, user `user` / `password`, a server on
# 127.0.0.1:SHADOW_PORT. Sets SERVER_DISPLAY and SHADOW_PORT.
start_server_side() {
    local user="$1" password="$2"
    start_xvfb SERVER_DISPLAY 640x480
    paint_known_picture "$SERVER_DISPLAY"
    start_shadow_server "$SERVER_DISPLAY" "$(make_sam "$user" "$password")"
}

# --- The program side: the real program and its client stand-in on the client's display. ---

# Where the program's window puts things (no window manager: the client area is the window). The
# host group is at 8,96; in it the list at 8,24 with its first row under the header, and the
# buttons in one row at y 184, 72 x 24: "普通登陆" at 8, "强制登陆" at 80, "添加主机" at 152.
readonly FIRST_ROW_X=60 FIRST_ROW_Y=146
readonly NORMAL_LOGIN_X=52 NORMAL_LOGIN_Y=292
readonly FORCED_LOGIN_X=124 FORCED_LOGIN_Y=292
readonly ADD_HOST_X=196 ADD_HOST_Y=292

readonly CONNECT_WINDOW="远程桌面连接"   # also the title of the stand-in's messages
readonly PASSWORD_BOX="输入密码 - 远程桌面连接"

# A program folder of its own whose name is Chinese with a space, holding copies of the built
# programs (the program folder is where the executable really is) and an empty "data". Sets
# PROGRAM.
make_program_folder() {
    local built="$1"
    PROGRAM="$e2e_work/程序 目录"
    mkdir -p "$PROGRAM/data"
    cp "$built/corvalt" "$built/mstsc.exe" "$built/ads.html" "$PROGRAM/"
}

# Starts the program of PROGRAM on CLIENT_DISPLAY with a HOME of its own, in its own session so
# that the stand-in and FreeRDP it starts are ended with it, and waits for its window. Sets
# PROGRAM_HOME, PROGRAM_PID and MAIN_WINDOW.
start_program() {
    PROGRAM_HOME="$(make_home program-home)"
    home_env "$PROGRAM_HOME"
    env -u WAYLAND_DISPLAY "${HOME_ENV[@]}" DISPLAY="$CLIENT_DISPLAY" QT_QPA_PLATFORM=xcb \
        setsid "$PROGRAM/corvalt" >"$e2e_work/logs/program.log" 2>&1 &
    PROGRAM_PID=$!
    e2e_groups+=("$PROGRAM_PID")
    wait_for 60 "the program's window" has_window "$CLIENT_DISPLAY" corvalt
    MAIN_WINDOW="$(find_window "$CLIENT_DISPLAY" corvalt)"
}

# Each X tool call gets a deadline of its own (windowfocus --sync waits for the focus forever).
on_client() { env DISPLAY="$CLIENT_DISPLAY" timeout 10 "$@"; }
focus() { on_client xdotool windowfocus --sync "$1"; }

# A visible window of class `class` whose title is exactly `title`; with a pid, of that process
# only.
titled_window() {
    local class="$1" title="$2" pid="${3:-}" id
    local -a search=(--onlyvisible --class "$class")
    [ -z "$pid" ] || search=(--onlyvisible --pid "$pid")
    for id in $(on_client xdotool search "${search[@]}" 2>/dev/null); do
        [ "$(on_client xdotool getwindowname "$id" 2>/dev/null)" = "$title" ] && { echo "$id"; return 0; }
    done
    return 1
}
has_titled_window() { titled_window "$@" >/dev/null; }
no_titled_window() { ! titled_window "$@" >/dev/null; }

# A click at x,y of the program's window, which must still be running.
click_in_main() {
    kill -0 "$PROGRAM_PID" 2>/dev/null || fail "the program is no longer running"
    on_client xdotool mousemove --window "$MAIN_WINDOW" "$1" "$2" click 1
}

# Answers the stand-in's password box with `answer` and waits for it to close; sets BRIDGE_PID.
answer_password_box() {
    wait_for 30 "the password box" has_titled_window mstsc "$PASSWORD_BOX"
    local box
    box="$(titled_window mstsc "$PASSWORD_BOX")"
    BRIDGE_PID="$(on_client xdotool getwindowpid "$box")"
    focus "$box"
    on_client xdotool type --delay 20 -- "$1"
    on_client xdotool key Return
    wait_for 20 "the password box closing" no_titled_window mstsc "$PASSWORD_BOX" "$BRIDGE_PID"
}

# FreeRDP's window shows the server's picture; sets SESSION_WINDOW.
expect_session() {
    wait_for 30 "FreeRDP's window" has_window "$CLIENT_DISPLAY" xfreerdp
    SESSION_WINDOW="$(find_window "$CLIENT_DISPLAY" xfreerdp)"
    wait_for 30 "the server's picture in FreeRDP's window" \
        window_shows_known_picture "$CLIENT_DISPLAY" "$SESSION_WINDOW"
}
