#!/bin/sh
# Stands in for xfreerdp in the bridge's tests. Records into $CORVALT_FAKE_LOG: the arguments (one
# file each), the working directory, how many bytes came on standard input (never the bytes: that
# is the password), the settings file it was given with its mode and its folder's mode. Then
# prints $CORVALT_FAKE_OUTPUT (a file) and exits with $CORVALT_FAKE_EXIT.
log=${CORVALT_FAKE_LOG:?}
mkdir -p "$log"
i=0
for arg in "$@"; do
  printf '%s' "$arg" > "$log/arg$i"
  i=$((i + 1))
done
printf '%s' "$i" > "$log/argc"
pwd > "$log/cwd"
wc -c | tr -d ' \n' > "$log/stdin-bytes"
if [ -f "$1" ]; then
  cp "$1" "$log/settings"
  stat -c %a "$1" > "$log/settings-mode"
  stat -c %a "$(dirname "$1")" > "$log/folder-mode"
fi
[ -n "$CORVALT_FAKE_OUTPUT" ] && cat "$CORVALT_FAKE_OUTPUT" && cat "$CORVALT_FAKE_OUTPUT" >&2
exit "${CORVALT_FAKE_EXIT:-0}"
