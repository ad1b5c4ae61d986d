#!/usr/bin/env bash
# The portable archive unpacked into a folder of the user's own (its name Chinese with a space):
# the program keeps its data in the "data" folder it carries, not in the user's data folder.
# Usage: PortableTest.sh ARCHIVE.tar.gz
set -euo pipefail
archive="$(realpath "$1")"
work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$work/便携 版" "$work/home"
tar -xzf "$archive" -C "$work/便携 版"
program="$work/便携 版/corvalt"
for file in corvalt mstsc.exe corvalt-mdb ads.html translations/qtbase_zh_CN.qm; do [ -f "$program/$file" ] || fail "the archive lacks $file"; done
[ -d "$program/data" ] && [ -z "$(ls -A "$program/data")" ] || fail "the archive carries no empty data folder"

env -i HOME="$work/home" XDG_RUNTIME_DIR="$work" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen "$program/corvalt" &
pid=$!
for _ in $(seq 600); do
  [ -f "$program/data/data.mdb" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended during start-up"
  sleep 0.1
done
[ -f "$program/data/data.mdb" ] || fail "no database beside the program after 60 s"
kill -TERM "$pid"
wait "$pid" || true
pid=""
[ "$("$program/corvalt-mdb" tables "$program/data/data.mdb")" = "RD" ] || fail "the database beside the program"
[ ! -e "$work/home/.local/share/corvalt" ] || fail "a portable program wrote into the user's data folder"
echo "PASS"
