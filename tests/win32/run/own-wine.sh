# Sourced by the runs of the real Windows program, after `driver` is set: a work folder, a
# throwaway Wine prefix in it, the helper that starts an X display, and the cleanup that ends the
# program, Wine, the display and the folder however the run ends. Sets `work`, `program_pid`
# (empty) and WINEPREFIX; defines `fail`, which prints the dialogs shown before it exits.
# CORVALT_WINEDEBUG (e.g. +loaddll) turns on Wine's traces for a run.
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/xvfb.sh"
work="$(mktemp -d)"
program_pid=""
export WINEPREFIX="$work/prefix" WINEDEBUG=${CORVALT_WINEDEBUG:--all}
cleanup() {
  [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null
  wineserver -k 2>/dev/null || true
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  wine "$driver" dialogs || true
  exit 1
}
