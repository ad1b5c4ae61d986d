#!/usr/bin/env bash
# The real program, started from a program folder of its own whose name is Chinese with a space:
# it writes its database into that folder's "data", creates nothing else there, and a SIGTERM
# (the platform's close command) ends it with exit code 0.
# Usage: ProgramRunTest.sh BUILT_PROGRAM_FOLDER CORVALT_MDB
set -euo pipefail
built="$1"
mdb="$2"

work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
program="$work/程序 目录"
mkdir -p "$program/data" "$work/home"
cp "$built/corvalt" "$built/ads.html" "$program/"

env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DOCUMENTS_DIR HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work" \
  QT_QPA_PLATFORM=offscreen "$program/corvalt" &
pid=$!

# Only a hang misses this deadline.
for _ in $(seq 600); do
  [ -e "$program/data/data.mdb" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "FAIL: the program ended during start-up"; exit 1; }
  sleep 0.1
done
[ -e "$program/data/data.mdb" ] || { echo "FAIL: no data.mdb after 60 s"; exit 1; }

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || { echo "FAIL: exit code $status after SIGTERM"; exit 1; }

tables="$("$mdb" tables "$program/data/data.mdb")"
[ "$tables" = "RD" ] || { echo "FAIL: tables of the written database: $tables"; exit 1; }
rows="$("$mdb" export "$program/data/data.mdb" RD)"
[ -z "$rows" ] || { echo "FAIL: the carried database is not empty: $rows"; exit 1; }
left="$(ls -A "$program/data")"
[ "$left" = "data.mdb" ] || { echo "FAIL: the data folder holds: $left"; exit 1; }
echo "PASS"
