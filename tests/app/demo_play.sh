#!/usr/bin/env bash
# The real player end to end under its own X server, driven as a user would
# with xdotool. demo_play.sh CASE PLAYER INSPECT DEMO [EMBEDDED FILE ...]
#   play      setup dialog checks, then the embedded demo windowed to its end
#   escape    the default choice (fullscreen, 800x600) on an 800x600 screen,
#             left with Escape $QB_KEY_AFTER seconds after the window maps
#   signal    the same, ended by SIG$QB_SIGNAL a second into the demo
#   refused   OK with the resolution given as $QB_PICK_DOWN presses of Down
#             from 800x600 on a screen too small for it: the device's boxes
#             and 255
#   export    "/EA" on a copy started through PATH writes the embedded files
#             (TYPE NAME FILE triples after DEMO) next to the copy
#   interrupt "/EA" stopped by signals at moments spread over its run
#   setup     SIG$QB_SIGNAL while the setup dialog is open: it closes as Cancel
#             does, code 0, no player window and no sound trace
#   box       "/sm" in a folder without media: SIG$QB_SIGNAL while the "Fatal
#             Error" box of the missing music is open closes it within a
#             second as OK does, and the player ends with that box's code, 10;
#             its debugger output names the music file looked for
#   slow      "/sm" in a folder holding the exported music and the
#             composition SLOW_FRAME (the first argument after DEMO) writes,
#             whose every frame takes seconds: SIGTERM a second after the
#             window maps, inside the first frame, closes the window within a
#             second, and the player ends with code 0, before the music starts
#   clean     the default choice, the demo played to its end with the debugger
#             output on: code 0, and no timing warning and no missing-member
#             line of the timeline tracks among the lines
# The layout colour and the length come from the demo itself, by INSPECT.
set -u
case_name="$1" player="$2" inspect="$3" demo="$4"
shift 4
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
export XDG_STATE_HOME="$work/state" SDL_AUDIODRIVER=dummy DBUS_SESSION_BUS_ADDRESS=disabled:
trace="$XDG_STATE_HOME/quenbrath/stubs.txt"
failed=0

fail() {
  echo "$case_name: $*"
  failed=1
}

# The demo's facts: layout colour as 0-255 integers and the length in seconds.
"$inspect" "$demo" >"$work/outline.txt" 2>/dev/null || fail "the demo does not load"
read -r layout_rgb < <(awk '/^colour /{printf "%d %d %d\n", $2 * 255 + 0.5, $3 * 255 + 0.5, $4 * 255 + 0.5}' "$work/outline.txt")
length_s=$(awk '/^tempo /{rate = 256 * $2 * $3 / 60} /^length /{len = $2} END {printf "%.3f\n", len / rate}' "$work/outline.txt")

# window_named NAME [SECONDS]: the ID of the visible window of that title.
# SDL stores titles as UTF-8 text, which xdotool's name search does not match.
window_named() {
  local name="$1" deadline=$((SECONDS + ${2:-30})) id
  while [ "$SECONDS" -lt "$deadline" ]; do
    for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null; xdotool search --onlyvisible --classname quenbrath 2>/dev/null); do
      if [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$name" ]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}

# region_signature WINDOW WxH+X+Y: a digest of that part of the window's pixels.
region_signature() {
  import -window "$1" "$work/shot.png" 2>/dev/null && convert "$work/shot.png" -crop "$2" +repage -format '%#' info: 2>/dev/null
}

# region_becomes WINDOW WxH+X+Y = | != SIGNATURE: whether the region's digest
# is (or stops being) SIGNATURE within five seconds. A click waits in the
# dialog's queue while the player prepares its graphics behind the dialog,
# which a sanitized build on a loaded machine can stretch past a fixed sleep.
region_becomes() {
  local i
  for i in $(seq 50); do
    [ "$(region_signature "$1" "$2")" "$3" "$4" ] && return 0
    sleep 0.1
  done
  return 1
}

# pixel_near WINDOW X Y R G B: the pixel within 2/255 of the colour.
pixel_near() {
  local seen
  import -window "$1" "$work/pixel.png" 2>/dev/null || return 1
  seen=$(convert "$work/pixel.png" -crop "1x1+$2+$3" +repage -depth 8 -format '%[fx:int(255*r+0.5)] %[fx:int(255*g+0.5)] %[fx:int(255*b+0.5)]' info: 2>/dev/null)
  echo "$seen"
  awk -v s="$seen" -v e="$4 $5 $6" 'BEGIN {split(s, a, " "); split(e, b, " ");
    for (i = 1; i <= 3; i++) if (a[i] - b[i] > 2 || b[i] - a[i] > 2) exit 1}'
}

