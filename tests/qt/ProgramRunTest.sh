#!/usr/bin/env bash
# The real program, started from a program folder of its own whose name is Chinese with a space.
# 1. An empty "data": it writes the carried database there and nothing else; SIGTERM (the
#    platform's close command) ends it with exit code 0. Qt's Chinese texts are the ones the
#    folder's "translations" carries.
# 2. A damaged "data.mdb": SIGTERM while the start-up message box is up still ends it with exit
#    code 0, and the file is left byte for byte. Qt's Chinese texts are the Qt installation's.
# 3. A database another program holds locked: a close request (SIGTERM, SIGINT, SIGHUP) while the
#    start-up waits for it, or once its "busy" box is up, ends it with exit code 0, the file left
#    byte for byte.
# Usage: ProgramRunTest.sh BUILT_PROGRAM_FOLDER CORVALT_MDB
set -euo pipefail
built="$1"
mdb="$2"

work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Starts a fresh copy of the program in "$work/$1/程序 目录" with its own HOME, with "$2" as its
# database and, when "$3" is "translations", the build's translations folder.
start() {
  program="$work/$1/程序 目录"
  home="$work/$1/home"
  mkdir -p "$program/data" "$home"
  cp "$built/corvalt" "$built/ads.html" "$program/"
  [ -z "${2:-}" ] || cp "$2" "$program/data/data.mdb"
  if [ "${3:-}" = translations ]; then
    [ -f "$built/translations/qtbase_zh_CN.qm" ] ||
      fail "the build's program folder has no translations (package qt6-translations-l10n)"
    cp -r "$built/translations" "$program/"
  fi
  env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DOCUMENTS_DIR HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$work" \
    QT_QPA_PLATFORM=offscreen "$program/corvalt" &
  pid=$!
}

# Waits (only a hang misses the deadline) until the program catches SIGTERM and, if given, a file exists.
wait_ready() {
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || fail "the program ended during start-up"
    caught="$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)"
    if [ -n "$caught" ] && (( (16#$caught >> 14) & 1 )) && { [ -z "${1:-}" ] || [ -e "$1" ]; }; then
      return 0
    fi
    sleep 0.1
  done
  fail "not ready after 60 s"
}

# Prints the Qt translation the program loaded (the file stays mapped while it is installed), once
# it has loaded one; nothing when none is loaded after 60 s (only a hang misses that).
qt_translation() {
  local file
  for _ in $(seq 600); do
    file="$(grep -o '/.*/qtbase_zh_CN\.qm$' "/proc/$pid/maps" | head -n1 || true)"
    [ -z "$file" ] || break
    sleep 0.1
  done
  echo "$file"
}

close_with_sigterm() { close_with TERM "$1"; }
close_with() {
  kill -"$1" "$pid"
  for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "still running 60 s after SIG$1 ($2)"
  status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" -eq 0 ] || fail "exit code $status after SIG$1 ($2)"
}

# 1. Empty data folder.
start empty "" translations
wait_ready "$program/data/data.mdb"
loaded="$(qt_translation)"
[ "$loaded" = "$program/translations/qtbase_zh_CN.qm" ] || fail "Qt's texts loaded from '$loaded'"
close_with_sigterm "empty data folder"
tables="$("$mdb" tables "$program/data/data.mdb")"
[ "$tables" = "RD" ] || fail "tables of the written database: $tables"
rows="$("$mdb" export "$program/data/data.mdb" RD)"
[ -z "$rows" ] || fail "the carried database is not empty: $rows"
left="$(ls -A "$program/data")"
[ "$left" = "data.mdb" ] || fail "the data folder holds: $left"

# 2. A damaged database: the start-up shows its message box, which SIGTERM closes with the program.
head -c 8192 /dev/urandom >"$work/damaged.mdb"
start damaged "$work/damaged.mdb"
wait_ready
sleep 1  # give the message box time to come up; SIGTERM must work before it as well as during it
loaded="$(qt_translation)"
case "$loaded" in
  "" | "$program"/*) fail "Qt's texts loaded from '$loaded', not the Qt installation's" ;;
esac
close_with_sigterm "damaged database"
cmp -s "$work/damaged.mdb" "$program/data/data.mdb" || fail "the damaged database was changed"

# 3. A locked database. The start-up waits 3 s for the lock, then says the database is busy.
"$mdb" create "$work/locked.mdb"
for when in "TERM 1.5" "INT 1.5" "HUP 1.5" "TERM 6"; do
  read -r signal delay <<<"$when"
  folder="$work/locked-$signal-$delay/程序 目录"
  mkdir -p "$folder/data"
  cp "$work/locked.mdb" "$folder/data/data.mdb"
  # The holder is the process that holds the lock: killing it releases the lock at once.
  (flock -x 9 && exec sleep 120) 9<>"$folder/data/data.mdb" >/dev/null 2>&1 &
  holder=$!
  until ! flock -n -x "$folder/data/data.mdb" true; do sleep 0.05; done  # held from before the start
  start "locked-$signal-$delay" ""
  wait_ready
  sleep "$delay"
  close_with "$signal" "locked database, after ${delay} s"
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  cmp -s "$work/locked.mdb" "$program/data/data.mdb" || fail "the locked database was changed"
done

echo "PASS"
