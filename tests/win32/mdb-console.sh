#!/usr/bin/env bash
# corvalt-mdb in a console whose code page is 936, as a Chinese Windows opens one: its Chinese
# output reads right on the screen, and redirected to a file it is the same UTF-8 as on Linux.
# Wine makes the console from a terminal, which `script` provides.
#
#   mdb-console.sh WINDOWS_CORVALT_MDB WINE_PREFIX
set -euo pipefail
tool="$1" prefix="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export LC_ALL=C.UTF-8
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
on_windows() { "$here/../../scripts/wine-run.sh" "$prefix" "$@"; }

on_windows cmd /c exit  # the prefix, made and set up on first use
database="$(WINEPREFIX="$prefix" winepath -w "$work/主机.mdb")"
tool_path="$(WINEPREFIX="$prefix" winepath -w "$tool")"
on_windows "$tool" create "$database"
on_windows "$tool" insert "$database" RD Host=10.0.0.1 Abstract=机房甲 >/dev/null
expected='"Abstract":"机房甲"'
in_console() {
  WINEPREFIX="$prefix" WINEDEBUG=-all script -qec "wine cmd /c 'chcp 936 >nul & $1'" /dev/null | tr -d '\r'
}
# cmd takes the line as it stands: the paths have no spaces, so need no quotes.
shown="$(in_console "$tool_path export $database RD")"
grep -qF "$expected" <<<"$shown" || { echo "FAIL: the console shows: $shown"; exit 1; }
in_console "$tool_path export $database RD > $database.json" >/dev/null
grep -qF "$expected" "$work/主机.mdb.json" || { echo "FAIL: the file holds: $(cat "$work/主机.mdb.json")"; exit 1; }
echo "PASS"
