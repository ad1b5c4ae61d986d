#!/usr/bin/env bash
# The real Windows program under Wine, driven through a user's paths by a Win32 driver in the same
# Wine: start-up with the carried empty database; three hosts pinged (loopback answers, a silent
# address does not); "普通登陆" and "强制登陆" with a client that records how it was started;
# "编辑主机" by F2 in the list; "添加主机" with a client that saves Default.rdp; "删除主机"; "系统设置"
# with a password set and the next start's gate; the keyboard: the list's Enter and Delete, Tab to
# the settings' link; the exit cleanup; the session's end, the close box and a close from outside
# while a command waits. All the while, DLLs named like the system ones the program uses lie in its
# folder, and none of them is loaded.
# Screenshots of the main and settings windows, of the summary's input box and of the host's form
# are left in SCREENSHOT_FOLDER.
#
# Runs inside a network namespace of its own (it makes one when it is not alone in one yet), with
# its own Xvfb display and its own throwaway Wine prefix.
# Usage: ProgramRunTest.sh PROGRAM_FOLDER DRIVER.exe FAKE_CLIENT.exe SCREENSHOT_FOLDER PLANTED.dll
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ -z "${CORVALT_IN_NAMESPACE:-}" ]; then
  exec env CORVALT_IN_NAMESPACE=1 unshare -n bash "$0" "$@"
fi
built="$1" driver="$2" fake_client="$3" shots="$4" planted="$5"

source "$here/own-wine.sh"

# Loopback answers; 198.18.0.2 (in the benchmark range) is on a link where nobody answers (the far
# end of a pair of virtual interfaces that has no address), so it never does.
ip link set lo up
ip link add silent0 type veth peer name silent1
ip addr add 198.18.0.1/24 dev silent0
ip link set silent0 up
ip link set silent1 up

xvfb_start Xvfb 1024x768 "$work/xvfb.log" || { echo "FAIL: $XVFB_ERROR"; exit 1; }
export DISPLAY="$XVFB_DISPLAY"

# The prefix, with the settings every test run uses and a Documents folder of our own.
run() { "$here/../../../scripts/wine-run.sh" "$WINEPREFIX" "$@"; }
run cmd /c exit
documents="$work/文档"
mkdir -p "$documents"
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' /v Personal /t REG_SZ \
  /d "$(winepath -w "$documents")" /f >/dev/null

