#!/usr/bin/env bash
# The real program, closed while a ping sweep is under way: it ends at once with exit code 0, not
# after the sweep's remaining pings. Its list holds 127.0.0.1 and then 60 rows of a host that never
# answers (their time-out keeps the sweep waiting for a second); the close is the platform's close
# command, SIGTERM, sent once the sweep's thread is there. The test runs in a network namespace of its own: the silent host sits
# behind a veth pair whose far end drops everything, and nothing can leave the machine.
# Usage: CloseMidSweepTest.sh BUILT_PROGRAM_FOLDER CORVALT_MDB   (needs root)
set -euo pipefail
if [ -z "${CORVALT_IN_OWN_NETNS:-}" ]; then
  exec unshare --net env CORVALT_IN_OWN_NETNS=1 bash "$0" "$@"
fi
built="$1"
mdb="$2"

work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

ip link set lo up
ip link add silent0 type veth peer name silent1
ip addr add 10.231.0.1/24 dev silent0
ip neigh add 10.231.0.2 lladdr 02:00:00:00:00:02 dev silent0 nud permanent
ip link set silent0 up
ip link set silent1 up

program="$work/program"
home="$work/home"
mkdir -p "$program/data" "$home"
cp "$built/corvalt" "$built/ads.html" "$program/"
"$mdb" create "$program/data/data.mdb"
"$mdb" insert "$program/data/data.mdb" RD Host=127.0.0.1 Port=3389 >/dev/null
for _ in $(seq 60); do
  "$mdb" insert "$program/data/data.mdb" RD Host=10.231.0.2 Port=3389 >/dev/null
done

env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DOCUMENTS_DIR HOME="$home" XDG_CONFIG_HOME="$home/.config" \
  XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$work" \
  QT_QPA_PLATFORM=offscreen "$program/corvalt" &
pid=$!

# Mid-sweep: the sweep's thread exists (it names itself); SIGTERM is caught from the first moment.
sweeping() { grep -qx "ping sweep" /proc/"$pid"/task/*/comm 2>/dev/null; }
for _ in $(seq 600); do
  kill -0 "$pid" 2>/dev/null || fail "the program ended before its first sweep"
  sweeping && break
  sleep 0.1
done
sweeping || fail "no sweep within 60 s of start-up"
sleep 0.3  # past 127.0.0.1, the silent hosts still waiting

closed_at=$(date +%s%N)
kill -TERM "$pid"
# Only a program that hangs on its way out misses this.
for _ in $(seq 200); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  fail "still running 20 s after the close"
fi
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "exit code $status after closing mid-sweep"
echo "PASS: ended $(( ($(date +%s%N) - closed_at) / 1000000 )) ms after the close (measured in 0.1 s steps)"
