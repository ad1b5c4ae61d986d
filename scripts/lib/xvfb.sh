# Sourced: an X display of one's own for the scripts and tests that show windows without a desktop.
# Xvfb picks the first free display number itself (-displayfd) and holds its lock, so runs side by
# side never share a display; it listens on a local socket only.
#
#   xvfb_start NAME WIDTHxHEIGHT LOGFILE [XVFB_OPTION...]
#     Starts Xvfb with one screen of WIDTHxHEIGHT at 24 bits, its output in LOGFILE, and waits (at
#     most 20 s each) for it to report its display and for the display to answer. Sets XVFB_PID as
#     soon as it runs and XVFB_DISPLAY (":N") once it answers. Returns 1 when the display does not
#     come up, with XVFB_ERROR saying what did not happen (NAME is what it calls the server); that
#     server, too, is ended by xvfb_stop.
#   xvfb_stop
#     Ends every Xvfb that xvfb_start started in this shell and waits for them.
#
# Needs: Xvfb (xvfb), xdpyinfo (x11-utils).

xvfb_pids=()
xvfb_number_files=()

xvfb_start() {
  local name="$1" size="$2" log="$3"
  shift 3
  XVFB_PID="" XVFB_DISPLAY="" XVFB_ERROR=""
  if ! command -v xdpyinfo >/dev/null 2>&1; then
    XVFB_ERROR="xdpyinfo is missing (scripts/install-deps.sh installs it)"
    return 1
  fi
  local number_file
  number_file="$(mktemp)"
  xvfb_number_files+=("$number_file")
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp "$@" 3>"$number_file" >"$log" 2>&1 &
  XVFB_PID=$!
  xvfb_pids+=("$XVFB_PID")

  local deadline=$((SECONDS + 20))
  until grep -q '^[0-9]' "$number_file"; do
    if ! kill -0 "$XVFB_PID" 2>/dev/null; then
      XVFB_ERROR="$name ended at start"
      return 1
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      XVFB_ERROR="$name reporting its display: not within 20 s"
      return 1
    fi
    sleep 0.1
  done
  local display
  display=":$(head -n1 "$number_file")"
  rm -f "$number_file"

  deadline=$((SECONDS + 20))
  until timeout 10 xdpyinfo -display "$display" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      XVFB_ERROR="Xvfb $display accepting clients: not within 20 s"
      return 1
    fi
    sleep 0.1
  done
  XVFB_DISPLAY="$display"
}

xvfb_stop() {
  local p alive
  for p in "${xvfb_pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  # A moment to go, then make sure.
  for _ in $(seq 30); do
    alive=0
    for p in "${xvfb_pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ "$alive" -eq 0 ] && break
    sleep 0.1
  done
  for p in "${xvfb_pids[@]}"; do
    kill -KILL "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  [ "${#xvfb_number_files[@]}" -eq 0 ] || rm -f "${xvfb_number_files[@]}"
  xvfb_pids=() xvfb_number_files=()
}
