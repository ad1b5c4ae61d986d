#!/usr/bin/env bash
# Times `corvalt-mdb export` next to `mdb-json` on the same 100,000-row table with memos, written
# by our own writer. Goal: ours at least 3 times faster. Run by hand: bash bench/compare-export.sh
# (BUILD_DIR, BUILD_TYPE, ROWS, RUNS from the environment; run-benchmarks.sh calls it too).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
rows="${ROWS:-100000}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" --target corvalt-mdb bench_make_export_file -j"${CORVALT_JOBS:-2}" >/dev/null
tool="$build/tools/mdb/corvalt-mdb"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
db="$work/export.mdb"
echo "writing $rows rows ..."
"$build/bench/bench_make_export_file" "$db" "$rows"
ls -l "$db"

# Same rows from both, or the timing means nothing.
ours_rows=$("$tool" export "$db" RD | wc -l)
their_rows=$(mdb-json "$db" RD | wc -l)
echo "rows: corvalt-mdb $ours_rows, mdb-json $their_rows"

if command -v hyperfine >/dev/null 2>&1; then
  hyperfine --warmup 1 --runs "${RUNS:-5}" --export-json "$work/times.json" \
    -n corvalt-mdb "$tool export $db RD > /dev/null" \
    -n mdb-json "mdb-json $db RD > /dev/null"
  node -e '
    const r = require(process.argv[1]).results;
    const t = Object.fromEntries(r.map(x => [x.command, x.median]));
    console.log(`median: corvalt-mdb ${t["corvalt-mdb"].toFixed(3)} s, mdb-json ${t["mdb-json"].toFixed(3)} s, ` +
                `ratio ${(t["mdb-json"] / t["corvalt-mdb"]).toFixed(2)}x (goal >= 3x)`);
  ' "$work/times.json"
else
  TIMEFORMAT="%R"
  ours=$( { time "$tool" export "$db" RD >/dev/null; } 2>&1 )
  theirs=$( { time mdb-json "$db" RD >/dev/null; } 2>&1 )
  echo "corvalt-mdb ${ours}s, mdb-json ${theirs}s, ratio $(echo "scale=2; $theirs / $ours" | bc)x (goal >= 3x)"
fi
