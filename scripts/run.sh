#!/usr/bin/env bash
# Until the window exists, "running the program" means the database tool on a fresh sample:
# create a database, add a loopback host, list the tables, export the host, check the file.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if ! command -v cmake >/dev/null 2>&1 || ! command -v g++ >/dev/null 2>&1; then
  bash "$root/scripts/install-deps.sh"
fi
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target corvalt-mdb -j"${CORVALT_JOBS:-2}"
tool="$root/build/tools/mdb/corvalt-mdb"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
db="$work/hosts.mdb"

echo "\$ corvalt-mdb create $db"
"$tool" create "$db"
echo "\$ corvalt-mdb insert $db RD Host=127.0.0.1 Port=3389 Account=admin Abstract=本机 Remarks=..."
"$tool" insert "$db" RD Host=127.0.0.1 Port=3389 Account=admin Abstract=本机测试 "Remarks=loopback only"
echo "\$ corvalt-mdb tables $db"
"$tool" tables "$db"
echo "\$ corvalt-mdb export $db RD"
"$tool" export "$db" RD
echo "\$ corvalt-mdb check $db"
"$tool" check "$db" && echo "(no faults)"
if command -v mdb-json >/dev/null 2>&1; then
  echo "\$ mdb-json $db RD   (an independent reader)"
  mdb-json "$db" RD
fi
