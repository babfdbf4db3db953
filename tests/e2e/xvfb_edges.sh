#!/usr/bin/env bash
# DESCRIPTION: The desktop program at its edges, run for real under private X
# servers (Xvfb) and driven with xdotool: its command line, no display, a display
# lost while it plays or shows a box, the pointer leaving the window, a box
# closed with the cursor somewhere new, and a box dragged by its caption. One
# table of cases; each prints ok or FAIL with what it saw.
# Usage: xvfb_edges.sh GEMLIFT GEMLIFT_REPLAY
# Exit status 77 (skipped) where Xvfb, xdotool or ImageMagick is missing.
set -uo pipefail
game=$1
replay=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/xvfb.sh"
need_tools Xvfb xdotool import compare
# Under the sanitizers the leak checker would add its list of suppressions to
# what the program says.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0"
make_work "$game" pictures
prog=$work/prog/gemlift

# ---------------------------------------------------------------------------
# Helpers. Each case runs in a subshell of its own, with its own X server when
# it needs one; its trap ends what it started.
# ---------------------------------------------------------------------------
ms_now() { echo $(( $(date +%s%N) / 1000000 )); }

# Starts a private X server and the game on it (extra arguments go to the game);
# waits for the main window and leaves its id in wid and its place in X, Y.
start_game() {
  local log=$1; shift
  start_xvfb "$log.xvfb"
  disown "$xpid" 2>/dev/null || true # the server is killed on purpose: no job report for it
  SDL_AUDIODRIVER=dummy "$prog" "$@" >"$log" 2>&1 &
  gpid=$!
  wait_for_game_window "$gpid" || { echo "$why: $(cat "$log")"; cat "$log.xvfb"; return 1; }
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  sleep 0.4
}
stop_game() {
  [ -n "${gpid:-}" ] && kill "$gpid" 2>/dev/null
  stop_xvfb
  wait 2>/dev/null
  return 0
}

# The program's visible windows other than the main window, one id a line.
boxes() { xdotool search --onlyvisible --class '^gemlift$' 2>/dev/null | grep -v "^$wid$" || true; }
# Waits up to 2 s for a box to show and leaves its id in box.
wait_for_box() {
  box=""
  for _ in $(seq 20); do
    box=$(boxes)
    box=${box%%$'\n'*}
    [ -n "$box" ] && return 0
    sleep 0.1
  done
  echo "no box appeared ($1)"
  return 1
}

# Keys go through the XTEST extension like a real keyboard's.
press() { xdotool windowfocus --sync "$wid" 2>/dev/null || true; xdotool key --delay 80 "$@"; }

# Opens a situation of play: play, pause, about, options, story.
open_situation() {
  case $1 in
    play) xdotool mousemove --window "$wid" 200 170; sleep 0.2 ;;
    pause) xdotool mousemove --window "$wid" 200 170; press F3; wait_for_box pause ;;
    about) press alt+h a; wait_for_box about ;;
    options) press alt+g o; wait_for_box options ;;
    story) press alt+h s; wait_for_box story ;;
  esac
}

# The men pane of the main window's client area (500 x 260 below the menu bar).
men_pane() { import -window "$wid" "$1.full.png" && convert "$1.full.png" -crop 50x24+375+253 +repage "$1"; }
same_picture() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" = "0" ]; }

# ---------------------------------------------------------------------------
# The cases
# ---------------------------------------------------------------------------

# The command line is answered without a display.
case_command_line() {
  local out err status version
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 5 "$prog" --help 2>"$work/err"); status=$?
  [ "$status" -eq 0 ] || { echo "--help: status $status"; return 1; }
  for want in "Usage: gemlift" "--scale N" "--fullscreen" "--mute" "Alt+Enter" "TOVARIN.INI" "$work/prog/"; do
    grep -qF -- "$want" <<<"$out" || { echo "--help does not name '$want'"; return 1; }
  done
  [ -s "$work/err" ] && { echo "--help wrote on stderr: $(cat "$work/err")"; return 1; }
  for version in --version -v; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 5 "$prog" "$version" 2>&1); status=$?
    [ "$status" -eq 0 ] && grep -qE '^gemlift [0-9]+\.[0-9]+' <<<"$out" || { echo "$version: status $status, '$out'"; return 1; }
  done
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 5 "$prog" --frobnicate 2>&1 >/dev/null); status=$?
  [ "$status" -eq 2 ] || { echo "a bad option: status $status"; return 1; }
  grep -qF "unknown option '--frobnicate'" <<<"$out" && grep -qF "Usage: gemlift" <<<"$out" \
    || { echo "a bad option: stderr was '$out'"; return 1; }
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 5 "$prog" --scale 9 2>&1); status=$?
  [ "$status" -eq 2 ] || { echo "--scale 9: status $status ($out)"; return 1; }
}

