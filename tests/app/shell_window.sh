#!/usr/bin/env bash
# The player's setup dialog driven as a user would: Cancel and Escape end
# with 0; with "/sm" and no music.mp3 in the working directory, "Zorq :)"
# leads to the "Fatal Error" box and the code 10.
set -u
player="$1"
window_id="$(cd "$(dirname "$0")/../support" && pwd)/window_id.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failed=0
passed=0

# run_case <name> <expected code> <argument> <xdotool steps on $w> [box to close]
run_case() {
  local name="$1" expected="$2" argument="$3" steps="$4" box="${5:-}"
  "$player" $argument &
  local pid=$!
  local w
  w=$("$window_id" 30 --onlyvisible --name '^Quenbrath$')
  if [ -z "$w" ]; then
    echo "$name: no setup dialog"; kill "$pid" 2>/dev/null; failed=$((failed + 1)); return
  fi
  sleep 0.3
  eval "$steps"
  if [ -n "$box" ]; then
    local b
    b=$("$window_id" 30 --onlyvisible --name "^$box\$")
    if [ -n "$b" ]; then
      sleep 0.3
      xdotool windowfocus --sync "$b" 2>/dev/null
      xdotool key Return
    else
      echo "$name: no $box box"
    fi
  fi
  for _ in $(seq 1 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "$name: still running"; kill "$pid"; failed=$((failed + 1)); return
  fi
  wait "$pid"
  local rc=$?
  if [ "$rc" -ne "$expected" ]; then
    echo "$name: exit code $rc, expected $expected"; failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
}

cancel='xdotool mousemove --window $w 262 195 click 1'
escape='xdotool windowfocus --sync $w; xdotool key Escape'
ok='xdotool mousemove --window $w 190 195 click 1'

run_case cancel 0 "" "$cancel"
run_case escape 0 "/SA" "$escape"

run_case missing-music 10 "/sm" "$ok" "Fatal Error"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
