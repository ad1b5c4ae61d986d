#!/usr/bin/env bash
# The Windows ping sweep with a name server that never answers: in a mount namespace of its own,
# the resolver that Wine's lookups go through is pointed at 127.0.0.1 with time-outs of minutes,
# and the test binds that address's port 53 itself, never answering. Needs root (the caller's
# network namespace holds loopback only, so nothing leaves it either way).
#
#   silent-name-server.sh WINDOWS_PING_TEST WINE_PREFIX
set -euo pipefail
test="$1" prefix="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ "$(id -u)" = 0 ] || { echo "SKIP: needs root for a mount namespace"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf 'nameserver 127.0.0.1\noptions timeout:30 attempts:5\n' >"$work/resolv.conf"
export CORVALT_SILENT_NAME_SERVER=1
unshare -m bash -c '
  mount --make-rprivate / && mount --bind "$1" /etc/resolv.conf &&
  exec "$2/../../scripts/wine-run.sh" "$3" "$4" --gtest_filter=PingSweep.ASilentNameServerHoldsUpNoSweep
' bash "$work/resolv.conf" "$here" "$prefix" "$test"