program="$work/程序 目录"
mkdir -p "$program/data"
cp "$built/corvalt.exe" "$built/corvalt-mdb.exe" "$built"/*.dll "$built/ads.html" "$program/"
cp "$fake_client" "$program/mstsc.exe"
planted_names=(iphlpapi bcrypt comctl32 msimg32 uxtheme)
for name in "${planted_names[@]}"; do cp "$planted" "$program/$name.dll"; done
# Wine takes its own DLLs over files of the same name wherever they lie; asked to prefer files, it
# searches as Windows does, so a program that searched its own folder would load the planted ones.
# Not msimg32: Wine's own uxtheme delay-loads it past the process's search limit (Wine 8), which
# the build's check of the import tables covers instead.
export WINEDLLOVERRIDES="mscoree,mshtml=;iphlpapi,bcrypt,comctl32,uxtheme=n,b"
export CORVALT_FAKE_CLIENT_LOG="$(winepath -w "$work/client.log")"
export CORVALT_FAKE_CLIENT_SAVE_TO="$(winepath -w "$documents")"
export CORVALT_FAKE_CLIENT_ADDRESS=127.0.0.3:3390 CORVALT_FAKE_CLIENT_USER=测试
database="$(winepath -w "$program/data/data.mdb")"
title="Corvalt终端服务管理器1.00"

start() {
  wine "$program/corvalt.exe" &
  program_pid=$!
}
# Waits for the program to end by itself and checks its exit code.
ended() {
  local status=0
  wait "$program_pid" || status=$?
  program_pid=""
  [ "$status" -eq 0 ] || fail "exit code $status ($1)"
}
drive() { wine "$driver" "$@" || fail "driver $* (exit code $?)"; }
rows() { wine "$driver" rows "$title" | tr -d '\r'; }
mdb() { wine "$program/corvalt-mdb.exe" "$@"; }
client_line() { sed -n "${1}p" "$work/client.log" | tr -d '\r'; }

# 1. An empty data folder: the carried database is written, the list is empty.
start
drive wait "$title"
[ -f "$program/data/data.mdb" ] || fail "no data.mdb after start-up"
[ -z "$(rows)" ] || fail "the list of the carried database is not empty"
drive close "$title"
ended "closed on the empty database"
[ "$(mdb tables "$database" | tr -d '\r')" = "RD" ] || fail "tables of the carried database"

# 2. Three hosts, pinged.
mdb insert "$database" RD Host=127.0.0.1 Port=3389 Account=管理员 Abstract=本机 "Remarks=full address:s:127.0.0.1" >/dev/null
mdb insert "$database" RD Host=198.18.0.2 Abstract=沉默的主机 "Remarks=full address:s:198.18.0.2" >/dev/null
mdb insert "$database" RD Host=127.0.0.2 Abstract=回环 "Remarks=full address:s:127.0.0.2" >/dev/null
start
drive wait "$title"
for _ in $(seq 300); do
  listed="$(rows)"
  [ "$(printf '%s\n' "$listed" | awk -F'\t' '$5 != ""' | wc -l)" -eq 3 ] && break
  sleep 0.1
done
printf '%s\n' "$listed" | grep -qP '^127\.0\.0\.1\t3389\t管理员\t本机\t\d+ms$' || fail "loopback row: $listed"
printf '%s\n' "$listed" | grep -qP '^198\.18\.0\.2\t\t\t沉默的主机\t-1ms$' || fail "silent row: $listed"
printf '%s\n' "$listed" | grep -qP '^127\.0\.0\.2\t\t\t回环\t\d+ms$' || fail "second loopback row: $listed"
mkdir -p "$shots"
import -display "$DISPLAY" -window root "$shots/windows-main-window.png"

# 2a. F2 in the list (which has the keys from the start) on the last row: the host's form; a port
#     out of range is said and the form opens again with what was typed; then the host is stored
#     in its place with its ID, its settings text rewritten, and the old address's file gone.
printf 'x' > "$program/data/127.0.0.2.rdp"
id="$(mdb export "$database" RD | tr -d '\r' | sed -n 's/^{"ID":\([0-9]*\),"Host":"127\.0\.0\.2".*/\1/p')"
[ -n "$id" ] || fail "no stored 127.0.0.2"
drive select "$title" 2
drive key "$title" f2
drive wait 编辑主机
wine "$driver" fits 编辑主机 | tr -d '\r' || fail "the layout of the host's form"
import -display "$DISPLAY" -window root "$shots/windows-host-form.png"
shown="$(wine "$driver" form 编辑主机 127.0.0.4 0 测试员 改过的回环 | tr -d '\r')"
[ "$shown" = "$(printf '127.0.0.2\t\t\t回环')" ] || fail "the form's first fields: $shown"
drive message 端口须为
shown="$(wine "$driver" form 编辑主机 127.0.0.4 3390 测试员 改过的回环 | tr -d '\r')"
[ "$shown" = "$(printf '127.0.0.4\t0\t测试员\t改过的回环')" ] || fail "the form again with what was typed: $shown"
for _ in $(seq 100); do rows | sed -n 3p | grep -q 127.0.0.4 && break; sleep 0.1; done
rows | sed -n 3p | grep -qP '^127\.0\.0\.4\t3390\t测试员\t改过的回环\t' || fail "edited row: $(rows)"
exported="$(mdb export "$database" RD | tr -d '\r')"
[ "$(printf '%s\n' "$exported" | grep -c '127\.0\.0\.2')" -eq 0 ] || fail "the old address is still stored: $exported"
printf '%s\n' "$exported" |
  grep -qF "{\"ID\":$id,\"Host\":\"127.0.0.4\",\"Port\":\"3390\",\"Account\":\"测试员\",\"Abstract\":\"改过的回环\",\"Remarks\":\"full address:s:127.0.0.4:3390\\r\\nusername:s:测试员\\r\\n\"}" ||
  fail "the edited row: $exported"
