#!/usr/bin/env bash
# Two arguments: the player shows a "Fatal Error" window; Return closes it and
# the process ends with code 1.
set -u
player="$1"
"$player" a b &
pid=$!
win=$(timeout 30 xdotool search --sync --name '^Fatal Error$' | head -n 1)
if [ -z "$win" ]; then
  echo "no Fatal Error window"; kill "$pid" 2>/dev/null; exit 1
fi
xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
sleep 0.3
xdotool key --window "$win" Return
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "player still running after Return"; kill "$pid"; exit 1
fi
wait "$pid"
rc=$?
[ "$rc" -eq 1 ] || { echo "exit code $rc, expected 1"; exit 1; }
echo "1 passed, 0 failed"
