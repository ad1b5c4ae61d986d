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

# The cross-build's packages; an X display of its own to run the program or its tests on.
groups=(windows)
if [ "$test" = 1 ] || [ "$run" = 1 ]; then groups+=(display); fi
if [ "$test" = 1 ]; then groups+=(windows-tests); fi
bash "$root/scripts/install-deps.sh" "${groups[@]}"

# Wine here runs 64-bit programs only (these machines' kernels run no 32-bit ones): the 32-bit
# build takes the carried database's source from the 64-bit one, and its tests are built, not run.
carried=()
if [ "$arch" = i686 ]; then
  [ -f "$root/build-win64/src/core/CarriedEmptyDatabase.cpp" ] || bash "$root/scripts/build-windows.sh" x86_64
  carried=(-DCORVALT_CARRIED_DATABASE_SOURCE="$root/build-win64/src/core/CarriedEmptyDatabase.cpp")
  test=0 run=0
fi

echo "== $build: configure and build ($arch)"
toolchain="$root/cmake/mingw-w64.cmake"
[ "$arch" = i686 ] && toolchain="$root/cmake/mingw-w64-i686.cmake"
# Files one build writes, the other reads: the Linux build's corvalt-mdb, when there is one, takes
# part in the Windows tests.
linux_mdb="$root/build/tools/mdb/corvalt-mdb"
[ -x "$linux_mdb" ] || linux_mdb=""
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${carried[@]}" \
  -DCORVALT_LINUX_MDB="$linux_mdb"
cmake --build "$build" -j"$jobs"

# The zip holds the program folder as a user unpacks it: the programs, the page, an empty data/.
# The programs ship stripped; their debug information stays in the build, in debug/NAME.debug,
# which each stripped program names (a debugger given that folder finds it).
zip="$build/corvalt-windows-$arch.zip"
staging="$build/zip/Corvalt"
rm -rf "$build/zip" "$zip" "$build/debug"
mkdir -p "$staging/data" "$build/debug"
cp "$build/program/ads.html" "$staging/"
for exe in corvalt.exe corvalt-mdb.exe; do
  "$arch-w64-mingw32-objcopy" --only-keep-debug "$build/program/$exe" "$build/debug/$exe.debug"
  "$arch-w64-mingw32-strip" --strip-debug --strip-unneeded -o "$staging/$exe" "$build/program/$exe"
  (cd "$build/debug" && "$arch-w64-mingw32-objcopy" --add-gnu-debuglink="$exe.debug" "$staging/$exe")
  if "$arch-w64-mingw32-objdump" -h "$staging/$exe" | grep -q ' \.debug_'; then
    echo "$staging/$exe still carries debug sections" >&2
    exit 1
  fi
  # Every resource (icon, manifest, version) is in Chinese (PRC), as the version block says.
  languages="$("$arch-w64-mingw32-objdump" -p "$staging/$exe" | awk '/Language Table/ { getline; print $4 }' | sort -u)"
  if [ "$languages" != "0x000804," ]; then
    echo "$staging/$exe has resources in languages: $languages" >&2
    exit 1
  fi
done
(cd "$build/zip" && cmake -E tar cf "$zip" --format=zip Corvalt)
ls -l "$staging"/*.exe "$zip" | awk '{ print "   ", $5, $NF }'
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
  # The program runs from its build folder in a Wine prefix of its own; a first run gets the same
  # loopback-only sample hosts as the Linux run.
  prefix="$build/wine-run"
  wine_run() { "$root/scripts/wine-run.sh" "$prefix" "$@"; }
  data="$build/program/data"
  if [ -z "$(ls -A "$data")" ]; then
    echo "Empty data folder: writing a sample $data/data.mdb"
    wine_run cmd /c exit
    database="$(WINEPREFIX="$prefix" winepath -w "$data/data.mdb")"
    wine_run "$build/program/corvalt-mdb.exe" create "$database"
    wine_run "$build/program/corvalt-mdb.exe" insert "$database" RD Host=127.0.0.1 Port=3389 Account=admin \
      Abstract=本机测试 "Remarks=full address:s:127.0.0.1" >/dev/null
    wine_run "$build/program/corvalt-mdb.exe" insert "$database" RD Host=localhost Port=3390 Account=测试用户 \
      Abstract=第二个端口 "Remarks=full address:s:localhost:3390" >/dev/null
  fi
  if [ -n "${DISPLAY:-}" ]; then
    exec "$root/scripts/wine-run.sh" "$prefix" "$build/program/corvalt.exe"
  fi
  echo "No display on this machine: running the program under Wine on Xvfb and taking screenshots."
  source "$root/scripts/lib/xvfb.sh"
  work="$(mktemp -d)"
  trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null; xvfb_stop; rm -rf "$work"' EXIT
  if ! xvfb_start Xvfb 800x600 "$work/xvfb.log"; then
    echo "$XVFB_ERROR" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY="$XVFB_DISPLAY"
  title="Corvalt终端服务管理器1.00"
  driver="$build/tests/windows/driver.exe"
  shots="$build/screenshots"
  mkdir -p "$shots"
  wine_run "$build/program/corvalt.exe" &
  program_pid=$!
  wine_run "$driver" wait "$title"
  sleep 2  # the first ping sweep fills the status column
  import -display "$DISPLAY" -window root "$shots/main-window.png"
  wine_run "$driver" click "$title" 系统设置
  wine_run "$driver" wait 系统设置
  import -display "$DISPLAY" -window root "$shots/settings-window.png"
  wine_run "$driver" click 系统设置 取消
  wine_run "$driver" close "$title"
  wait "$program_pid"
  echo "$shots/main-window.png"
  echo "$shots/settings-window.png"
fi