[ ! -e "$program/data/127.0.0.2.rdp" ] || fail "the old address's settings file was left"

# 3. Enter in the list, "普通登陆" and "强制登陆" on the first row: the client in the program folder,
#    started there, the host's file beside the database as one argument. The list has had the keys
#    since the start.
client_runs() { for _ in $(seq 300); do [ "$(wc -l 2>/dev/null < "$work/client.log" || echo 0)" -ge "$1" ] && return; sleep 0.1; done; }
drive select "$title" 0
focused="$(wine "$driver" focus "$title" | tr -d '\r')"
[ "${focused%%	*}" = SysListView32 ] || fail "the focus at the start: $focused"
drive key "$title" return
client_runs 1
drive click "$title" 普通登陆
client_runs 2
drive click "$title" 强制登陆
client_runs 3
folder_win="$(winepath -w "$program")"
expected_exe="$(winepath -w "$program/mstsc.exe")"
[ "$(client_line 1)" = "\"$expected_exe\" data\\127.0.0.1.rdp	$folder_win" ] || fail "login by Enter: $(client_line 1)"
[ "$(client_line 2)" = "\"$expected_exe\" data\\127.0.0.1.rdp	$folder_win" ] || fail "normal login: $(client_line 2)"
[ "$(client_line 3)" = "\"$expected_exe\" data\\127.0.0.1.rdp /admin	$folder_win" ] ||
  fail "forced login: $(client_line 3)"
[ -f "$program/data/127.0.0.1.rdp" ] || fail "the host's settings file was not written"

# 4. "添加主机": the client saves Default.rdp, the summary is asked (a prompt of two lines, which
#    the box grows to show whole), the host is listed.
drive click "$title" 添加主机
drive wait 请输入摘要
wine "$driver" fits 请输入摘要 | tr -d '\r' || fail "the layout of the summary's input box"
import -display "$DISPLAY" -window root "$shots/windows-input-box.png"
drive input 请输入摘要 新加的主机
for _ in $(seq 100); do [ "$(rows | wc -l)" -eq 4 ] && break; sleep 0.1; done
rows | grep -qP '^127\.0\.0\.3\t3390\t测试\t新加的主机\t' || fail "imported row: $(rows)"

# 5. "删除主机" on the new row.
drive select "$title" 3
drive click "$title" 删除主机
for _ in $(seq 100); do [ "$(rows | wc -l)" -eq 3 ] && break; sleep 0.1; done
! rows | grep -q 127.0.0.3 || fail "the deleted host is still listed"
[ "$(mdb export "$database" RD | grep -c 127.0.0.3)" -eq 0 ] || fail "the deleted host is still stored"

# 5b. Added again, the Delete key on its row removes it.
drive click "$title" 添加主机
drive input 请输入摘要 新加的主机
for _ in $(seq 100); do [ "$(rows | wc -l)" -eq 4 ] && break; sleep 0.1; done
rows | grep -q 127.0.0.3 || fail "the host added again: $(rows)"
drive clickrow "$title"  # the keys back in the list, which the input box took
drive select "$title" 3
drive key "$title" delete
for _ in $(seq 100); do [ "$(rows | wc -l)" -eq 3 ] && break; sleep 0.1; done
! rows | grep -q 127.0.0.3 || fail "the host is still listed after the Delete key"
[ "$(mdb export "$database" RD | grep -c 127.0.0.3)" -eq 0 ] || fail "the host is still stored after the Delete key"

# 5c. The list's menu, as the keyboard asks for it (its entries are the core's list, checked there):
#     Escape closes it; its fifth entry, "复制地址", copies the selected addresses, one a line.
drive select "$title" 0 1
drive menu "$title"
drive menu "$title" 5
copied="$(wine "$driver" clipboard | tr -d '\r')" || fail "nothing copied: $copied"
[ "$copied" = "$(rows | sed -n 1,2p | cut -f1)" ] || fail "the addresses copied: $copied"

