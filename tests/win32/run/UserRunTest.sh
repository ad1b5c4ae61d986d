#!/usr/bin/env bash
# The Windows program installed as an administrator installs it and run by a normal user: the
# program folder (named in characters the program's code page lacks) and the "data" folder in it
# belong to someone else and cannot be written, as under Program Files. The data then lives in the
# user's "%LOCALAPPDATA%\Corvalt\data": the carried database is made there and lists its hosts; a
# password set in "系统设置" is stored there, and the next start asks for it.
#
# Needs root (to hand the run to the user "nobody" with setpriv); skipped otherwise. Runs in a
# network namespace of its own, with its own display and a Wine prefix that belongs to that user.
# Usage: UserRunTest.sh PROGRAM_FOLDER DRIVER.exe FAKE_CLIENT.exe
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
  echo "SKIP: running as another user needs root and setpriv"
  exit 77
fi
if [ -z "${CORVALT_IN_NAMESPACE:-}" ]; then
  exec env CORVALT_IN_NAMESPACE=1 unshare -n bash "$0" "$@"
fi
built="$1" driver="$2" fake_client="$3"
ip link set lo up

source "$here/../../../scripts/lib/xvfb.sh"
work="$(mktemp -d)"
chmod 755 "$work"
# The user may not enter the checkout or the build (a fresh clone's folder is private to root):
# what it runs is copied into the work folder, and it runs there.
mkdir -p "$work/tools"
cp "$here/../../../scripts/wine-run.sh" "$here/../../../scripts/wine-settings.reg" "$work/tools/"
cd "$work"
program_pid=""
user_home="$work/home"
export WINEPREFIX="$user_home/prefix" WINEDEBUG=-all
# Everything Wine does here runs as the user, with a home of its own, so its wineserver is theirs.
as_user() {
  setpriv --reuid=65534 --regid=65534 --clear-groups \
    env HOME="$user_home" USER=nobody LOGNAME=nobody WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all DISPLAY="$DISPLAY" "$@"
}
cleanup() {
  [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null
  as_user wineserver -k 2>/dev/null || true
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  as_user wine "$driver_copy" dialogs || true
  exit 1
}

xvfb_start Xvfb 1024x768 "$work/xvfb.log" || { echo "FAIL: $XVFB_ERROR"; exit 1; }
export DISPLAY="$XVFB_DISPLAY"

# The installed program: root's, readable by all, writable by none else; a "data" folder in it too.
program="$work/Program Files/Björn Łukasz 한국 😀"
mkdir -p "$program/data"
cp "$built/corvalt.exe" "$built/corvalt-mdb.exe" "$built"/*.dll "$built/ads.html" "$program/"
cp "$fake_client" "$program/mstsc.exe"
cp "$driver" "$work/tools/driver.exe"
driver_copy="$work/tools/driver.exe"
chmod -R a+rX,go-w "$work/Program Files" "$work/tools"

mkdir -p "$user_home"
chown 65534:65534 "$user_home"
as_user "$work/tools/wine-run.sh" "$WINEPREFIX" cmd /c exit
local_app_data="$(as_user wine cmd /c echo %LOCALAPPDATA% | tr -d '\r')"
data="$(as_user winepath -u "$local_app_data\\Corvalt\\data")"
data="${data%/}"
database="$(as_user winepath -w "$data/data.mdb" | tr -d '\r')"
title="Corvalt终端服务管理器1.00"

start() {
  as_user wine "$program/corvalt.exe" &
  program_pid=$!
}
ended() {
  local status=0
  wait "$program_pid" || status=$?
  program_pid=""
  [ "$status" -eq 0 ] || fail "exit code $status ($1)"
}
drive() { as_user wine "$driver_copy" "$@" || fail "driver $* (exit code $?)"; }
rows() { as_user wine "$driver_copy" rows "$title" | tr -d '\r'; }

# 1. The first start: the carried database in the user's own folder, an empty list, no message.
start
drive wait "$title"
for _ in $(seq 300); do [ -f "$data/data.mdb" ] && break; sleep 0.1; done
[ -f "$data/data.mdb" ] || fail "no data.mdb in $data"
[ -z "$(ls -A "$program/data")" ] || fail "something was written beside the program"
[ -z "$(rows)" ] || fail "the carried database lists hosts"
drive close "$title"
ended "the first start"

# 2. A host added with the command-line tool is listed; a password is set in "系统设置".
as_user wine "$program/corvalt-mdb.exe" insert "$database" RD Host=127.0.0.1 Abstract=本机 \
  "Remarks=full address:s:127.0.0.1" >/dev/null || fail "corvalt-mdb insert into $database"
start
drive wait "$title"
rows | grep -qP '^127\.0\.0\.1\t\t\t本机\t' || fail "the host is not listed: $(rows)"
drive click "$title" 系统设置
drive wait 系统设置
drive click 系统设置 启用程序密码
drive input 请输入该软件使用密码 芝麻开门
drive input 请再次输入该软件使用密码 芝麻开门
drive gone 请再次输入该软件使用密码
drive click 系统设置 确定
drive gone 系统设置
grep -q '^Password=\$argon2id\$' "$data/set.ini" || fail "the password is not stored in $data/set.ini"
drive close "$title"
ended "after the settings"

# 3. The next start asks for the password, and the right one lists the host.
start
drive input 请输入管理密码 芝麻开门
drive wait "$title"
rows | grep -qP '^127\.0\.0\.1\t' || fail "the list after the gate: $(rows)"
drive close "$title"
ended "after the gate"
[ -z "$(ls -A "$program/data")" ] || fail "something was written beside the program"
echo "PASS"