# A recording that cannot be used is refused before any window opens: one line
# naming the file and the cause, status 2, and no box waiting for an answer
# (the timeout would end one). A recording to watch is opened even before the
# display, so it is refused without one too.
case_unusable_recordings() {
  local entry args want out status
  echo "not a recording" >"$work/text.rec"
  start_xvfb "$work/recordings.xvfb"
  for entry in \
    "--play $work/missing.rec|cannot play the recording $work/missing.rec: cannot open it: No such file" \
    "--play $work/text.rec|cannot play the recording $work/text.rec: line 1: not a recording of the game" \
    "--play=$work|cannot play the recording $work: it is not a regular file" \
    "--record $work/no-such-folder/game.rec|cannot write the recording $work/no-such-folder/game.rec: "; do
    args=${entry%%|*} want=${entry#*|}
    # shellcheck disable=SC2086 # the arguments are words of the table
    out=$(SDL_AUDIODRIVER=dummy timeout 5 "$prog" $args 2>&1); status=$?
    [ "$status" -eq 2 ] || { echo "$args: status $status: $out"; return 1; }
    [ "$(wc -l <<<"$out")" -eq 1 ] && grep -qF -- "gemlift: $want" <<<"$out" || { echo "$args: said '$out'"; return 1; }
  done
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 5 "$prog" --play "$work/missing.rec" 2>&1); status=$?
  [ "$status" -eq 2 ] && grep -qF "cannot play the recording $work/missing.rec" <<<"$out" ||
    { echo "--play without a display: status $status: $out"; return 1; }
}

# No display: one line and status 1, by itself (within 5 s, a bound on a hang:
# how fast it starts is the start-up benchmark's to measure), whether DISPLAY is
# unset or names no server.
case_no_display() {
  local display out status t0 t1
  for display in "" ":59999"; do
    t0=$(ms_now)
    if [ -z "$display" ]; then
      out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER timeout 5 "$prog" 2>&1); status=$?
    else
      out=$(env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER DISPLAY="$display" timeout 5 "$prog" 2>&1); status=$?
    fi
    t1=$(ms_now)
    [ "$status" -eq 1 ] || { echo "DISPLAY='$display': status $status after $((t1 - t0)) ms: $out"; return 1; }
    [ $((t1 - t0)) -lt 5000 ] || { echo "DISPLAY='$display': took $((t1 - t0)) ms"; return 1; }
    [ "$(wc -l <<<"$out")" -eq 1 ] && grep -q '^gemlift: no display: .*X11 or Wayland is needed' <<<"$out" \
      || { echo "DISPLAY='$display': said '$out'"; return 1; }
  done
}

# The X server killed under the game in a situation: status 1, by itself (within
# 10 s, a bound on a hang, not a timing), one line said, and the process gone. Five tries, by SIGKILL and SIGTERM in turn.
lost_display_in() {
  local situation=$1 try signal t0 t1 status
  # A copy of its own, so that a process left behind is told from the other
  # situations' games running beside it.
  mkdir -p "$work/prog-$situation"
  cp "$work/prog/"* "$work/prog-$situation/"
  local prog=$work/prog-$situation/gemlift
  for try in 1 2 3 4 5; do
    signal=KILL; [ $((try % 2)) -eq 0 ] && signal=TERM
    (
      trap stop_game EXIT
      start_game "$work/lost-$situation-$try.log" || exit 1
      open_situation "$situation" || exit 1
      # Ending the server on purpose, as stop_xvfb does: under the servers' lock.
      exec 9>>"$xvfb_lock"
      flock 9
      kill -s "$signal" "$xpid"
      t0=$(ms_now)
      for _ in $(seq 1000); do kill -0 "$gpid" 2>/dev/null || break; sleep 0.01; done
      t1=$(ms_now)
      for _ in $(seq 100); do kill -0 "$xpid" 2>/dev/null || break; sleep 0.01; done
      flock -u 9
      if kill -0 "$gpid" 2>/dev/null; then
        echo "$situation, try $try (SIG$signal): still running $((t1 - t0)) ms after the X server went"
        ps -o pid,stat,pcpu,cmd -p "$gpid" || true
        exit 1
      fi
      wait "$gpid"; status=$?
      gpid=""
      [ "$status" -eq 1 ] || { echo "$situation, try $try: status $status"; cat "$work/lost-$situation-$try.log"; exit 1; }
      grep -q '^gemlift: the display has gone away$' "$work/lost-$situation-$try.log" \
        || { echo "$situation, try $try: said '$(cat "$work/lost-$situation-$try.log")'"; exit 1; }
      [ $((t1 - t0)) -lt 10000 ] || { echo "$situation, try $try: ended after $((t1 - t0)) ms"; exit 1; }
      pgrep -f "^$prog" >/dev/null && { echo "$situation, try $try: a gemlift process is left"; exit 1; }
      exit 0
    ) || return 1
  done
}
case_lost_display() {
  local s pids=() result=0
  for s in play pause about options; do
    lost_display_in "$s" >"$work/lost-$s.out" 2>&1 &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || result=1; done
  cat "$work"/lost-*.out
  return $result
}