# 6. "系统设置": with no set.ini yet, both switches show off, as the program acts; the user turns
#    the clearing of the client's traces at exit on, and sets a program password.
drive click "$title" 系统设置
drive wait 系统设置
[ "$(wine "$driver" checked 系统设置 清除远程桌面记录 | tr -d '\r')" = 0 ] || fail "the clear box shows on"
drive click 系统设置 清除远程桌面记录
[ "$(wine "$driver" checked 系统设置 清除远程桌面记录 | tr -d '\r')" = 1 ] || fail "the clear box did not turn on"
drive click 系统设置 启用程序密码
drive input 请输入该软件使用密码 芝麻开门
drive input 请再次输入该软件使用密码 芝麻开门
drive gone 请再次输入该软件使用密码
import -display "$DISPLAY" -window root "$shots/windows-settings-window.png"
[ "$(wine "$driver" checked 系统设置 启用程序密码 | tr -d '\r')" = 1 ] || fail "the password box is not checked"
drive click 系统设置 确定
drive gone 系统设置
grep -q '^Clear=1' "$program/data/set.ini" || fail "set.ini: $(cat "$program/data/set.ini")"
grep -q '^Password=\$argon2id\$' "$program/data/set.ini" || fail "the password is not stored as a hash"

# 7. Closing runs the exit cleanup: Default.rdp, the hosts' files and the recent-server values go.
wine reg query 'HKCU\Software\Microsoft\Terminal Server Client\Default' /v MRU0 >/dev/null ||
  fail "the client's recent server was not recorded"
drive close "$title"
ended "closed after the settings"
[ ! -e "$documents/Default.rdp" ] || fail "Default.rdp was left"
[ ! -e "$program/data/127.0.0.1.rdp" ] || fail "the host's settings file was left"
! wine reg query 'HKCU\Software\Microsoft\Terminal Server Client\Default' /v MRU0 >/dev/null 2>&1 ||
  fail "the recent server was left in the registry"

# From here on the client stays until "$work/release" exists (the program passes it this setting).
export CORVALT_FAKE_CLIENT_HOLD="$(winepath -w "$work/release")"

# 8. The gate: a wrong password ends the program (exit code 0) without a window; the right one opens it.
start
drive input 请输入管理密码 不对
drive message 密码错误
ended "refused at the gate"
start
drive input 请输入管理密码 芝麻开门
drive wait "$title"
[ "$(rows | wc -l)" -eq 3 ] || fail "the list after the gate: $(rows)"

# 9. With a password, "修改密码" shows in "系统设置": Tab reaches it, Enter and Space ask the old password.
drive click "$title" 系统设置
drive wait 系统设置
drive tabto 系统设置 修改密码
drive key 系统设置 return
drive cancel 请输入该软件使用密码
drive gone 请输入该软件使用密码
drive key 系统设置 space
drive cancel 请输入该软件使用密码
drive gone 请输入该软件使用密码
drive click 系统设置 取消
drive gone 系统设置

# 9b. The list's filter opens as one types in the list and says how many hosts show; Enter logs in
#     to the match, Esc brings every host back. A header click sorts by the status, a second one
#     reverses: the silent host last, then first. Then all three go at once.
touch "$work/release"
for _ in $(seq 300); do
  [ "$(rows | awk -F'\t' '$5 != ""' | wc -l)" -eq 3 ] && break
  sleep 0.1
done
runs_before="$(wc -l < "$work/client.log")"
drive clickrow "$title"
drive type "$title" 回环
for _ in $(seq 100); do [ "$(rows | wc -l)" -eq 1 ] && break; sleep 0.1; done
rows | grep -qP '^127\.0\.0\.4\t' || fail "the filter's match: $(rows)"
[ "$(wine "$driver" status "$title" | tr -d '\r\t')" = "显示 1 / 3 台主机" ] ||
  fail "the count shown: $(wine "$driver" status "$title")"
