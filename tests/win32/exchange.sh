#!/usr/bin/env bash
# Database files travel between the builds: one build's corvalt-mdb creates a file (with a Chinese
# name) and inserts rows with Chinese text, the other's exports them byte for byte as the first
# does, and mdbtools' mdb-json reads the same values; then the other way round.
#
#   exchange.sh LINUX_CORVALT_MDB WINDOWS_CORVALT_MDB WINE_PREFIX
#
# Exit 0: both ways agree; 77: no Linux tool given (skipped); anything else: a difference.
set -euo pipefail
linux="${1:-}"
windows="$2"
prefix="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ -z "$linux" ]; then
  echo "exchange.sh: no Linux corvalt-mdb given (CORVALT_LINUX_MDB): skipped"
  exit 77
fi
# Wine hands our arguments to the program in the locale's encoding.
export LC_ALL=C.UTF-8
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

on_linux() { "$linux" "$@"; }
on_windows() { "$here/../../scripts/wine-run.sh" "$prefix" "$windows" "$@"; }

memo="$(for _ in $(seq 150); do printf '备注'; done)"  # 600 bytes of UTF-8: a long value
rows=(
  "Host=服务器 一|Port=3389|Account=管理员|Abstract=机房 \"甲\"\\乙|Remarks=$memo"
  "Host=10.0.0.2|Account=Administrator|Abstract=表|Remarks=一行"
  "Host=主机-三.example"
)

# $1 and $2: the writing and the reading side; $3: the file.
exchange() {
  local writer="$1" reader="$2" file="$3" ids="" row
  "$writer" create "$file"
  for row in "${rows[@]}"; do
    local fields=()
    IFS='|' read -r -a fields <<<"$row"
    ids+="$("$writer" insert "$file" RD "${fields[@]}")"$'\n'
  done
  if [ "$ids" != $'1\n2\n3\n' ]; then
    echo "exchange.sh: $writer numbered the rows $ids"
    return 1
  fi
  "$writer" export "$file" RD >"$work/written.json"
  "$reader" export "$file" RD >"$work/read.json"
  "$reader" check "$file"
  if ! cmp "$work/written.json" "$work/read.json"; then
    diff "$work/written.json" "$work/read.json" || true
    return 1
  fi
  mdb-json "$file" RD >"$work/mdbtools.json"
  # mdb-json leaves NULL fields out; apart from that the same objects, line for line.
  node -e '
    const fs = require("fs");
    const lines = (f) => fs.readFileSync(f, "utf8").split("\n").filter((l) => l !== "").map((l) => JSON.parse(l));
    const ours = lines(process.argv[1]).map((r) => Object.fromEntries(Object.entries(r).filter(([, v]) => v !== null)));
    const theirs = lines(process.argv[2]);
    if (JSON.stringify(ours) !== JSON.stringify(theirs)) {
      console.log("mdb-json reads otherwise:\n" + JSON.stringify(theirs) + "\n" + JSON.stringify(ours));
      process.exit(1);
    }' "$work/read.json" "$work/mdbtools.json"
  if [ "$(wc -l <"$work/read.json")" != 3 ]; then
    echo "exchange.sh: not three rows"
    return 1
  fi
}

exchange on_windows on_linux "$work/从Windows.mdb"
exchange on_linux on_windows "$work/从Linux.mdb"
echo "exchange.sh: both ways agree"
