#!/usr/bin/env bash
# The package the way a user meets it, on this machine (run as root):
# 1. `apt-get install ./corvalt_….deb`.
# 2. A normal user (nobody) starts the program from the desktop entry's Exec line on an Xvfb
#    display: the main window shows, the user's own database is made in $XDG_DATA_HOME/corvalt
#    and holds no host.
# 3. "添加主机": the installed client stand-in's window is answered, a fake xfreerdp (first on
#    PATH) "connects", the summary box is accepted and the host is stored in the user's database.
# 4. root starts it too and gets a database of its own; nothing is written beside the program.
# 5. `apt-get remove`: the program's files go, the users' data stays.
# Usage: InstallTest.sh PACKAGE.deb CORVALT_MDB (a built one, to read the data after removal)
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../e2e/harness.sh"

package="$(realpath "$1")"
mdb="$2"
user=nobody
[ "$(id -u)" -eq 0 ] || { echo "SKIP: installs a package: run as root"; exit 77; }
id "$user" >/dev/null 2>&1 || fail "no user $user"

installed() { dpkg-query -W -f='${Status}' corvalt 2>/dev/null | grep -q "install ok installed"; }
remove_package() { DEBIAN_FRONTEND=noninteractive apt-get remove -y corvalt >"$e2e_work/logs/apt-remove.log" 2>&1; }
# True once process $1 catches SIGTERM: its handler is in place.
catches_term() {
    local caught
    caught="$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null)" || return 1
    [ -n "$caught" ] && (( (16#$caught >> 14) & 1 ))
}
e2e_init
# Whatever happens, the package does not stay installed; then the harness's own cleanup.
trap 'status=$?; installed && remove_package; (exit $status); e2e_cleanup' EXIT
chmod 755 "$e2e_work"

# 1. Installed as a user installs a downloaded package.
if installed; then remove_package || fail "removing an earlier corvalt"; fi
DEBIAN_FRONTEND=noninteractive apt-get install -y "$package" >"$e2e_work/logs/apt-install.log" 2>&1 ||
    fail "apt-get install $package"
[ -x /usr/lib/corvalt/corvalt ] && [ -x /usr/lib/corvalt/mstsc.exe ] && [ -f /usr/lib/corvalt/ads.html ] ||
    fail "the program folder /usr/lib/corvalt is incomplete"
[ ! -e /usr/lib/corvalt/data ] || fail "the package carries a data folder"
exec_line="$(sed -n 's/^Exec=//p' /usr/share/applications/corvalt.desktop)"
[ -n "$exec_line" ] || fail "no Exec line in the installed desktop entry"
note "Exec=$exec_line"

# 2. The user's first start, from the Exec line, on a display of its own.
start_xvfb CLIENT_DISPLAY 1024x768
home="$(make_home user-home)"
fake_bin="$e2e_work/fake-bin"
mkdir -p "$fake_bin" "$e2e_work/freerdp-log"
cp "$here/../rdp-bridge/fake-xfreerdp.sh" "$fake_bin/xfreerdp"
chmod 755 "$fake_bin" "$fake_bin/xfreerdp"
chown -R "$user" "$home" "$e2e_work/freerdp-log"
home_env "$home"
setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups --reset-env -- \
    env "${HOME_ENV[@]}" PATH="$fake_bin:/usr/local/bin:/usr/bin:/bin" DISPLAY="$CLIENT_DISPLAY" \
    CORVALT_FAKE_LOG="$e2e_work/freerdp-log" \
    setsid sh -c "exec $exec_line" >"$e2e_work/logs/program.log" 2>&1 &
PROGRAM_PID=$!
e2e_groups+=("$PROGRAM_PID")
wait_for 60 "the installed program's window" has_window "$CLIENT_DISPLAY" corvalt
MAIN_WINDOW="$(find_window "$CLIENT_DISPLAY" corvalt)"
[ "$(stat -c %U /proc/"$(on_client xdotool getwindowpid "$MAIN_WINDOW")")" = "$user" ] ||
    fail "the window is not the user's program"
database="$home/.local/share/corvalt/data/data.mdb"
wait_for 20 "the user's database" test -f "$database"
[ "$(stat -c '%U %a' "$home/.local/share/corvalt/data")" = "$user 700" ] || fail "the data folder is not the user's alone"
[ "$(stat -c %U "$database")" = "$user" ] || fail "the database is not the user's"
[ -z "$(corvalt-mdb export "$database" RD)" ] || fail "the new database holds hosts"
DISPLAY="$CLIENT_DISPLAY" timeout 10 import -window "$MAIN_WINDOW" "$e2e_work/logs/installed-main-window.png" ||
    fail "no picture of the main window"

# 3. "添加主机" through the installed stand-in.
click_in_main "$ADD_HOST_X" "$ADD_HOST_Y"
wait_for 30 "the stand-in's window" has_titled_window mstsc "$CONNECT_WINDOW"
connect_window="$(titled_window mstsc "$CONNECT_WINDOW")"
focus "$connect_window"
on_client xdotool type --delay 20 -- "127.0.0.1"
on_client xdotool key Tab
on_client xdotool type --delay 20 -- "tester"
on_client xdotool key Tab
on_client xdotool type --delay 20 -- "Pass 1"
on_client xdotool key Return
wait_for 30 "the summary box" has_titled_window corvalt "请输入摘要"
focus "$(titled_window corvalt "请输入摘要")"
on_client xdotool key Return
wait_for 20 "the summary box closing" no_titled_window corvalt "请输入摘要"
[ "$(cat "$e2e_work/freerdp-log/stdin-bytes" 2>/dev/null)" -gt 0 ] || fail "the fake xfreerdp got no password"
rows="$(corvalt-mdb export "$database" RD)"
note "stored: $rows"
grep -qF '"Host":"127.0.0.1"' <<<"$rows" && grep -qF '"Account":"tester"' <<<"$rows" ||
    fail "the host was not stored in the user's database: $rows"
kill -TERM "$PROGRAM_PID"
status=0
wait "$PROGRAM_PID" || status=$?
[ "$status" -eq 0 ] || fail "exit code $status after SIGTERM"

# 4. root, another user, gets a database of its own; the program folder stays as installed.
root_home="$(make_home root-home)"
home_env "$root_home"
env -i "${HOME_ENV[@]}" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen corvalt >"$e2e_work/logs/root.log" 2>&1 &
root_pid=$!
e2e_pids+=("$root_pid")
wait_for 60 "root's database" test -f "$root_home/.local/share/corvalt/data/data.mdb"
wait_for 20 "root's program catching SIGTERM" catches_term "$root_pid"
kill -TERM "$root_pid"
wait "$root_pid" || fail "root's program: exit code $? after SIGTERM"
[ -z "$(corvalt-mdb export "$root_home/.local/share/corvalt/data/data.mdb" RD)" ] || fail "root sees the user's hosts"
[ ! -e /usr/lib/corvalt/data ] || fail "something was written beside the installed program"

# 5. Removed: the program goes, the data stays.
remove_package || fail "apt-get remove"
[ ! -e /usr/lib/corvalt ] && [ ! -e /usr/bin/corvalt ] && [ ! -e /usr/share/applications/corvalt.desktop ] ||
    fail "files of the package are left after removal"
grep -qF '"Host":"127.0.0.1"' <<<"$("$mdb" export "$database" RD)" || fail "the user's data went with the package"
echo "PASS"