import -display "$DISPLAY" -window root "$shots/windows-filter.png"
drive key "$title" return
client_runs $((runs_before + 1))
[ "$(client_line $((runs_before + 1)))" = "\"$expected_exe\" data\\127.0.0.4.rdp	$folder_win" ] ||
  fail "login to the filter's match: $(client_line $((runs_before + 1)))"
drive key "$title" escape
for _ in $(seq 100); do [ "$(rows | wc -l)" -eq 3 ] && break; sleep 0.1; done
[ "$(rows | wc -l)" -eq 3 ] || fail "the list after Esc: $(rows)"
[ -z "$(wine "$driver" status "$title" | tr -d '\r\t')" ] || fail "the status bar after Esc"
drive header "$title" 4
for _ in $(seq 100); do rows | tail -1 | grep -q '^198\.18\.0\.2' && break; sleep 0.1; done
rows | tail -1 | grep -q '^198\.18\.0\.2' || fail "sorted by the status: $(rows)"
drive header "$title" 4
for _ in $(seq 100); do rows | head -1 | grep -q '^198\.18\.0\.2' && break; sleep 0.1; done
rows | head -1 | grep -q '^198\.18\.0\.2' || fail "sorted by the status, reversed: $(rows)"
# Three selected, "删除主机" asks once and removes them all.
drive select "$title" 0 1 2
drive click "$title" 删除主机
drive message "删除所选的 3 台主机？"
for _ in $(seq 100); do [ -z "$(rows)" ] && break; sleep 0.1; done
[ -z "$(rows)" ] || fail "the list after three were deleted: $(rows)"
[ "$(mdb export "$database" RD | grep -c 127.0.0)" -eq 0 ] || fail "the deleted hosts are still stored"
rm -f "$work/release"

# 10. The session ends while "添加主机" waits for the client: the program ends with exit code 0 and
#     the exit cleanup done, without going back to the command (no summary is asked).
drive click "$title" 添加主机
for _ in $(seq 600); do [ -e "$documents/Default.rdp" ] && break; sleep 0.1; done
[ -e "$documents/Default.rdp" ] || fail "the held client saved nothing"
drive endsession "$title"
ended "the session's end during a wait"
touch "$work/release"
[ ! -e "$documents/Default.rdp" ] || fail "Default.rdp was left at the session's end"
! wine reg query 'HKCU\Software\Microsoft\Terminal Server Client\Default' /v MRU0 >/dev/null 2>&1 ||
  fail "the recent server was left at the session's end"
[ "$(mdb export "$database" RD | grep -c 127.0.0.3)" -eq 0 ] || fail "a host was stored at the session's end"

# 11. The same wait: the close box is refused, a close asked from outside (as a task manager asks)
#     ends the program as the session's end does.
rm -f "$work/release"
start
drive input 请输入管理密码 芝麻开门
drive wait "$title"
drive click "$title" 添加主机
for _ in $(seq 600); do [ -e "$documents/Default.rdp" ] && break; sleep 0.1; done
[ -e "$documents/Default.rdp" ] || fail "the held client saved nothing"
drive close "$title"
sleep 2
kill -0 "$program_pid" 2>/dev/null || fail "the close box ended the program while it waited for the client"
drive closerequest "$title"
ended "a close asked from outside during a wait"
touch "$work/release"
[ ! -e "$documents/Default.rdp" ] || fail "Default.rdp was left after a close from outside"
[ "$(mdb export "$database" RD | grep -c 127.0.0.3)" -eq 0 ] || fail "a host was stored after a close from outside"

# 12. Of the DLLs planted beside the program, the program loaded none (each one that is loaded
#     leaves NAME.dll.PROGRAM.loaded). The test's client, which lies there too, is not the program.
loaded="$(cd "$program" && ls -- *.corvalt.exe.loaded *.corvalt-mdb.exe.loaded 2>/dev/null || true)"
[ -z "$loaded" ] || fail "the program loaded DLLs from its own folder: $loaded"
echo "PASS"