# The pointer leaving the window to each side is no move to its edge: the men
# pane stays as it was. The thief waits at the field's top (client 200, 30),
# where the first level's guards never come, so only a false move could cost a
# man; a false one at the right, left or bottom edge would (off the field, or
# on the status bar).
case_pointer_leaves() {
  start_game "$work/leave.log" || return 1
  xdotool mousemove --window "$wid" 200 50; sleep 0.3
  men_pane "$work/men-before.png" || return 1
  local side to
  for side in "right 530 50" "left -20 50" "bottom 200 320" "top 200 -15"; do
    set -- $side
    xdotool mousemove --window "$wid" 200 50; sleep 0.15
    xdotool mousemove --window "$wid" "$2" "$3"; sleep 0.3
    men_pane "$work/men-$1.png" || return 1
    same_picture "$work/men-before.png" "$work/men-$1.png" || { echo "leaving to the $1 cost a man"; return 1; }
  done
}

# A box closed with the cursor moved somewhere new: the game hears the cursor
# where it is now. Moved (outside the box) onto the status bar while the story
# is open, the closing costs a man, as any move there does: the men pane then
# matches the headless '8 men'.
case_box_closes_under_cursor() {
  start_game "$work/close.log" || return 1
  xdotool mousemove --window "$wid" 200 50; sleep 0.2
  open_situation story || return 1
  xdotool mousemove --window "$wid" 460 265; sleep 0.3
  printf 'move 200 150\nmove 200 250\nscreenshot %s main\n' "$work/ref.png" \
    | "$replay" --dir "$work/prog" --clock 1 >/dev/null || { echo "the replay driver failed"; return 1; }
  convert "$work/ref.png" -crop 50x24+375+233 +repage "$work/men-ref.png"
  press Return
  # Each waited for up to 5 s: the box to close, then the pane to be drawn.
  local _
  for _ in $(seq 50); do [ -z "$(boxes)" ] && break; sleep 0.1; done
  [ -z "$(boxes)" ] || { echo "the story box is still open"; return 1; }
  for _ in $(seq 50); do
    men_pane "$work/men-after-box.png" || return 1
    same_picture "$work/men-after-box.png" "$work/men-ref.png" && return 0
    sleep 0.1
  done
  echo "the men pane is not the headless '8 men': the game did not hear the cursor over the status bar"
  return 1
}

# A box dragged by its caption moves with the cursor and stays where it is let go.
case_caption_drag() {
  start_game "$work/drag.log" || return 1
  open_situation story || return 1
  eval "$(xdotool getwindowgeometry --shell "$box")"
  local x0=$X y0=$Y
  xdotool mousemove $((x0 + WIDTH / 2)) $((y0 + 8)); sleep 0.2
  xdotool mousedown 1; sleep 0.1
  xdotool mousemove $((x0 + WIDTH / 2 + 20)) $((y0 + 8 + 10)); sleep 0.1
  xdotool mousemove $((x0 + WIDTH / 2 + 45)) $((y0 + 8 + 30)); sleep 0.2
  eval "$(xdotool getwindowgeometry --shell "$box")"
  [ "$X" -eq $((x0 + 45)) ] && [ "$Y" -eq $((y0 + 30)) ] \
    || { echo "while held the box is at $X,$Y, not $((x0 + 45)),$((y0 + 30))"; xdotool mouseup 1; return 1; }
  xdotool mousemove $((x0 + WIDTH / 2 + 60)) $((y0 + 8 + 40)); sleep 0.1
  xdotool mouseup 1; sleep 0.3
  eval "$(xdotool getwindowgeometry --shell "$box")"
  [ "$X" -eq $((x0 + 60)) ] && [ "$Y" -eq $((y0 + 40)) ] \
    || { echo "let go the box is at $X,$Y, not $((x0 + 60)),$((y0 + 40))"; return 1; }
  # Still a working box where it stands: Enter closes it.
  press Return; sleep 0.4
  [ -z "$(boxes)" ] || { echo "the moved box does not close"; return 1; }
}

# ---------------------------------------------------------------------------
# The table
# ---------------------------------------------------------------------------
cases=(
  "command_line|--help, --version, -v and a bad option are answered without a display"
  "unusable_recordings|a recording that cannot be used: one line and status 2, no window"
  "no_display|no display: one line and status 1, by itself"
  "lost_display|the X server killed in play, pause, About and Options: status 1 by itself, nothing left"
  "pointer_leaves|the pointer leaving to the right, left, bottom and top costs no man"
  "box_closes_under_cursor|a box closed with the cursor moved over the status bar costs a man"
  "caption_drag|a box dragged by its caption follows the cursor and stays where let go"
)
passed=0 failed=0
for entry in "${cases[@]}"; do
  name=${entry%%|*} what=${entry#*|}
  if out=$( (trap stop_game EXIT; "case_$name") 2>&1 ); then
    echo "ok: $what"
    passed=$((passed + 1))
  else
    echo "FAIL: $what"
    sed 's/^/    /' <<<"$out"
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
