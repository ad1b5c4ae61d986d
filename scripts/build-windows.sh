#!/usr/bin/env bash
# The Windows program, cross-built with mingw-w64: a portable program folder and its zip.
#   bash scripts/build-windows.sh [x86_64|i686] [--test] [--run]
# Output: build-win64/program/ (or build-win32/ for i686) with corvalt.exe, corvalt-mdb.exe,
# ads.html and an empty data/, and build-win64/corvalt-windows-x86_64.zip. --test also runs the
# Windows tests under Wine (inside a network namespace of their own; needs root); --run starts the
# program under Wine on a display of its own and saves a screenshot of its main window.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${CORVALT_JOBS:-2}"
arch="x86_64" test=0 run=0
for argument in "$@"; do
  case "$argument" in
    x86_64|i686) arch="$argument" ;;
    --test) test=1 ;;
    --run) run=1 ;;
    *) echo "usage: $0 [x86_64|i686] [--test] [--run]" >&2; exit 1 ;;
  esac
done
build="$root/build-win64"
[ "$arch" = i686 ] && build="$root/build-win32"

bash "$root/scripts/install-deps.sh"

echo "== $build: configure and build ($arch)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALT_MINGW_ARCH="$arch" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake"
cmake --build "$build" -j"$jobs"

# The zip holds the program folder as a user unpacks it: the programs, the page, an empty data/.
zip="$build/corvalt-windows-$arch.zip"
staging="$build/zip/Corvalt"
rm -rf "$build/zip" "$zip"
mkdir -p "$staging/data"
cp "$build/program/corvalt.exe" "$build/program/corvalt-mdb.exe" "$build/program/ads.html" "$staging/"
(cd "$build/zip" && cmake -E tar cf "$zip" --format=zip Corvalt)
echo "== $zip"

if [ "$test" = 1 ]; then
  echo "== $build: tests under Wine"
  # Every test inside one network namespace with loopback only: the ping tests reach nothing else,
  # and Wine's own services, which send the echo requests, start inside it.
  wineserver_prefix="$build/wine"
  WINEPREFIX="$wineserver_prefix" wineserver -k 2>/dev/null || true
  unshare -n bash -c "ip link set lo up && ctest --test-dir '$build' --output-on-failure -j'$jobs'"
fi

if [ "$run" = 1 ]; then
  shots="$root/build/screenshots"
  mkdir -p "$shots"
  display=":$((200 + RANDOM % 700))"
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  prefix="$build/wine-run"
  export DISPLAY="$display"
  "$root/scripts/wine-run.sh" "$prefix" "$build/program/corvalt.exe" &
  sleep 20
  import -display "$display" -window root "$shots/windows-main-window.png"
  WINEPREFIX="$prefix" wineserver -k || true
  kill "$xvfb" 2>/dev/null || true
  echo "$shots/windows-main-window.png"
fi