# wait_exit PID SECONDS: the exit code, or 124 (and the process killed) when it runs longer.
wait_exit() {
  local deadline=$((SECONDS + $2))
  while kill -0 "$1" 2>/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      kill "$1"
      wait "$1"
      return 124
    fi
    sleep 0.1
  done
  wait "$1"
}

now() { date +%s.%N; }

# mapped_window_named NAME SECONDS: the ID of the window of that title, as soon
# as xev (writing $work/xev.txt) reports it mapped.
mapped_window_named() {
  local name="$1" deadline=$((SECONDS + $2)) id
  while [ "$SECONDS" -lt "$deadline" ]; do
    for id in $(grep -o '^ *event 0x[0-9a-f]*, window 0x[0-9a-f]*, override' "$work/xev.txt" | sed 's/.* window \(0x[0-9a-f]*\),.*/\1/'); do
      [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$name" ] && { printf '%d\n' "$id"; return 0; }
    done
    sleep 0.01
  done
  return 1
}

# wait_exit_precise PID SECONDS [SIGNAL]: as wait_exit, to a hundredth of a
# second; a process still running is ended by SIGNAL (TERM unless given).
wait_exit_precise() {
  local deadline
  deadline=$(awk -v t="$(now)" -v n="$2" 'BEGIN {printf "%.2f", t + n}')
  while kill -0 "$1" 2>/dev/null; do
    if awk -v t="$(now)" -v d="$deadline" 'BEGIN {exit !(t >= d)}'; then
      kill -s "${3:-TERM}" "$1"
      wait "$1"
      return 124
    fi
    sleep 0.02
  done
  wait "$1"
}

# unmapped_within WINDOW SECONDS: whether xev (writing $work/xev.txt) reports
# the window (an ID as 0x...) unmapped or destroyed within that many seconds.
unmapped_within() {
  local deadline
  deadline=$(awk -v t="$(now)" -v n="$2" 'BEGIN {printf "%.2f", t + n}')
  until awk -v w="window $1," '/^(UnmapNotify|DestroyNotify)/ {getline; if (index($0, w)) found = 1} END {exit !found}' "$work/xev.txt"; do
    awk -v t="$(now)" -v d="$deadline" 'BEGIN {exit !(t >= d)}' && return 1
    sleep 0.02
  done
}

# close_box CAPTION: presses Return in the message box of that caption.
close_box() {
  local b
  if b=$(window_named "$1" 30); then
    sleep 0.3
    xdotool windowfocus --sync "$b" 2>/dev/null
    xdotool key Return
  else
    fail "no \"$1\" box"
  fi
}

# Pixel positions inside the 300 x 210 setup dialog; the box is the inside of
# the check box, clear of the focus frame.
fullscreen_box=7x8+5+191
resolution_list=75x18+74+183
click_fullscreen='xdotool mousemove --window $setup 10 196 click 1; sleep 0.5'
click_list='xdotool mousemove --window $setup 110 190 click 1; sleep 0.7'
click_ok='xdotool mousemove --window $setup 190 195 click 1'
click_cancel='xdotool mousemove --window $setup 262 195 click 1'

start_player() {
  "$player" "$@" 2>>"$work/player.err" &
  pid=$!
  setup=$(window_named Quenbrath 30) || {
    kill -0 "$pid" 2>/dev/null && fail "no setup dialog" || { wait "$pid"; fail "no setup dialog; ended with $? after $SECONDS s"; }
    return 1
  }
  sleep 0.5
}

# The trace of a play: Init to SetPan first, then GetTime pairs, some in every
# second up to last_s (the player kept drawing on the music's clock; how fast
# it draws is the frame benchmark's business, not a test's); then Stop,
# Stream_Close and Close.
check_trace() {
  local last_s="$1"
  [ -f "$trace" ] || { fail "no sound trace"; return; }
  local first
  first=$(head -n 5 "$trace" | sed 's/(.*//' | tr '\n' ' ')
  [ "$first" = "Called: FSOUND_Init Called: FSOUND_Stream_OpenFile Called: FSOUND_Stream_SetTime Called: FSOUND_Stream_Play Called: FSOUND_Stream_SetPan " ] ||
    fail "trace starts with: $first"
  awk -v last="$last_s" 'NR > 5 && /^Called: FSOUND_Stream_GetTime\(.*\) = -?[0-9]+$/ {
      n++; s = int($NF / 1000); count[s]++; if ($NF > top) top = $NF; next }
    NR > 5 && /GetTime/ { bad++ }
    END {
      if (bad) { print "broken GetTime lines: " bad; exit 1 }
      for (s = 0; s < int(last); s++) if (count[s] < 1) { print "second " s ": " count[s] + 0 " frames"; exit 1 }
      if (top < last * 1000 - 200) { print "times end at " top " ms"; exit 1 } }' "$trace" || fail "GetTime pairs as above"
  local end
  end=$(tail -n 3 "$trace" | sed 's/(.*//' | tr '\n' ' ')
  [ "$end" = "Called: FSOUND_Stream_Stop Called: FSOUND_Stream_Close Called: FSOUND_Close " ] || fail "trace ends with: $end"
}

