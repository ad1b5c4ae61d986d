#!/usr/bin/env bash
# The manual pages render without a single warning, through groff as man does and through man
# itself. Skipped (77) where neither is installed.
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: $0 PAGE..." >&2; exit 2; }
command -v groff >/dev/null 2>&1 || { echo "groff is not installed"; exit 77; }
failed=0
for page in "$@"; do
  out="$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1)" || { echo "$page: groff failed"; failed=1; }
  [ -z "$out" ] || { echo "$page: groff warns:"; echo "$out"; failed=1; }
  if command -v man >/dev/null 2>&1; then
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || { echo "$page: man -l warns:"; echo "$warnings"; failed=1; }
    rendered="$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)" || { echo "$page: man -l failed"; failed=1; }
    # The sections a reader looks for first.
    for section in NAME SYNOPSIS DESCRIPTION "SEE ALSO"; do
      grep -qx "$section" <<<"$rendered" || { echo "$page: no $section section"; failed=1; }
    done
  fi
done
exit "$failed"
