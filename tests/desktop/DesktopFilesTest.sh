#!/usr/bin/env bash
# The desktop entry, the AppStream metainfo and the icons as the build lays them out under share/:
# each validator finds nothing to say (warnings fail too), the metainfo's launchable is the entry
# beside it, and every PNG is its size, square, with a transparent corner and an opaque middle.
# Checks whose tool is missing are skipped; the test then reports itself skipped (77).
set -uo pipefail
share="${1:?usage: $0 SHARE_DIR}"
entry="$share/applications/corvalt.desktop"
metainfo="$share/metainfo/io.example.corvalt.metainfo.xml"
failed=0 skipped=0
fail() { echo "FAIL: $*"; failed=1; }
quiet() {  # the command succeeds and prints nothing
  local out
  out="$("$@" 2>&1)" || { fail "$*:"; echo "$out"; return; }
  [ -z "$out" ] || { fail "$* says:"; echo "$out"; }
}
for file in "$entry" "$metainfo" "$share/icons/hicolor/scalable/apps/corvalt.svg"; do
  [ -f "$file" ] || fail "$file is missing (is target corvalt_desktop_files built?)"
done
# The entry's icon is the one laid out beside it.
icon="$(sed -n 's/^Icon=//p' "$entry" 2>/dev/null)"
[ -n "$icon" ] && [ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon for Icon=$icon"

if command -v desktop-file-validate >/dev/null 2>&1; then
  quiet desktop-file-validate "$entry"
else
  echo "SKIP: desktop-file-validate is not installed"; skipped=1
fi

if command -v appstreamcli >/dev/null 2>&1; then
  out="$(appstreamcli validate --no-net --strict "$metainfo" 2>&1)" || { fail "appstreamcli validate:"; echo "$out"; }
  # validate-tree reads an installed tree: it finds the launchable's desktop entry beside it.
  tree="$(mktemp -d)"
  mkdir "$tree/usr" && ln -s "$(cd "$share" && pwd)" "$tree/usr/share"
  out="$(appstreamcli validate-tree --no-net --strict "$tree" 2>&1)" || { fail "appstreamcli validate-tree:"; echo "$out"; }
  rm -rf "$tree"
else
  echo "SKIP: appstreamcli is not installed"; skipped=1
fi

if command -v identify >/dev/null 2>&1; then
  for size in 16 32 48 64 128 256; do
    png="$share/icons/hicolor/${size}x${size}/apps/corvalt.png"
    [ -f "$png" ] || { fail "$png is missing"; continue; }
    half=$((size / 2))
    got="$(identify -format '%m %w %h %[fx:p{0,0}.a] %[fx:p{'"$half,$half"'}.a]' "$png" 2>&1)"
    [ "$got" = "PNG $size $size 0 1" ] || fail "$png: format, width, height, corner and middle alpha are '$got'"
  done
else
  echo "SKIP: identify (ImageMagick) is not installed"; skipped=1
fi

[ "$failed" -eq 0 ] || exit 1
[ "$skipped" -eq 0 ] || exit 77
echo "ok"
