#!/usr/bin/env bash
# What a fresh Debian 12 machine needs, in groups:
#   bash scripts/install-deps.sh [GROUP...]
#     program        build and run the Linux program (scripts/run.sh)
#     display        an X display of its own, for a machine without one
#     windows        cross-build the Windows program (scripts/build-windows.sh)
#     windows-tests  run the Windows program's tests under Wine (build-windows.sh --test)
#     tests          the rest of the suite: test frameworks, second readers, checkers, packaging
# No group: all of them, and the interop tests' node modules (scripts/test.sh).
# Safe to run again: only what is missing is installed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# Each group's packages, installed without what they recommend; GROUP_with_recommends with it.
program=(
  g++ cmake make pkg-config
  qt6-base-dev fonts-wqy-microhei
  qt6-translations-l10n  # Qt's own buttons and boxes in Chinese
  libsodium-dev
  imagemagick  # the configure's convert draws the desktop icons; its import takes screenshots
  freerdp2-x11  # xfreerdp, which the client stand-in starts
)
display=(xvfb x11-utils)
# The Windows build's tests are part of its build: googletest as source, built by the cross compiler.
# Python's olefile writes the installer's Chinese texts (packaging/windows/build-msi.py).
windows=(cmake make imagemagick googletest python3 python3-olefile)
# The cross compilers (64- and 32-bit), libgcrypt for Argon2id, Wine to run the build's own tools
# and tests, with what Wine recommends (the X libraries it draws with) and its fonts named, since
# the title bars' buttons are drawn with one of them; the installer and its signature. 32-bit Wine
# is not installed: these machines' kernels run no 32-bit programs.
windows_with_recommends=(mingw-w64 libgcrypt-mingw-w64-dev wine wine64 fonts-wine msitools wixl osslsigncode)
# A network namespace for the tests; the exchange with the Linux build's files reads them with
# mdb-json and compares in node.
windows_tests=(iproute2 mdbtools nodejs)
tests=(
  googletest libgtest-dev libbenchmark-dev
  mdbtools nodejs npm  # the second and third readers of Jet files
  clang libclang-rt-14-dev
  hyperfine
  fping  # the reference that the ping sweep benchmark runs beside the program
  freerdp2-shadow-x11 winpr-utils xdotool
  iproute2 procps
  groff-base man-db desktop-file-utils appstream  # the checks of the manual pages and desktop files
  dpkg-dev lintian  # the .deb: its library dependencies and its check
  openssl  # the throwaway certificate the Windows build is signed with
)
all_groups=(program display windows windows-tests tests)

# A node or npm from elsewhere (NodeSource, nvm) does as well as Debian's.
declare -A command_of=([nodejs]=node [npm]=npm)

groups=("$@")
[ "${#groups[@]}" -gt 0 ] || groups=("${all_groups[@]}")
plain=() with_recommends=()
for group in "${groups[@]}"; do
  case " ${all_groups[*]} " in
    *" $group "*) ;;
    *) echo "usage: $0 [GROUP...], GROUP one of: ${all_groups[*]}" >&2; exit 2 ;;
  esac
  declare -n list="${group//-/_}" extra="${group//-/_}_with_recommends"
  plain+=("${list[@]}")
  [ -z "${extra+set}" ] || with_recommends+=("${extra[@]}")
  unset -n list extra
done

# One dpkg-query for the lot: run.sh calls this every time, mostly to find nothing missing.
missing_of() {
  [ "$#" -gt 0 ] || return 0
  local -A installed=()
  local p
  while read -r p; do installed[$p]=1; done < <(
    dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null | awk '/ install ok installed$/ { print $1 }')
  for p in "$@"; do
    [ -z "${installed[$p]:-}" ] || continue
    if [ -n "${command_of[$p]:-}" ] && command -v "${command_of[$p]}" >/dev/null 2>&1; then continue; fi
    echo "$p"
  done | sort -u
}
mapfile -t missing < <(missing_of "${plain[@]}")
mapfile -t missing_recommending < <(missing_of "${with_recommends[@]}")
if [ $(( ${#missing[@]} + ${#missing_recommending[@]} )) -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # Another install running beside (or the system's own updates) holds dpkg's lock: wait for it
  # rather than fail at once.
  wait_lock=(-o DPkg::Lock::Timeout=600)
  sudo_if_needed apt-get "${wait_lock[@]}" update
  [ "${#missing[@]}" -eq 0 ] ||
    sudo_if_needed apt-get "${wait_lock[@]}" install -y --no-install-recommends "${missing[@]}"
  [ "${#missing_recommending[@]}" -eq 0 ] ||
    sudo_if_needed apt-get "${wait_lock[@]}" install -y "${missing_recommending[@]}"
fi

# The second independent reader of Jet files, pinned by package-lock.json.
case " ${groups[*]} " in
  *" tests "*)
    if [ ! -d "$here/tests/interop/node_modules/mdb-reader" ]; then
      (cd "$here/tests/interop" && npm ci --no-audit --no-fund)
    fi ;;
esac
