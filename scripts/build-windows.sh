#!/usr/bin/env bash
# The Windows program, cross-built with mingw-w64: a portable program folder and its zip.
#   bash scripts/build-windows.sh [x86_64|i686] [--test] [--run]
# Output: build-win64/program/ (or build-win32/ for i686) with corvalt.exe, corvalt-mdb.exe, its
# DLLs, ads.html and an empty data/; build-win64/shipped/, what ships, with its notices; the zip
# build-win64/corvalt-windows-x86_64.zip and the installer build-win64/corvalt-VERSION-x64.msi
# (signed when CORVALT_SIGN_CERT names a certificate, see sign() below). --test also runs the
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

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
cross="$arch-w64-mingw32"
mingw_arch="$arch"
[ "$arch" = i686 ] || mingw_arch="x86-64"

# What ships: the programs stripped (their debug information stays in the build, in
# debug/NAME.debug, which each stripped program names for a debugger), the page, the LGPL DLLs
# (stripped of their symbols too), and the notices of everything the programs carry.
shipped="$build/shipped"
rm -rf "$shipped" "$build/debug"
mkdir -p "$shipped/notices" "$build/debug"
cp "$build/program/ads.html" "$shipped/"
for exe in corvalt.exe corvalt-mdb.exe; do
  "$cross-objcopy" --only-keep-debug "$build/program/$exe" "$build/debug/$exe.debug"
  "$cross-strip" --strip-debug --strip-unneeded -o "$shipped/$exe" "$build/program/$exe"
  (cd "$build/debug" && "$cross-objcopy" --add-gnu-debuglink="$exe.debug" "$shipped/$exe")
  if "$cross-objdump" -h "$shipped/$exe" | grep -q ' \.debug_'; then
    echo "$shipped/$exe still carries debug sections" >&2
    exit 1
  fi
  # Every resource (icon, manifest, version) is in Chinese (PRC), as the version block says.
  languages="$("$cross-objdump" -p "$shipped/$exe" | awk '/Language Table/ { getline; print $4 }' | sort -u)"
  if [ "$languages" != "0x000804," ]; then
    echo "$shipped/$exe has resources in languages: $languages" >&2
    exit 1
  fi
  # Bound at load time: only Windows' known DLLs (always taken from System32) and the LGPL DLLs
  # beside the program; every other system DLL is delay-loaded (see cmake/DelayLoad.cmake).
  unexpected="$("$cross-objdump" -p "$shipped/$exe" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' |
    grep -vxE 'kernel32.dll|user32.dll|gdi32.dll|advapi32.dll|shell32.dll|ole32.dll|ws2_32.dll|msvcrt.dll|libgcrypt-20.dll' || true)"
  if [ -n "$unexpected" ]; then
    echo "$shipped/$exe loads these DLLs at start, before it limits the DLL search: $unexpected" >&2
    exit 1
  fi
done
# ... and the program still names the delay-loaded ones (the GNU linker leaves the header's
# delay-import entry empty; the loads go through the thunks, which need none).
for dll in comctl32 uxtheme msimg32 iphlpapi bcrypt; do
  grep -qaF "$dll.dll" "$shipped/corvalt.exe" || { echo "corvalt.exe does not delay-load $dll.dll" >&2; exit 1; }
done
for dll in libgcrypt-20.dll libgpg-error-0.dll; do
  "$cross-strip" --strip-unneeded -o "$shipped/$dll" "$build/program/$dll"
done

