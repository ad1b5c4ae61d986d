#!/usr/bin/env bash
# Runs a program of the Windows build under Wine: wine-run.sh PREFIX PROGRAM.exe [ARGUMENT...].
# PREFIX is a throwaway Wine prefix (never the user's own ~/.wine); the first call creates it and
# imports the settings the tests rely on (wine-settings.reg), later calls reuse it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
prefix="$1"; shift

export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# No .NET or browser engine to install into the prefix: the program uses neither.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

if [ ! -f "$prefix/corvalt-ready" ]; then
  mkdir -p "$prefix"
  (
    flock 9
    if [ ! -f "$prefix/corvalt-ready" ]; then
      wineboot --init >/dev/null 2>&1
      wine regedit /S "$(winepath -w "$here/wine-settings.reg")" >/dev/null 2>&1
      # The prefix is ready once its server has ended and written the registry. Wine's driver
      # hosts (winedevice.exe) have been seen to outlive a services.exe that went away, which the
      # server then waits on for ever: past a minute they are ended, and the server ends as usual.
      if ! timeout 60 wineserver --wait; then
        timeout 60 wineboot --kill >/dev/null 2>&1 || true
        timeout 60 wineserver --wait || wineserver -k
      fi
      touch "$prefix/corvalt-ready"
    fi
  ) 9>"$prefix.lock"
fi
exec wine "$@"
