#!/usr/bin/env bash
# Builds the Linux packages in the build folder: build/corvalt_<version>_<arch>.deb (the program
# under /usr, a menu entry, icons, manual pages) and build/corvalt-<version>-linux-<arch>.tar.gz
# (a portable program folder with its own "data"), and has lintian check the .deb (no errors).
# With --test (as root), the .deb is then installed, used by a normal user and removed again, and
# the portable folder is unpacked and started (tests/package).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVALT_BUILD_DIR:-$root/build}"

bash "$root/scripts/install-deps.sh" >/dev/null
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target corvalt corvalt-rdp-bridge corvalt-mdb corvalt_desktop_files corvalt_package_docs \
  -j"${CORVALT_JOBS:-2}"
(cd "$build" && cpack -G DEB && cpack -G TGZ)
deb="$(ls "$build"/corvalt_*.deb)"
archive="$(ls "$build"/corvalt-*-linux-*.tar.gz)"
# lintian warns that it runs as root; its findings are what matters.
lintian --fail-on error --tag-display-limit 0 "$deb" 2> >(grep -v "root privileges" >&2)
echo "packages: $deb $archive"

if [ "${1:-}" = "--test" ]; then
  bash "$root/tests/package/PortableTest.sh" "$archive"
  bash "$root/tests/package/InstallTest.sh" "$deb" "$build/tools/mdb/corvalt-mdb"
fi
