#!/usr/bin/env bash
# Everything a fresh Debian 12 machine needs to build, run and test the project.
# Safe to run again: apt and npm skip what is already there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

packages=(
  g++ cmake make pkg-config
  googletest libgtest-dev libbenchmark-dev
  mdbtools
  clang libclang-rt-14-dev
  qt6-base-dev fonts-wqy-microhei
  qt6-translations-l10n  # Qt's own buttons and boxes in Chinese
  xvfb x11-utils imagemagick
  hyperfine
  fping  # the reference that the ping sweep benchmark runs beside the program
  freerdp2-x11 freerdp2-shadow-x11 winpr-utils xdotool
  libsodium-dev iproute2
  procps
  groff-base man-db desktop-file-utils appstream  # the checks of the manual pages and desktop files
  dpkg-dev lintian  # the .deb: its library dependencies and its check
)
# The Windows build: the cross compilers (64- and 32-bit), libgcrypt for Argon2id, and Wine to run
# its tests, with what Wine recommends (the X libraries it draws with) and its fonts named, since
# the title bars' buttons are drawn with one of them; the installer's tools (wixl and msibuild,
# Python's olefile for its Chinese texts) and the signing ones. 32-bit Wine is not installed: these
# machines' kernels run no 32-bit programs.
windows_packages=(mingw-w64 libgcrypt-mingw-w64-dev wine wine64 fonts-wine msitools wixl python3 python3-olefile osslsigncode openssl)
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing_of() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_windows < <(missing_of "${windows_packages[@]}")
if [ $(( ${#missing[@]} + ${#missing_windows[@]} )) -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # Another install running beside (or the system's own updates) holds dpkg's lock: wait for it
  # rather than fail at once.
  wait_lock=(-o DPkg::Lock::Timeout=600)
  sudo_if_needed apt-get "${wait_lock[@]}" update
  [ "${#missing[@]}" -eq 0 ] ||
    sudo_if_needed apt-get "${wait_lock[@]}" install -y --no-install-recommends "${missing[@]}"
  [ "${#missing_windows[@]}" -eq 0 ] || sudo_if_needed apt-get "${wait_lock[@]}" install -y "${missing_windows[@]}"
fi

# The second independent reader of Jet files, pinned by package-lock.json.
if [ ! -d "$here/tests/interop/node_modules/mdb-reader" ]; then
  (cd "$here/tests/interop" && npm ci --no-audit --no-fund)
fi
