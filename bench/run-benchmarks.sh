#!/usr/bin/env bash
# Builds the benchmarks in Release (own build folder) and runs them all, then prints one table of
# figures with their goals:
#   - start-up to a filled, shown list at 100,000 and 10,000 hosts against mdb-json's CPU time,
#     and resident memory per host (bench_startup);
#   - ping sweeps and the GUI thread's response times during them, 10,000 hosts half silent beside
#     fping on the same list, 100,000 hosts, each sweep's CPU seconds and threads (bench_ping_sweep:
#     needs root and fping, it makes a network namespace of its own and sends nothing outside it);
#   - the host list at 100,000 hosts: a filter keystroke, a sort by each column, a status result
#     with and without them (bench_host_list);
#   - one row added, changed and deleted in a small and a large table, all rows read, check of a
#     100,000-row file and 1,000 rows added to it in one transaction (InsertBench, when Google
#     Benchmark is installed): every write first walks its table as check does, so one insert into
#     the 100,000-row file is held to check's cost and 0.25 s, and the 1,000 rows to twice one
#     insert;
#   - corvalt-mdb export against mdb-json (compare-export.sh).
# Progress goes to standard error, the table to standard output. A missed goal is reported, not a failure: the exit code is non-zero only when something could
# not be built or run.
#
#   sudo bash bench/run-benchmarks.sh
#
# BUILD_DIR (default build-bench), CORVALT_JOBS (default 2), RUNS (start-up runs, default 3).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
jobs="${CORVALT_JOBS:-2}"
runs="${RUNS:-3}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
figures="$work/figures"
: >"$figures"
failed=0

step() { echo "== $*" >&2; }
figure() { echo "$*" | tee -a "$figures" >&2; }

step "configure $build (Release)"
if ! cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCORVALT_BENCH=ON >"$work/configure.log" 2>&1; then
  tail -30 "$work/configure.log" >&2
  echo "configure failed" >&2
  exit 1
fi
targets=(bench_startup bench_ping_sweep bench_host_list corvalt-mdb bench_make_export_file)
# InsertBench exists when Google Benchmark was found.
[[ -d "$build/bench/CMakeFiles/InsertBench.dir" ]] && targets+=(InsertBench)
step "build ${targets[*]} (-j$jobs)"
if ! cmake --build "$build" --target "${targets[@]}" -j"$jobs" >"$work/build.log" 2>&1; then
  grep -E 'error|Error' "$work/build.log" | head -30 >&2
  echo "build failed" >&2
  exit 1
fi

step "start-up and memory (median of $runs runs)"
"$build/bench/bench_startup" --runs "$runs" | tee -a "$figures" >&2 || failed=1

step "ping sweeps"
"$build/bench/bench_ping_sweep" | tee -a "$figures" >&2 || failed=1

step "the host list's filter and sort"
"$build/bench/bench_host_list" | tee -a "$figures" >&2 || failed=1

if [[ " ${targets[*]} " == *" InsertBench "* ]]; then
  step "InsertBench"
  if "$build/bench/InsertBench" --benchmark_format=console 2>/dev/null >"$work/insert.txt"; then
    cat "$work/insert.txt" >&2
    # Name, real time, unit: e.g. "BM_InsertOneRow/10/real_time 19.0 ms 2.05 ms 42".
    read_all=$(awk '$1 == "BM_ReadAllRows/10000" { print $2, $3, "wall,", $4, $5, "CPU" }' "$work/insert.txt")
    ms() { awk -v n="$1" '$1 == n && $3 == "ms" { print $2 }' "$work/insert.txt"; }
    for op in Insert Update Delete; do
      small=$(ms "BM_${op}OneRow/10/real_time")
      for size in 10000 100000; do
        large=$(ms "BM_${op}OneRow/$size/real_time")
        [[ -z "$large" ]] && continue
        if [[ -n "$small" ]]; then
          ratio=$(awk -v a="$large" -v b="$small" 'BEGIN { printf "%.2f", a / b }')
          figure "${op,,} one row (open, check the table, write, close): 10 rows $small ms, $size rows $large ms, ratio $ratio"
        else
          figure "${op,,} one row: $size rows $large ms"
        fi
      done
    done
    one=$(ms "BM_InsertOneRow/100000/real_time")
    check=$(ms "BM_CheckFile/100000/real_time")
    batch=$(ms "BM_InsertThousandRows/100000/real_time")
    if [[ -n "$one" && -n "$check" && -n "$batch" ]]; then
      verdict=$(awk -v o="$one" -v c="$check" 'BEGIN { print (o <= 250 && o <= c) ? "met" : "MISSED" }')
      figure "one insert into 100000 rows $one ms, check of that file $check ms (goal: insert <= 250 ms and <= check): $verdict"
      verdict=$(awk -v b="$batch" -v o="$one" 'BEGIN { printf "%.2fx: %s", b / o, (b <= 2 * o) ? "met" : "MISSED" }')
      figure "1000 rows in one insertRows into 100000 rows $batch ms, against one insert (goal <= 2x) $verdict"
    fi
    [[ -n "$read_all" ]] && figure "read all 10000 rows: $read_all"
  else
    figure "InsertBench: FAILED to run"
    failed=1
  fi
fi

step "export against mdb-json"
if BUILD_DIR="$build" BUILD_TYPE=Release CORVALT_JOBS="$jobs" bash "$root/bench/compare-export.sh" >"$work/export.txt" 2>&1; then
  cat "$work/export.txt" >&2
  line=$(grep -E '^(median: )?corvalt-mdb .*ratio' "$work/export.txt" | tail -1)
  figure "export 100000 rows: ${line#median: }"
else
  cat "$work/export.txt" >&2
  figure "export 100000 rows: FAILED to run"
  failed=1
fi

echo
echo "== figures ($(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), Release build in $build)"
cat "$figures"
exit "$failed"
