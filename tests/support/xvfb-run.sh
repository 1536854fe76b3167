#!/usr/bin/env bash
# Runs a command under its own X server. The server picks a free display
# itself and writes its number to us (-displayfd), so several test runs can
# start servers at once without racing for a display number or a cookie.
# Only local clients can connect (-nolisten tcp), so no cookie is needed.
# QB_XVFB_SCREEN picks another screen size and depth. -noreset keeps the server
# from regenerating when a test's last client disconnects, which made the
# next connection in the same run fail now and then.
set -u
fifo_dir=$(mktemp -d)
trap 'rm -rf "$fifo_dir"' EXIT
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "${QB_XVFB_SCREEN:-1280x1024x24}" \
  3>"$fifo_dir/display" >"$fifo_dir/log" 2>&1 &
server=$!
display=""
read -r -t 30 display <"$fifo_dir/display" || true
if [ -z "$display" ]; then
  echo "xvfb-run.sh: the X server did not start" >&2
  cat "$fifo_dir/log" >&2
  kill "$server" 2>/dev/null
  exit 1
fi
# The renderers check their state against the library after each frame
# (scripts/bench switches it off for timing).
export QB_CHECK_GL_STATE="${QB_CHECK_GL_STATE-1}"
# The command runs in the background so that a timeout's TERM reaches this
# shell at once and takes the server and the command down with it.
DISPLAY=":$display" "$@" &
child=$!
trap 'kill "$child" "$server" 2>/dev/null; exit 143' TERM INT
wait "$child"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