# The notices: ours, then each third-party part's licence as its Debian package states it.
cp /usr/share/common-licenses/LGPL-2.1 "$shipped/notices/LGPL-2.1.txt"
cp /usr/share/doc/libgcrypt-mingw-w64-dev/copyright "$shipped/notices/libgcrypt.txt"
cp /usr/share/doc/libgpg-error-mingw-w64-dev/copyright "$shipped/notices/libgpg-error.txt"
cp "/usr/share/doc/mingw-w64-$mingw_arch-dev/copyright" "$shipped/notices/mingw-w64.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$shipped/notices/gcc-runtime.txt"
source_of() { dpkg-query -W -f '${source:Package} ${source:Version}' "$1"; }
{
  echo "Corvalt终端服务管理器 $version"
  echo "Copyright 2026 The Corvalt developers. All rights reserved."
  echo
  echo "The program also carries the following software of others, each under its own licence:"
  echo
  echo "libgcrypt-20.dll: libgcrypt, LGPL-2.1 or later (libgcrypt.txt, LGPL-2.1.txt)."
  echo "  Built by Debian from the source package $(source_of libgcrypt-mingw-w64-dev); symbols stripped."
  echo "libgpg-error-0.dll: libgpg-error, LGPL-2.1 or later (libgpg-error.txt, LGPL-2.1.txt)."
  echo "  Built by Debian from the source package $(source_of libgpg-error-mingw-w64-dev); symbols stripped."
  echo "  Both are separate DLLs so that you may replace them with your own build of these libraries"
  echo "  (the same names, the same interface); the programs load them from their own folder."
  echo "  Their source is Debian's (apt-get source with the names and versions above); on request"
  echo "  we send it to you."
  echo "corvalt.exe and corvalt-mdb.exe contain:"
  echo "  the mingw-w64 runtime and its winpthreads library ($(source_of "mingw-w64-$mingw_arch-dev")),"
  echo "  under the licences in mingw-w64.txt;"
  echo "  the runtime libraries libgcc and libstdc++ of GCC $("$cross-gcc-posix" -dumpfullversion | sed "s/-posix$//") ($(source_of gcc-mingw-w64-base)),"
  echo "  GPL-3 with the GCC Runtime Library Exception, in gcc-runtime.txt."
} | sed 's/$/\r/' > "$shipped/notices/NOTICES.txt"

# Signing, when given a code-signing certificate and its key (PEM files, or a PKCS#12 file as
# CORVALT_SIGN_CERT with CORVALT_SIGN_KEY unset; CORVALT_SIGN_PASS its password if any).
sign() {
  [ -n "${CORVALT_SIGN_CERT:-}" ] || return 0
  local file="$1" key_options=(-certs "$CORVALT_SIGN_CERT" -key "${CORVALT_SIGN_KEY:-}")
  [ -n "${CORVALT_SIGN_KEY:-}" ] || key_options=(-pkcs12 "$CORVALT_SIGN_CERT")
  [ -z "${CORVALT_SIGN_PASS:-}" ] || key_options+=(-pass "$CORVALT_SIGN_PASS")
  osslsigncode sign "${key_options[@]}" -h sha256 -n "Corvalt终端服务管理器" -in "$file" -out "$file.signed" >/dev/null
  mv "$file.signed" "$file"
  # A certificate given as PEM is its own trust anchor for the check (a self-made one, in CI).
  if [ -n "${CORVALT_SIGN_KEY:-}" ] && ! osslsigncode verify -CAfile "$CORVALT_SIGN_CERT" -in "$file" >"$build/verify.log" 2>&1; then
    cat "$build/verify.log" >&2
    echo "the signature of $file does not verify" >&2
    exit 1
  fi
  echo "   signed $file"
}
sign "$shipped/corvalt.exe"
sign "$shipped/corvalt-mdb.exe"

# The portable zip: the program folder as a user unpacks it, with an empty data/.
zip="$build/corvalt-windows-$arch.zip"
rm -rf "$build/zip" "$zip"
mkdir -p "$build/zip"
cp -r "$shipped" "$build/zip/Corvalt"
mkdir "$build/zip/Corvalt/data"
(cd "$build/zip" && cmake -E tar cf "$zip" --format=zip Corvalt)
listing="$(cmake -E tar tf "$zip")"
for file in corvalt.exe libgcrypt-20.dll libgpg-error-0.dll notices/NOTICES.txt notices/LGPL-2.1.txt data/; do
  grep -qxF "Corvalt/$file" <<<"$listing" || { echo "$zip lacks Corvalt/$file" >&2; exit 1; }
done
artifacts=("$zip")

# The installer (64-bit): into Program Files, where the program keeps no data of its own.
if [ "$arch" = x86_64 ]; then
  msi="$build/corvalt-$version-x64.msi"
  /usr/bin/python3 "$root/packaging/windows/build-msi.py" "$shipped" "$build/src/win32/corvalt.ico" "$version" "$msi"
  sign "$msi"
  artifacts+=("$msi")
fi
find "$shipped" -type f -printf '    %s %P\n' | sort -k2
ls -l "${artifacts[@]}" | awk '{ print "   ", $5, $NF }'
for artifact in "${artifacts[@]}"; do echo "== $artifact"; done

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
  driver="$build/tests/win32/driver.exe"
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