case "$case_name" in
  play)
    # Cancel ends at once.
    start_player && { eval "$click_cancel"; code=0; wait_exit "$pid" 15 || code=$?; [ "$code" -eq 0 ] || fail "Cancel gave $code"; }

    start_player || exit 1
    check_initial=$(region_signature "$setup" "$fullscreen_box")
    list_initial=$(region_signature "$setup" "$resolution_list")
    eval "$click_fullscreen"
    region_becomes "$setup" "$fullscreen_box" != "$check_initial" || fail "Fullscreen did not change when clicked"
    region_becomes "$setup" "$resolution_list" != "$list_initial" || fail "the list looks enabled without Fullscreen"
    # A disabled list opens no menu of choices.
    windows_before=$(xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null | wc -l)
    eval "$click_list"
    windows_after=$(xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null | wc -l)
    [ "$windows_after" -eq "$windows_before" ] || fail "the disabled list opened a menu"
    eval "$click_fullscreen"
    region_becomes "$setup" "$fullscreen_box" = "$check_initial" || fail "Fullscreen did not come back"
    region_becomes "$setup" "$resolution_list" = "$list_initial" || fail "the list did not come back as it was"
    eval "$click_fullscreen"

    # Every window mapped from here on, in order: the loading dialog must come
    # and go between the setup dialog and the player's window.
    xev -root -event substructure >"$work/xev.txt" 2>&1 &
    xev_pid=$!
    sleep 0.5
    eval "$click_ok"
    started=$SECONDS
    if shown=$(window_named "Vindrake Player 0" 30); then
      geometry=$(xdotool getwindowgeometry "$shown" | awk '/Geometry/{print $2}')
      [ "$geometry" = "800x600" ] || fail "window of $geometry"
      sleep "$(awk -v l="$length_s" 'BEGIN {print l / 2}')"
      seen=$(pixel_near "$shown" 4 4 $layout_rgb) || fail "corner shows ($seen), not the layout colour ($layout_rgb)"
    else
      fail "no player window"
    fi
    code=0
    wait_exit "$pid" "$(awk -v l="$length_s" 'BEGIN {print int(l + 10)}')" || code=$?
    [ "$code" -eq 0 ] || fail "exit code $code after $((SECONDS - started)) s"
    kill "$xev_pid" 2>/dev/null
    awk '/^(MapNotify|UnmapNotify)/ {t = $1; getline; for (i = 1; i < NF; i++) if ($i == "window") w = $(i + 1);
      sub(",", "", w); print t, w}' "$work/xev.txt" >"$work/maps.txt"
    setup_hex=$(printf '0x%x' "$setup")
    player_hex=$(printf '0x%x' "${shown:-0}")
    awk -v s="$setup_hex" -v p="$player_hex" '
      $1 == "UnmapNotify" && $2 == s { after_setup = 1; next }
      $1 == "MapNotify" && $2 == p { if (!gone) exit 1; done = 1; exit 0 }
      after_setup && $1 == "MapNotify" && $2 != s { loading = $2 }
      after_setup && $1 == "UnmapNotify" && loading != "" && $2 == loading { gone = 1 }
      END { if (!done) exit 1 }' "$work/maps.txt" || fail "no loading dialog came and went before the player window"
    check_trace "$length_s"
    ;;
  escape | signal)
    # escape: Escape $QB_KEY_AFTER seconds after the player's window maps (0:
    # at once, before SDL grants it the keyboard focus); signal: SIG$QB_SIGNAL
    # a second into the demo. Either ends the play as a finished play does,
    # with the trace closed and the code 0: the trace's last clock value shows
    # the play stopped within two seconds of it (a lost key plays on to the
    # end); the process itself may take longer to go, as a sanitizer build's
    # exit checks do on a loaded machine, but not the demo's length.
    start_player || exit 1
    if [ "$case_name" = escape ]; then
      "$QB_KEY_ON_MAP" "Vindrake Player 0" "$(awk -v s="${QB_KEY_AFTER:-0}" 'BEGIN {print int(s * 1000)}')" >"$work/key.txt" &
      key_pid=$!
      sleep 0.3
      eval "$click_ok"
      if wait "$key_pid" && read -r mapped_at sent_at <"$work/key.txt"; then
        echo "escape: the key went $(awk -v a="$mapped_at" -v b="$sent_at" 'BEGIN {printf "%d", (b - a) * 1000}') ms after the map"
      else
        fail "no player window"
      fi
    else
      xev -root -event substructure >"$work/xev.txt" 2>&1 &
      xev_pid=$!
      sleep 0.3
      eval "$click_ok"
      if shown=$(mapped_window_named "Vindrake Player 0" 30); then
        mapped_at=$(now)
        sleep 1
        geometry=$(xdotool getwindowgeometry "$shown" | awk '/Geometry/{print $2}')
        [ "$geometry" = "800x600" ] || fail "fullscreen window of $geometry"
        kill -s "${QB_SIGNAL:-TERM}" "$pid"
        sent_at=$(now)
      else
        fail "no player window"
      fi
      kill "$xev_pid" 2>/dev/null
    fi
    bound=$length_s
    if [ -z "${sent_at:-}" ]; then
      bound=20 sent_at=$(now) mapped_at=$(now)
    fi
    code=0
    wait_exit_precise "$pid" "$bound" || code=$?
    echo "$case_name: the player was gone $(awk -v b="$sent_at" -v t="$(now)" 'BEGIN {printf "%.2f", t - b}') s after it"
    [ "$code" -eq 0 ] || fail "exit code $code (bound $bound s after the $case_name)"
    [ -f "$trace" ] && tail -n 3 "$trace" | sed 's/(.*//' | tr '\n' ' ' | grep -qx 'Called: FSOUND_Stream_Stop Called: FSOUND_Stream_Close Called: FSOUND_Close ' ||
      fail "trace does not end with Stop, Stream_Close, Close"
    # The music clock stops within two seconds of the key or signal.
    last_ms=$(awk '/^Called: FSOUND_Stream_GetTime\(.*\) = -?[0-9]+$/ {t = $NF} END {print t + 0}' "$trace" 2>/dev/null)
    limit_ms=$(awk -v a="$mapped_at" -v b="$sent_at" 'BEGIN {printf "%d", (b - a + 2) * 1000}')
    [ "${last_ms:-0}" -le "$limit_ms" ] || fail "the clock ran to $last_ms ms, beyond $limit_ms ms"
    ;;
  slow)
    mkdir -p bin
    cp "$player" bin/quenbrath
    (cd bin && env -u DISPLAY ./quenbrath /em) || fail "/em failed"
    "$1" bin/scene.kvo bin/demo.dmo || fail "no slow composition"
    cd bin
    start_player /sm || exit 1
    xev -root -event substructure >"$work/xev.txt" 2>&1 &
    xev_pid=$!
    sleep 0.3
    eval "$click_ok"
    if shown=$(mapped_window_named "Vindrake Player 0" 60); then
      sleep 1
      kill -s TERM "$pid"
      sent_at=$(now)
      # The play is over when its window goes; the process may take longer,
      # as a sanitizer build's exit checks do on a loaded machine.
      unmapped_within "$(printf '0x%x' "$shown")" 1 || fail "the window stayed over a second after SIGTERM"
      echo "slow: the window was gone $(awk -v b="$sent_at" -v t="$(now)" 'BEGIN {printf "%.2f", t - b}') s after the signal"
      code=0
      # A player that finishes its frame first is killed, so the case fails at once.
      wait_exit_precise "$pid" 10 KILL || code=$?
      echo "slow: the player was gone $(awk -v b="$sent_at" -v t="$(now)" 'BEGIN {printf "%.2f", t - b}') s after the signal"
      [ "$code" -eq 0 ] || fail "exit code $code after SIGTERM in a slow frame"
      # The signal came while the first frame, drawn before the music, was
      # still being drawn: had that frame been quick, the music would play.
      grep -q 'FSOUND_Stream_Play' "$trace" 2>/dev/null && fail "the music started: the first frame was over before the signal"
    else
      fail "no player window"
    fi
    kill "$xev_pid" 2>/dev/null
    ;;
  clean)
    QUENBRATH_DEBUG=1 start_player || exit 1
    eval "$click_ok"
    code=0
    wait_exit "$pid" "$(awk -v l="$length_s" 'BEGIN {print int(l + 60)}')" || code=$?
    [ "$code" -eq 0 ] || fail "exit code $code after $SECONDS s"
    # The lines are there (the sound calls go to the debugger output too),
    # and none of them is a timing warning, as a box or as a line, or a
    # track that found no member of its kind.
    grep -q 'FSOUND_Stream_Play' "$work/player.err" || fail "no debugger output"
    grep -n -e 'vindrake timing' -e 'member under parameter ID' "$work/player.err" && fail "the lines above"
    check_trace "$length_s"
    ;;
  setup)
    start_player || exit 1
    kill -s "${QB_SIGNAL:-TERM}" "$pid"
    code=0
    wait_exit "$pid" 20 || code=$?
    [ "$code" -eq 0 ] || fail "exit code $code after the signal in the setup dialog"
    [ -f "$trace" ] && fail "a sound trace after the setup dialog was ended"
    ;;
  box)
    QUENBRATH_DEBUG=1 start_player /sm || exit 1
    xev -root -event substructure >"$work/xev.txt" 2>&1 &
    xev_pid=$!
    sleep 0.3
    eval "$click_ok"
    if b=$(window_named "Fatal Error" 30); then
      sleep 0.5
      kill -s "${QB_SIGNAL:-TERM}" "$pid"
      sent_at=$(now)
      # The box answers the signal when it goes; the process may take longer,
      # as a sanitizer build's exit checks do on a loaded machine.
      unmapped_within "$(printf '0x%x' "$b")" 1 || fail "the box stayed over a second after the signal"
      echo "box: the box was gone $(awk -v b="$sent_at" -v t="$(now)" 'BEGIN {printf "%.2f", t - b}') s after the signal"
      code=0
      # A player that ignores the signal is killed, so the case fails at once.
      wait_exit_precise "$pid" 10 KILL || code=$?
      echo "box: the player was gone $(awk -v b="$sent_at" -v t="$(now)" 'BEGIN {printf "%.2f", t - b}') s after the signal"
      [ "$code" -eq 10 ] || fail "exit code $code after SIG${QB_SIGNAL:-TERM} in the box"
    else
      fail "no \"Fatal Error\" box"
    fi
    kill "$xev_pid" 2>/dev/null
    grep -qx "music.mp3 looked for at $work/music.mp3: cannot be opened" "$work/player.err" ||
      fail "no line naming $work/music.mp3: $(cat "$work/player.err")"
    ;;
  refused)
    start_player || exit 1
    if [ "${QB_PICK_DOWN:-0}" -gt 0 ]; then
      eval "$click_list"
      for _ in $(seq 1 "$QB_PICK_DOWN"); do xdotool key Down; done
      xdotool key Return
      sleep 0.5
    fi
    eval "$click_ok"
    close_box "Error!"
    close_box "Error"
    code=0
    wait_exit "$pid" 20 || code=$?
    [ "$code" -eq 255 ] || fail "exit code $code"
    ;;
  export)
    mkdir -p bin elsewhere
    cp "$player" bin/quenbrath
    code=0
    (cd elsewhere && env -u DISPLAY PATH="$work/bin:$PATH" timeout 20 quenbrath /EA) || code=$?
    [ "$code" -eq 0 ] || fail "/EA gave $code"
    [ -z "$(ls -A elsewhere)" ] || fail "files in the working directory: $(ls -A elsewhere)"
    while [ $# -ge 3 ]; do
      type="$1" name="$2" source="$3"
      shift 3
      case "$type" in
        DLL) file=$(echo "$name" | tr 'A-Z' 'a-z') ;;
        DMO) file=demo.dmo ;;
        MP3) file=music.mp3 ;;
        *) continue ;;
      esac
      cmp -s "bin/$file" "$source" || fail "$file is not the embedded $type $name"
    done
    for file in fmod.dll plasma.dll demo.dmo music.mp3; do [ -f "bin/$file" ] || fail "no $file"; done
    ;;
  interrupt)
    # "/EA" stopped by SIGINT or SIGTERM at moments spread over its run: every
    # time all four files are there and whole, or none is, and nothing else.
    mkdir -p bin
    cp "$player" bin/quenbrath
    declare -A expected=()
    while [ $# -ge 3 ]; do
      case "$1" in
        DLL) expected[$(echo "$2" | tr 'A-Z' 'a-z')]="$3" ;;
        DMO) expected[demo.dmo]="$3" ;;
        MP3) expected[music.mp3]="$3" ;;
      esac
      shift 3
    done
    complete=0 none=0
    for delay in 0 0.002 0.004 0.006 0.008 0.01 0.013 0.016 0.02 0.025 0.03 0.04 0.05 0.07 0.1 0.15; do
      for sig in INT TERM; do
        rm -f bin/fmod.dll bin/plasma.dll bin/demo.dmo bin/music.mp3
        env -u DISPLAY bin/quenbrath /EA &
        export_pid=$!
        sleep "$delay"
        kill -s "$sig" "$export_pid" 2>/dev/null
        wait "$export_pid"
        present=0
        for file in "${!expected[@]}"; do
          [ -e "bin/$file" ] || continue
          present=$((present + 1))
          cmp -s "bin/$file" "${expected[$file]}" || fail "SIG$sig after $delay s: $file is not whole"
        done
        case "$present" in
          0) none=$((none + 1)) ;;
          4) complete=$((complete + 1)) ;;
          *) fail "SIG$sig after $delay s: $present of the four files" ;;
        esac
        extra=$(ls -A bin | grep -vx -e quenbrath -e fmod.dll -e plasma.dll -e demo.dmo -e music.mp3)
        [ -z "$extra" ] || fail "SIG$sig after $delay s left $extra"
      done
    done
    echo "interrupt: $none runs wrote nothing, $complete all four"
    ;;
  *)
    fail "unknown case"
    ;;
esac
[ "$failed" -ne 0 ] && [ -s "$work/player.err" ] && tail -n 20 "$work/player.err"
[ "$failed" -eq 0 ] && echo "$case_name: passed"
[ "$failed" -eq 0 ]
