#!/usr/bin/env bash
# The installer under Wine, as an administrator uses it: a quiet install puts the program in
# Program Files with a Start-menu shortcut and an entry among the installed programs; the
# shortcut starts it, and it keeps its data in the user's own folder; a newer package replaces it
# in place; removing it takes the program and the shortcut away and leaves the user's data.
#
# Runs inside a network namespace of its own, with its own display and throwaway Wine prefix.
# Usage: InstallerRunTest.sh INSTALLER.msi SHIPPED_FOLDER ICON DRIVER.exe
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
msi="$1" shipped="$2" icon="$3" driver="$4"
if [ ! -f "$msi" ]; then
  echo "SKIP: no installer at $msi (bash scripts/build-windows.sh makes it)"
  exit 77
fi
if [ -z "${CORVALT_IN_NAMESPACE:-}" ]; then
  exec env CORVALT_IN_NAMESPACE=1 unshare -n bash "$0" "$@"
fi
ip link set lo up
source "$here/own-wine.sh"
xvfb_start Xvfb 1024x768 "$work/xvfb.log" || { echo "FAIL: $XVFB_ERROR"; exit 1; }
export DISPLAY="$XVFB_DISPLAY"
"$here/../../../scripts/wine-run.sh" "$WINEPREFIX" cmd /c exit

title="Corvalt终端服务管理器1.00"
name="Corvalt终端服务管理器"
drive() { wine "$driver" "$@" || fail "driver $* (exit code $?)"; }
msiexec() { wine msiexec "$1" "$(winepath -w "$2")" /qn || fail "msiexec $1 $2 (exit code $?)"; }
installed="$WINEPREFIX/drive_c/Program Files/Corvalt"
local_app_data="$(wine cmd /c echo %LOCALAPPDATA% | tr -d '\r')"
# Windows puts a per-machine package's shortcut in the Start menu of every user; Wine 8 in that of
# the user who installs it. Either counts.
shortcut=""
find_shortcut() {
  local folder
  for folder in "$WINEPREFIX/drive_c/ProgramData" "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming"; do
    shortcut="$folder/Microsoft/Windows/Start Menu/Programs/$name.lnk"
    [ -f "$shortcut" ] && return 0
  done
  return 1
}
data="$(winepath -u "$local_app_data\\Corvalt\\data")"
data="${data%/}"
# The installed programs' entries, as UTF-8 text.
entries() {
  wine reg export 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' "$(winepath -w "$work/entries.reg")" /y \
    >/dev/null || fail "reg export"
  iconv -f UTF-16 -t UTF-8 "$work/entries.reg" | tr -d '\r'
}
entry_count() { entries | grep -cxF "\"DisplayName\"=\"$name\"" || true; }
version="${msi##*/corvalt-}"
version="${version%-x64.msi}"

# 1. A quiet install: the program, its DLLs and notices in Program Files, no data folder there, the
#    shortcut, one entry with its name, version and publisher.
msiexec /i "$msi"
for file in corvalt.exe corvalt-mdb.exe ads.html libgcrypt-20.dll libgpg-error-0.dll notices/NOTICES.txt notices/LGPL-2.1.txt; do
  [ -f "$installed/$file" ] || fail "not installed: $file"
done
[ ! -e "$installed/data" ] || fail "the installer made a data folder beside the program"
find_shortcut || fail "no Start-menu shortcut: $(find "$WINEPREFIX/drive_c" -name '*.lnk')"
[ "$(entry_count)" -eq 1 ] || fail "installed programs: $(entries | grep DisplayName)"
entries | grep -qxF "\"DisplayVersion\"=\"$version\"" || fail "the entry's version: $(entries | grep DisplayVersion)"
entries | grep -qxF '"Publisher"="The Corvalt developers"' || fail "the entry's publisher"
# The entry's icon: Windows Installer keeps it with the product's registration, where the list of
# installed programs finds it.
icon_file="$(wine reg query 'HKLM\Software\Classes\Installer\Products' /s | tr -d '\r' |
  sed -n 's/^ *ProductIcon *REG_SZ *//p')"
[ -n "$icon_file" ] && [ -f "$(winepath -u "$icon_file")" ] || fail "the entry has no icon (\"$icon_file\")"

# 2. The shortcut starts the program from Program Files; its data is made in the user's folder.
wine start /unix "$shortcut"
drive wait "$title"
for _ in $(seq 300); do [ -f "$data/data.mdb" ] && break; sleep 0.1; done
[ -f "$data/data.mdb" ] || fail "no data.mdb in $data"
drive close "$title"
drive gone "$title"
[ ! -e "$installed/data" ] || fail "the program wrote a data folder beside itself"

# 3. A newer package (the same files, the next version) replaces the installed one in place.
newer_version="${version%.*}.$(( ${version##*.} + 1 ))"
/usr/bin/python3 "$here/../../../packaging/windows/build-msi.py" "$shipped" "$icon" "$newer_version" "$work/newer.msi" ||
  fail "building the newer package"
msiexec /i "$work/newer.msi"
[ "$(entry_count)" -eq 1 ] || fail "installed programs after the upgrade: $(entries | grep DisplayName)"
entries | grep -qxF "\"DisplayVersion\"=\"$newer_version\"" || fail "the version after the upgrade: $(entries | grep DisplayVersion)"
[ -f "$installed/corvalt.exe" ] && [ -f "$shortcut" ] || fail "the upgrade lost the program or its shortcut"

# 4. Removing it: the program, its folder and the shortcut go, the entry goes, the user's data stays.
msiexec /x "$work/newer.msi"
[ ! -e "$installed" ] || fail "left in Program Files: $(find "$installed")"
[ ! -e "$shortcut" ] || fail "the shortcut was left"
[ "$(entry_count)" -eq 0 ] || fail "still among the installed programs"
[ -f "$data/data.mdb" ] || fail "the removal took the user's data"
echo "PASS"
